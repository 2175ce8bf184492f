#pragma once
// How the reverb spreads one click over two seconds, for its display: a fresh reverb at
// 24000 Hz with the given pre-delay runs a stereo unit impulse through the wet path (after the
// width stage, before any mix) for 48000 samples, and each run of 100 samples keeps its peak
// level per channel. Costs some milliseconds (it builds and runs all three reverb types);
// callers cache it. Pure apart from its allocations; safe on any thread.
#include <array>
#include <cstddef>
#include <cstdint>

namespace karvel::effects {

inline constexpr float k_echo_rate = 24000.0f;
inline constexpr std::size_t k_echo_bins = 480;
inline constexpr std::size_t k_echo_bin_samples = 100;

struct EchoPeak {
    float left = 0.0f;
    float right = 0.0f;
    friend bool operator==(const EchoPeak&, const EchoPeak&) = default;
};
using EchoProfile = std::array<EchoPeak, k_echo_bins>;

// size, damping and width in 0..1 (limited), the pre-delay in seconds (limited to 0..0.25),
// type 0 Room, 1 Hall, 2 Plate. A non-finite output leaves its bin as it was.
EchoProfile reverb_echo_profile(float size, float damping, float width, float predelay_s, std::uint8_t type);

}  // namespace karvel::effects
