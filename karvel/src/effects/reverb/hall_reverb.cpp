#include "karvel/src/effects/reverb/hall_reverb.h"

#include <cmath>
#include <numbers>

#include "karvel/src/effects/building_blocks/sample_hygiene.h"
#include "karvel/src/util/numeric.h"

namespace karvel::effects {

namespace {

constexpr double k_tuning_rate = 44100.0;
constexpr std::array<double, 8> k_line_lengths = {1201, 1361, 1559, 1693, 1873, 2027, 2251, 2399};
constexpr std::array<double, 8> k_allpass_lengths = {210, 159, 562, 410, 233, 173, 541, 389};
constexpr std::array<float, 8> k_oscillator_hz = {0.31f, 0.37f, 0.43f, 0.53f, 0.59f, 0.67f, 0.71f, 0.79f};
constexpr float k_allpass_coefficient = 0.6f;
constexpr float k_mix_scale = 0.35355338f;  // 1/sqrt(8): keeps the Hadamard mix lossless

// In-place unnormalised Walsh-Hadamard transform in natural order, written out: three
// butterfly stages of spans 1, 2 and 4.
inline void hadamard8(std::array<float, 8>& v) noexcept {
    const float a0 = v[0] + v[1], a1 = v[0] - v[1], a2 = v[2] + v[3], a3 = v[2] - v[3];
    const float a4 = v[4] + v[5], a5 = v[4] - v[5], a6 = v[6] + v[7], a7 = v[6] - v[7];
    const float b0 = a0 + a2, b1 = a1 + a3, b2 = a0 - a2, b3 = a1 - a3;
    const float b4 = a4 + a6, b5 = a5 + a7, b6 = a4 - a6, b7 = a5 - a7;
    v = {b0 + b4, b1 + b5, b2 + b6, b3 + b7, b0 - b4, b1 - b5, b2 - b6, b3 - b7};
}

}  // namespace

std::uint64_t smallest_prime_at_least(std::uint64_t n) {
    if (n <= 2) return 2;
    for (;; ++n) {
        bool prime = true;
        for (std::uint64_t j = 2; j * j <= n; ++j) {
            if (n % j == 0) {
                prime = false;
                break;
            }
        }
        if (prime) return n;
    }
}

void HallReverb::prepare(float sample_rate) {
    const auto room = num::saturating_cast<std::uint64_t>(std::ceil(0.00025f * sample_rate));
    for (std::size_t k = 0; k < 8; ++k) {
        line_lengths[k] = static_cast<std::size_t>(
            smallest_prime_at_least(scaled_reverb_length(k_line_lengths[k], sample_rate, k_tuning_rate)));
        lines[k].prepare(line_lengths[k] + static_cast<std::size_t>(room) + 4);
        allpasses[k].line.prepare(scaled_reverb_length(k_allpass_lengths[k], sample_rate, k_tuning_rate));
        allpasses[k].coefficient = k_allpass_coefficient;
        oscillators[k].set(static_cast<double>(k) * std::numbers::pi / 4.0, k_oscillator_hz[k], sample_rate);
    }
    for (std::size_t k = 0; k < 8; ++k) read_base_[k] = static_cast<float>(line_lengths[k]) - 1.0f;
    lowpass = {};
    coeffs = {};
    modulation_depth = 0.00025f * sample_rate;
    output_gain = 0.0f;
}

void HallReverb::reset() noexcept {
    for (DelayLine& line : lines) line.clear();
    for (ReverbAllpass& ap : allpasses) ap.line.clear();
    lowpass = {};
}

void HallReverb::update_coeffs(double reverb_time, float damping, double sample_rate) noexcept {
    for (std::size_t k = 0; k < 8; ++k) coeffs[k] = loop_coeffs(line_lengths[k], sample_rate, reverb_time, damping);
    output_gain = hall_output_gain(coeffs, sample_rate);
}

StereoSample HallReverb::process(float left_in, float right_in) noexcept {
    float y_left = left_in;
    float y_right = right_in;
    for (std::size_t k = 0; k < 4; ++k) y_left = allpasses[k].process(y_left);
    for (std::size_t k = 4; k < 8; ++k) y_right = allpasses[k].process(y_right);

    std::array<float, 8> h;
    for (std::size_t k = 0; k < 8; ++k) {
        QuadratureOscillator& osc = oscillators[k];
        osc.advance();
        const float d = lines[k].read(read_base_[k] + modulation_depth * osc.sine);
        const LoopCoeffs& c = coeffs[k];
        lowpass[k] = flush_to_zero((1.0f - c.a) * d + c.a * lowpass[k]);
        h[k] = c.g * ((1.0f - c.m) * lowpass[k] + c.m * d);
    }
    hadamard8(h);
    for (std::size_t k = 0; k < 8; ++k)
        lines[k].write(flush_to_zero(k_mix_scale * h[k] + 0.5f * (k < 4 ? y_left : y_right)));

    return {k_mix_scale * h[1] * output_gain, k_mix_scale * h[2] * output_gain};
}

}  // namespace karvel::effects
