#pragma once
// The eight phase-distortion waveforms, with display names and stable ids.
#include <array>
#include <cstdint>
#include <string_view>

#include "karvel/src/params/model/enum_index.h"

namespace tarnel::params {

enum class Waveform : std::uint8_t {
    saw = 0,
    square = 1,
    pulse = 2,
    double_sine = 3,
    saw_pulse = 4,
    reso1 = 5,
    reso2 = 6,
    reso3 = 7,
};

inline constexpr std::size_t k_waveform_count = 8;
inline constexpr std::array<std::string_view, k_waveform_count> k_waveform_names = {
    "Saw", "Square", "Pulse", "Double Sine", "Saw-Pulse", "Reso 1", "Reso 2", "Reso 3"};
inline constexpr std::array<std::string_view, k_waveform_count> k_waveform_ids = {"saw", "sqr", "pls", "dsn",
                                                                                  "swp", "rs1", "rs2", "rs3"};

constexpr Waveform waveform_from_index(std::int32_t index) {
    return karvel::params::enum_from_index<Waveform, k_waveform_count>(index);
}
// The display name, as the editor's wave selectors show it.
constexpr std::string_view waveform_name(Waveform w) {
    return k_waveform_names[karvel::params::clamped_index<k_waveform_count>(static_cast<std::int64_t>(w))];
}

}  // namespace tarnel::params
