/*
 * Ties the stored parameter index to the vibrato shape and its texts. Both text arrays are read by
 * enumerator value, so a new shape needs the same place in all three lists and a higher count.
 */
#pragma once
// The vibrato waveforms.
#include <array>
#include <cstdint>
#include <string_view>

#include "karvel/src/params/model/enum_index.h"

namespace tarnel::params {

enum class VibratoWave : std::uint8_t { triangle = 0, saw_down = 1, saw_up = 2, square = 3 };

inline constexpr std::size_t k_vibrato_wave_count = 4;
inline constexpr std::array<std::string_view, k_vibrato_wave_count> k_vibrato_wave_names = {"Triangle", "Saw Down", "Saw Up",
                                                                                            "Square"};
// These parameter ids are not the names used in bank files, where "sawd" is written "saw_down".
inline constexpr std::array<std::string_view, k_vibrato_wave_count> k_vibrato_wave_ids = {"tri", "sawd", "sawu", "sqr"};

constexpr VibratoWave vibrato_wave_from_index(std::int32_t index) {
    return karvel::params::enum_from_index<VibratoWave, k_vibrato_wave_count>(index);
}
constexpr std::string_view vibrato_wave_name(VibratoWave w) {
    return k_vibrato_wave_names[karvel::params::clamped_index<k_vibrato_wave_count>(static_cast<std::int64_t>(w))];
}

}  // namespace tarnel::params
