/*
 * Fixes the sizes of a recorded run in one place, so that the recording and the fresh render
 * compared with it have matching layouts.
 */
#pragma once
// Shape of one recorded effect run (see fx_reference_test.cpp).
#include <array>

namespace karvel::effects {

inline constexpr float k_reference_rate = 48000.0f;
inline constexpr int k_reference_block = 256;
inline constexpr int k_reference_length = 32768;
inline constexpr int k_reference_sound_length = 24576;  // then silence
inline constexpr int k_reference_window = 1024;
inline constexpr int k_reference_windows = k_reference_length / k_reference_window;
inline constexpr int k_reference_stretch = 32;
// The last stretch starts after sound ends at 24576, so it captures the tail.
inline constexpr std::array<int, 3> k_reference_stretch_starts = {1000, 13000, 26000};

struct FxReference {
    const char* name;
    // 32 windows per side, 64 levels in all.
    std::array<float, 2 * k_reference_windows> levels;
    std::array<float, 2 * k_reference_stretch * k_reference_stretch_starts.size()> samples;
};

}  // namespace karvel::effects
