#include "karvel/src/effects/plate/plate_reverb.h"

#include <cmath>

#include "karvel/src/effects/building_blocks/sample_hygiene.h"
#include "karvel/src/util/numeric.h"

namespace karvel::effects {

namespace {

struct HalfTuning {
    double modulated;
    double delay_a;
    double allpass2;
    double delay_b;
};

constexpr std::array<double, 4> k_input_lengths = {142.0, 107.0, 379.0, 277.0};
constexpr std::array<float, 4> k_input_coefficients = {0.75f, 0.75f, 0.625f, 0.625f};
constexpr HalfTuning k_left_tuning = {672.0, 4453.0, 1800.0, 3720.0};
constexpr HalfTuning k_right_tuning = {908.0, 4217.0, 2656.0, 3163.0};

constexpr PlateTapTable k_left_reference_taps = {{
    {3, 266, 1.0f},
    {3, 2974, 1.0f},
    {4, 1913, -1.0f},
    {5, 1996, 1.0f},
    {0, 1990, -1.0f},
    {1, 187, -1.0f},
    {2, 1066, -1.0f},
}};
constexpr PlateTapTable k_right_reference_taps = {{
    {0, 353, 1.0f},
    {0, 3627, 1.0f},
    {1, 1228, -1.0f},
    {2, 2673, 1.0f},
    {3, 2111, -1.0f},
    {4, 335, -1.0f},
    {5, 121, -1.0f},
}};

constexpr float k_tap_gain = 0.6f;

void alloc_lines(PlateTankHalf& half, const HalfTuning& tuning, double sample_rate, std::size_t excursion_room) {
    const std::size_t modulated = plate_scaled_length(tuning.modulated, sample_rate);
    half.modulated.delay = modulated;
    half.modulated.ring.prepare(modulated + 4 + excursion_room);
    half.delay_a.prepare(plate_scaled_length(tuning.delay_a, sample_rate));
    half.allpass2.line.prepare(plate_scaled_length(tuning.allpass2, sample_rate));
    half.allpass2.coefficient = 0.5f;
    half.delay_b.prepare(plate_scaled_length(tuning.delay_b, sample_rate));
    half.damping_state = 0.0f;
    half.output = 0.0f;
}

}  // namespace

void PlateTankHalf::clear() noexcept {
    modulated.clear();
    delay_a.clear();
    allpass2.line.clear();
    delay_b.clear();
    damping_state = 0.0f;
    output = 0.0f;
}

float plate_tank_half(PlateTankHalf& half, float input, float modulation, const PlateTankParams& p) noexcept {
    // Modulated allpass: the loop is delay + modulation samples long.
    constexpr float c = PlateTankHalf::k_modulated_coefficient;
    const float d = half.modulated.ring.read(modulation + static_cast<float>(half.modulated.delay) - 1.0f);
    const float v = input + c * d;
    half.modulated.push(v);
    const float y1 = d - c * v;

    const float a = half.delay_a.last();
    half.delay_a.push(y1);

    half.damping_state = flush_to_zero((1.0f - p.damping) * a + p.damping * half.damping_state);

    const float y2 = half.allpass2.process(p.decay * ((1.0f - p.raw_share) * half.damping_state + p.raw_share * a));

    const float b = half.delay_b.last();
    half.delay_b.push(y2);
    half.output = b;
    return b;
}

PlateTapTable plate_line_lengths(const PlateTapTable& reference, double sample_rate) {
    PlateTapTable scaled = reference;
    for (PlateTap& tap : scaled) tap.position = plate_scaled_length(static_cast<double>(tap.position), sample_rate);
    return scaled;
}

void PlateReverb::prepare(float sample_rate) {
    const double sr = sample_rate;
    const double excursion_samples = 16.0 * sr / k_plate_reference_rate;
    const auto excursion_room =
        static_cast<std::size_t>(num::saturating_cast<std::uint64_t>(std::ceil(excursion_samples))) + 2;

    for (std::size_t i = 0; i < input_allpasses.size(); ++i) {
        input_allpasses[i].line.prepare(plate_scaled_length(k_input_lengths[i], sr));
        input_allpasses[i].coefficient = k_input_coefficients[i];
    }
    alloc_lines(left, k_left_tuning, sr, excursion_room);
    alloc_lines(right, k_right_tuning, sr, excursion_room);
    left_taps = plate_line_lengths(k_left_reference_taps, sr);
    right_taps = plate_line_lengths(k_right_reference_taps, sr);
    tank = PlateTankParams{};
    oscillator.set(0.0, 1.0f, sample_rate);
    excursion = static_cast<float>(excursion_samples);
    output_gain = 0.0f;
}

void PlateReverb::reset() noexcept {
    for (ReverbAllpass& ap : input_allpasses) ap.line.clear();
    left.clear();
    right.clear();
}

void PlateReverb::update_coeffs(double reverb_time, float damping) noexcept {
    const double g = std::pow(10.0, -0.60390586 / reverb_time);
    const double g2 = g * g;
    const double g4 = g2 * g2;
    tank.decay = static_cast<float>(g);
    tank.raw_share = static_cast<float>(g4 * g4);
    tank.damping = damping;
    tank.cross_decay = static_cast<float>(g);
    const float allpass = num::clamp_ignore_nan(static_cast<float>(g) + 0.15f, 0.25f, 0.5f);
    left.allpass2.coefficient = allpass;
    right.allpass2.coefficient = allpass;
    output_gain = static_cast<float>(1.0 / std::sqrt(0.354 * reverb_time + 0.82));
}

float PlateReverb::tap_sum(const PlateTapTable& taps) const noexcept {
    const ReverbLine* const lines[6] = {&left.delay_a,  &left.allpass2.line,  &left.delay_b,
                                        &right.delay_a, &right.allpass2.line, &right.delay_b};
    float sum = 0.0f;
    for (const PlateTap& tap : taps) {
        const ReverbLine& line = *lines[tap.line < 5 ? tap.line : 5];
        sum += tap.sign * line.at(static_cast<std::size_t>(tap.position));
    }
    return k_tap_gain * sum;
}

StereoSample PlateReverb::process(float left_in, float right_in) noexcept {
    float y = 0.5f * (left_in + right_in);
    for (ReverbAllpass& ap : input_allpasses) y = ap.process(y);

    // Taps see the tank as it was before this sample runs.
    const float out_left = tap_sum(left_taps);
    const float out_right = tap_sum(right_taps);

    oscillator.advance();
    // The right half hears the left half's output of the previous sample.
    const float left_previous = left.output;
    plate_tank_half(left, y + tank.cross_decay * right.output, excursion * oscillator.sine, tank);
    plate_tank_half(right, y + tank.cross_decay * left_previous, excursion * oscillator.cosine, tank);

    return {out_left * output_gain, out_right * output_gain};
}

}  // namespace karvel::effects
