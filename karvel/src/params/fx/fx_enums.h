#pragma once
// Variant tables of the effects' choice parameters: display names (value text, and what typed
// text must match) and stable ids (what saved states store). The index is the variant's
// position and the parameter's plain value.
#include <array>
#include <string_view>

namespace karvel::params::fx {

inline constexpr std::array<std::string_view, 4> k_filter_mode_names = {"Lowpass", "Highpass", "Bandpass", "Notch"};
inline constexpr std::array<std::string_view, 4> k_filter_mode_ids = {"lp", "hp", "bp", "notch"};

inline constexpr std::array<std::string_view, 3> k_dist_shape_names = {"Soft", "Hard", "Fold"};
inline constexpr std::array<std::string_view, 3> k_dist_shape_ids = {"soft", "hard", "fold"};

inline constexpr std::array<std::string_view, 2> k_fx_lfo_shape_names = {"Sine", "Triangle"};
inline constexpr std::array<std::string_view, 2> k_fx_lfo_shape_ids = {"sine", "tri"};

inline constexpr std::array<std::string_view, 4> k_delay_type_names = {"Digital", "Ping-Pong", "Tape", "BBD"};
inline constexpr std::array<std::string_view, 4> k_delay_type_ids = {"digital", "pingpong", "tape", "bbd"};

inline constexpr std::array<std::string_view, 3> k_reverb_type_names = {"Room", "Hall", "Plate"};
inline constexpr std::array<std::string_view, 3> k_reverb_type_ids = {"room", "hall", "plate"};

inline constexpr std::array<std::string_view, 3> k_rotary_speed_names = {"Stop", "Slow", "Fast"};
inline constexpr std::array<std::string_view, 3> k_rotary_speed_ids = {"stop", "slow", "fast"};

}  // namespace karvel::params::fx
