#include "karvel/src/effects/reverb/room_reverb.h"

namespace karvel::effects {

namespace {

constexpr double k_tuning_rate = 44100.0;
constexpr std::array<double, 8> k_comb_lengths = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<double, 4> k_allpass_lengths = {556, 441, 341, 225};
constexpr double k_stereo_spread = 23.0;
constexpr float k_allpass_feedback = 0.5f;

inline float run_combs(std::array<RoomComb, 8>& combs, const std::array<LoopCoeffs, 8>& coeffs,
                       float x) noexcept {
    float sum = 0.0f;
    for (std::size_t i = 0; i < combs.size(); ++i) {
        RoomComb& comb = combs[i];
        const LoopCoeffs& c = coeffs[i];
        const float d = comb.line.last();
        comb.lowpass = flush_to_zero((1.0f - c.a) * d + c.a * comb.lowpass);
        comb.line.push(x + c.g * ((1.0f - c.m) * comb.lowpass + c.m * d));
        sum += d;
    }
    return sum;
}

inline float run_allpasses(std::array<ReverbLine, 4>& allpasses, float x) noexcept {
    for (ReverbLine& ap : allpasses) {
        const float d = ap.last();
        ap.push(x + k_allpass_feedback * d);
        x = d - x;
    }
    return x;
}

}  // namespace

void RoomReverb::prepare(float sample_rate) {
    for (std::size_t i = 0; i < 8; ++i) {
        left_combs[i].line.prepare(scaled_reverb_length(k_comb_lengths[i], sample_rate, k_tuning_rate));
        right_combs[i].line.prepare(
            scaled_reverb_length(k_comb_lengths[i] + k_stereo_spread, sample_rate, k_tuning_rate));
        left_combs[i].lowpass = 0.0f;
        right_combs[i].lowpass = 0.0f;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        left_allpasses[i].prepare(scaled_reverb_length(k_allpass_lengths[i], sample_rate, k_tuning_rate));
        right_allpasses[i].prepare(
            scaled_reverb_length(k_allpass_lengths[i] + k_stereo_spread, sample_rate, k_tuning_rate));
    }
    left_coeffs = {};
    right_coeffs = {};
    output_gain = 0.0f;
}

void RoomReverb::reset() noexcept {
    for (auto* combs : {&left_combs, &right_combs}) {
        for (RoomComb& comb : *combs) {
            comb.line.clear();
            comb.lowpass = 0.0f;
        }
    }
    for (ReverbLine& ap : left_allpasses) ap.clear();
    for (ReverbLine& ap : right_allpasses) ap.clear();
}

void RoomReverb::update_coeffs(double reverb_time, float damping, double sample_rate) noexcept {
    for (std::size_t i = 0; i < 8; ++i) {
        left_coeffs[i] = loop_coeffs(left_combs[i].line.delay, sample_rate, reverb_time, damping);
        right_coeffs[i] = loop_coeffs(right_combs[i].line.delay, sample_rate, reverb_time, damping);
    }
    output_gain = room_output_gain(left_coeffs, sample_rate);
}

StereoSample RoomReverb::process(float left_in, float right_in) noexcept {
    const float x = 0.5f * (left_in + right_in);
    const float left_sum = run_combs(left_combs, left_coeffs, x);
    const float right_sum = run_combs(right_combs, right_coeffs, x);
    return {run_allpasses(left_allpasses, left_sum) * output_gain,
            run_allpasses(right_allpasses, right_sum) * output_gain};
}

}  // namespace karvel::effects
