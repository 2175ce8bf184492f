#pragma once
// How the reverbs turn Size and Damping into loop coefficients: each type maps Size to a
// reverberation time, Damping to a cutoff, and every feedback line gets the gain that decays
// by 60 dB in that time over its own length. An output gain keeps the loudness roughly even
// across settings.
#include <array>
#include <cstddef>

namespace karvel::effects {

// Feedback of one comb or line: y = g ((1 - m) lowpass(d) + m d), lowpass coefficient a.
struct LoopCoeffs {
    float g = 0.0f;
    float m = 0.0f;
    float a = 0.0f;
};

// Reverberation times in seconds for a size in [0, 1].
double room_reverb_time(double size);   // about 0.61 s to 10.7 s
double hall_reverb_time(double size);   // 1 s to 12 s
double plate_reverb_time(double size);  // 0.8 s to 8 s

// Damping in [0, 1] to the one-pole coefficient e^(-2 pi fc / sr), fc from 20 kHz down to 1 kHz.
float damping_coefficient(double damping, double sample_rate);

// The coefficients of a line of `delay` samples that decays by 60 dB in `reverb_time` seconds.
LoopCoeffs loop_coeffs(std::size_t delay, double sample_rate, double reverb_time, float damping);

// The unit phasors e^(-jw) at the octave frequencies from 31.25 Hz that the output gains
// average the loop response over (none when the rate is too low for the first octave). They
// depend on the rate alone, so a reverb works them out once instead of at every update.
struct OctavePhasors {
    double sample_rate = 0.0;
    std::size_t count = 0;
    std::array<double, 9> real{};
    std::array<double, 9> imag{};
};
OctavePhasors octave_phasors(double sample_rate);

// Output gains from the mean loop response over octave frequencies from 31.25 Hz. Any finite
// gain is acceptable at rates too low for the first octave; those use 1.
float room_output_gain(const std::array<LoopCoeffs, 8>& combs, double sample_rate);
float hall_output_gain(const std::array<LoopCoeffs, 8>& lines, double sample_rate);
float room_output_gain(const std::array<LoopCoeffs, 8>& combs, const OctavePhasors& octaves);
float hall_output_gain(const std::array<LoopCoeffs, 8>& lines, const OctavePhasors& octaves);

}  // namespace karvel::effects
