/*
 * Turns size, damping and sample rate into loop gains and an output level. A size becomes a decay
 * time, loop_coeffs fits that time to each line's length, and the output gains average eight lines
 * into one loop whose power gain is sampled at octave frequencies. No state is kept here.
 */
#include "karvel/src/effects/reverb/reverb_law.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace karvel::effects {

namespace {

struct MeanLoop {
    double g = 0.0;
    double m = 0.0;
    double a = 0.0;
};

MeanLoop mean_of(const std::array<LoopCoeffs, 8>& lines) {
    MeanLoop mean;
    for (const LoopCoeffs& c : lines) {
        mean.g += c.g;
        mean.m += c.m;
        mean.a += c.a;
    }
    mean.g /= 8.0;
    mean.m /= 8.0;
    mean.a /= 8.0;
    return mean;
}

// Mean over the octave frequencies of f(P), P the loop's power gain at that frequency.
// Returns a negative value when the rate is too low for the first octave.
template <typename F>
double mean_over_octaves(const MeanLoop& loop, const OctavePhasors& octaves, F f) {
    if (octaves.count == 0) return -1.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < octaves.count; ++i) {
        const std::complex<double> z(octaves.real[i], octaves.imag[i]);
        // One trip round the loop: the low-passed share plus the undamped share m. At zero
        // frequency z is 1 and so is h, which leaves p equal to g squared.
        const std::complex<double> h = (1.0 - loop.a) * (1.0 - loop.m) / (1.0 - loop.a * z) + loop.m;
        const double p = loop.g * loop.g * std::norm(h);
        sum += f(p);
    }
    return sum / static_cast<int>(octaves.count);
}

float finite_gain(double gain) { return std::isfinite(gain) ? static_cast<float>(gain) : 1.0f; }

}  // namespace

// 4134 is 3 times 1378: a loop of 1378 samples at 44100 Hz with gain 0.7 + 0.28 size falls by 60
// dB in this time. The logarithm must stay negative, as it does up to size 1.
double room_reverb_time(double size) { return -4134.0 / (44100.0 * std::log10(0.7 + 0.28 * size)); }

double hall_reverb_time(double size) { return std::pow(12.0, size); }

double plate_reverb_time(double size) { return 0.8 * std::pow(10.0, size); }

float damping_coefficient(double damping, double sample_rate) {
    const double fc = 20000.0 * std::pow(20.0, -damping);
    return static_cast<float>(std::exp(-2.0 * std::numbers::pi * fc / sample_rate));
}

LoopCoeffs loop_coeffs(std::size_t delay, double sample_rate, double reverb_time, float damping) {
    // 10^(-3 N / (sr T)), as an exponential: cheaper than pow for the many lines per update.
    const double g = std::exp(-3.0 * std::numbers::ln10 * static_cast<double>(delay) / (sample_rate * reverb_time));
    // The undamped share m is g to the fourth: 1116 samples at 44100 Hz and 1 s give g about 0.84
    // and m about 0.50.
    const double g2 = g * g;
    return {static_cast<float>(g), static_cast<float>(g2 * g2), damping};
}

OctavePhasors octave_phasors(double sample_rate) {
    OctavePhasors octaves;
    octaves.sample_rate = sample_rate;
    const double top = 0.45 * sample_rate;
    // Negated so that a NaN rate also returns with count 0.
    if (!(top > 31.25)) return octaves;
    // Doubling up to 8000 Hz gives at most nine entries, the size of the arrays.
    for (double freq = 31.25; octaves.count == 0 || (freq <= 8000.0 && freq < top); freq *= 2.0) {
        const double w = 2.0 * std::numbers::pi * freq / sample_rate;
        const std::complex<double> z = std::polar(1.0, -w);
        octaves.real[octaves.count] = z.real();
        octaves.imag[octaves.count] = z.imag();
        ++octaves.count;
    }
    return octaves;
}

float room_output_gain(const std::array<LoopCoeffs, 8>& combs, const OctavePhasors& octaves) {
    // Sums 1 + p + p^2 and so on, which needs p below 1; p = 0.81 gives about 5.26.
    const double mean = mean_over_octaves(mean_of(combs), octaves, [](double p) { return 1.0 / (1.0 - p); });
    return mean < 0.0 ? 1.0f : finite_gain(0.0637 / std::sqrt(mean));
}

float hall_output_gain(const std::array<LoopCoeffs, 8>& lines, const OctavePhasors& octaves) {
    // The same series without its leading 1: p = 0.81 gives about 4.26.
    const double mean = mean_over_octaves(mean_of(lines), octaves, [](double p) { return p / (1.0 - p); });
    return mean < 0.0 ? 1.0f : finite_gain(1.95 / std::sqrt(mean));
}

float room_output_gain(const std::array<LoopCoeffs, 8>& combs, double sample_rate) {
    return room_output_gain(combs, octave_phasors(sample_rate));
}

float hall_output_gain(const std::array<LoopCoeffs, 8>& lines, double sample_rate) {
    return hall_output_gain(lines, octave_phasors(sample_rate));
}

}  // namespace karvel::effects
