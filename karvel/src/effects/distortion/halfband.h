#pragma once
// Branch taps of the distortion's 2x oversampling: the odd-indexed taps of a 63-tap half-band
// low-pass at twice the sample rate whose centre tap is 0.5 (all other even taps are 0).
// Symmetric, h[31 - k] = h[k]; up and down sampling together delay by exactly 31 samples.
#include <array>

namespace karvel::effects {

inline constexpr int k_halfband_taps = 32;
inline constexpr int k_distortion_latency = 31;

inline constexpr std::array<float, k_halfband_taps> k_halfband = {
    -1.5030151e-05f, 7.864987e-05f,   -0.00022725627f, 0.00051963807f,  -0.00103572f,   0.0018792506f, -0.0031812463f,
    0.0051064654f,   -0.007867805f,   0.011759299f,    -0.017233156f,   0.025089966f,   -0.03700701f,  0.057346255f,
    -0.10220145f,    0.31698915f,     0.31698915f,     -0.10220145f,    0.057346255f,   -0.03700701f,  0.025089966f,
    -0.017233156f,   0.011759299f,    -0.007867805f,   0.0051064654f,   -0.0031812463f, 0.0018792506f, -0.00103572f,
    0.00051963807f,  -0.00022725627f, 7.864987e-05f,   -1.5030151e-05f,
};

}  // namespace karvel::effects
