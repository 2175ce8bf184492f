#pragma once
// The 13 modulation sources with the display names and stable ids their parameters use, and
// the "via" list: no via source, then the 13 sources shifted by one.
#include <array>
#include <cstdint>
#include <string_view>

#include "karvel/src/params/model/enum_index.h"

namespace karvel::params::matrix {

enum class ModSource : std::uint8_t {
    env1 = 0,
    env2 = 1,
    lfo1 = 2,
    lfo2 = 3,
    velocity = 4,
    key_track = 5,
    mod_wheel = 6,
    pitch_bend = 7,
    aftertouch = 8,
    random = 9,
    breath = 10,
    pedal = 11,
    pedal_latch = 12,
};

inline constexpr std::size_t k_mod_source_count = 13;
inline constexpr std::array<std::string_view, k_mod_source_count> k_mod_source_names = {
    "Env 1",      "Env 2",      "LFO 1",  "LFO 2",  "Velocity", "Key track",  "Mod wheel",
    "Pitch bend", "Aftertouch", "Random", "Breath", "Pedal",    "Pedal latch"};
inline constexpr std::array<std::string_view, k_mod_source_count> k_mod_source_ids = {
    "env1", "env2", "lfo1", "lfo2", "vel", "key", "mw", "bend", "at", "rnd", "breath", "ped", "ped_l"};

// Index 0 is "no via source"; index i >= 1 is source i - 1.
inline constexpr std::size_t k_mod_via_count = k_mod_source_count + 1;
inline constexpr std::array<std::string_view, k_mod_via_count> k_mod_via_names = {
    "\xE2\x80\x94",  // em dash
    "Env 1",        "Env 2",      "LFO 1",  "LFO 2",  "Velocity", "Key track",  "Mod wheel",
    "Pitch bend",   "Aftertouch", "Random", "Breath", "Pedal",    "Pedal latch"};
inline constexpr std::array<std::string_view, k_mod_via_count> k_mod_via_ids = {
    "none", "env1", "env2", "lfo1", "lfo2", "vel", "key", "mw", "bend", "at", "rnd", "breath", "ped", "ped_l"};

constexpr ModSource mod_source_from_index(std::int32_t index) {
    return enum_from_index<ModSource, k_mod_source_count>(index);
}
constexpr std::string_view mod_source_name(ModSource s) {
    return k_mod_source_names[clamped_index<k_mod_source_count>(static_cast<std::int64_t>(s))];
}

}  // namespace karvel::params::matrix
