/*
 * Produces a delayed sample by reading a ring behind its write position, adding noise and whine,
 * low-passing the sum and removing its DC, then writing the filtered input plus feedback back
 * through a tanh. The single and pair calls share process_lanes, while process_pair_run does the
 * same steps with the filter states held in lanes. All of them take the read value from
 * line_input, which recomputes the timing only when the time changes. prepare has to run first,
 * and a sample's read comes before its write.
 */
#include "karvel/src/effects/delay/bbd_line.h"

#include <cmath>
#include <numbers>

#include "karvel/src/effects/building_blocks/lanes.h"
#include "karvel/src/effects/building_blocks/one_pole.h"
#include "karvel/src/effects/building_blocks/sample_hygiene.h"
#include "karvel/src/util/numeric.h"

namespace karvel::effects {

void BbdLine::prepare(float sample_rate, float max_time, std::uint32_t noise_seed) {
    sample_rate_ = sample_rate;
    max_time_ = max_time;
    // At 48 kHz and 2.5 s this is 120000 + 4 samples; the extra four leave room for the
    // interpolation taps around the longest read.
    ring_.prepare(static_cast<std::size_t>(std::ceil(double(max_time) * double(sample_rate))) + 4);
    // Pole of the DC blocker, with its corner at 38 Hz: about 0.99504 at 48 kHz. It depends on the
    // sample rate alone, so update_time leaves it be.
    r38_ = float(std::exp(-2.0 * std::numbers::pi * 38.0 / double(sample_rate)));
    // The seed must not be 0: the generator's shifts and XORs map 0 to 0, which would turn the
    // noise into a constant offset.
    noise_ = noise_seed;
    // NaN compares unequal to any time, so the first sample runs update_time and designs the
    // filters.
    cached_time_ = std::numeric_limits<float>::quiet_NaN();
    filter_hz_ = std::numeric_limits<float>::quiet_NaN();
    clock_hz_ = 0.0f;
    c_out1_ = c_out2_ = c_fb_ = c_in_ = 0.0f;
    reset();
}

void BbdLine::reset() noexcept {
    ring_.clear();
    clock_phase_ = 0.0f;
    h1_ = h2_ = 0.0f;
    dc_x1_ = dc_y1_ = 0.0f;
    in_lp_ = out1_ = out2_ = fb_lp_ = 0.0f;
}

void BbdLine::update_time(float t) noexcept {
    cached_time_ = t;
    // One less than the delay in samples, because the read happens before the current sample is
    // written.
    read_pos_ = num::max_ignore_nan(t * sample_rate_ - 1.0f, 1.0f);
    age_ = num::clamp_ignore_nan(t / 1.5f, 0.0f, 1.0f);  // noise and clock leakage grow up to 1.5 s
    // The floor of 1000 Hz holds from 1.024 s upwards. The ceiling keeps clock_step_ at or below
    // 0.45, so the whine stays under half the sample rate.
    clock_hz_ = num::min_ignore_nan(num::max_ignore_nan(1024.0f / t, 1000.0f), 0.45f * sample_rate_);
    clock_step_ = clock_hz_ / sample_rate_;
    const float fc = num::min_ignore_nan(num::max_ignore_nan(0.18f * clock_hz_, 800.0f), 7500.0f);
    // Above about 0.23 s the filters sit at their 800 Hz floor: no need to redesign them.
    if (fc == filter_hz_) return;
    filter_hz_ = fc;
    // Below that the filters move with the time every sample: the four are designed together.
    alignas(16) float c[4];
    // One call yields the four coefficients, lane by lane in the order they are unpacked below;
    // changing the order of the factors means changing the unpacking too.
    lanes::store(c, one_pole_coeffs(lanes::splat(fc) * lanes::set(1.0f, 0.85f, 0.7f, 1.2f), sample_rate_));
    c_out1_ = c[0];
    c_out2_ = c[1];
    c_fb_ = c[2];
    c_in_ = c[3];
}

float BbdLine::process(float x, float time, float fb, float a_hcut, float a_lcut) noexcept {
    BbdLine* lines[1] = {this};
    float io[1] = {x};
    process_lanes<1>(lines, io, time, fb, a_hcut, a_lcut);
    return io[0];
}

void BbdLine::process_pair(BbdLine& left, BbdLine& right, float& xl, float& xr, float time, float fb, float a_hcut,
                           float a_lcut) noexcept {
    BbdLine* lines[2] = {&left, &right};
    float io[2] = {xl, xr};
    process_lanes<2>(lines, io, time, fb, a_hcut, a_lcut);
    xl = io[0];
    xr = io[1];
}

KARVEL_LANES_INLINE float BbdLine::line_input(BbdLine* const* lines, int c, float time, float& tone_phase,
                                              float& tone_sine) noexcept {
    BbdLine& l = *lines[c];
    // A time that is not finite falls back to 1 ms, and the upper clamp keeps the read inside the
    // ring prepared for max_time_.
    const float t = std::isfinite(time) ? num::clamp_ignore_nan(time, 0.001f, l.max_time_) : 0.001f;
    // Written as a negated equality so that a NaN cached time counts as changed.
    if (!(t == l.cached_time_)) {
        if (c > 0 && t == lines[0]->cached_time_ && l.sample_rate_ == lines[0]->sample_rate_)
            l.adopt_timing(*lines[0]);
        else
            l.update_time(t);
    }

    const float y0 = l.ring_.read(l.read_pos_);
    std::uint32_t n = l.noise_;
    // A 32-bit xorshift step; the state is kept per line, so lines with different seeds do not
    // share their noise.
    n ^= n << 13;
    n ^= n >> 17;
    n ^= n << 5;
    l.noise_ = n;
    const float r = 2.0f * float(n) * 0x1p-32f - 1.0f;
    const float noise = 0.002f * l.age_ * r;
    // The phase starts below 1 and the step is at most 0.45, so one subtraction is enough to bring
    // it back into range.
    l.clock_phase_ += l.clock_step_;
    while (l.clock_phase_ >= 1.0f) l.clock_phase_ -= 1.0f;
    // The caller passes tone_phase and tone_sine from line to line, and the sine is computed again
    // only when this line's phase differs from the last one used.
    if (!(l.clock_phase_ == tone_phase)) {
        tone_phase = l.clock_phase_;
        tone_sine = std::sin(2.0f * std::numbers::pi_v<float> * tone_phase);
    }
    const float tone = 0.001f * l.age_ * tone_sine;
    return y0 + noise + tone;
}

// Each stage runs for every line before the next starts, so the lines' serial filter chains
// overlap. Lines at the same time share one clock design, and lines whose clocks stand at the
// same phase (a pair reset together) share one sine.
template <int N>
void BbdLine::process_lanes(BbdLine* const* lines, float* io, float time, float fb, float a_hcut, float a_lcut) noexcept {
    const float g = num::clamp_ignore_nan(fb, -0.95f, 0.95f);
    float y[N];
    float tone_sine = 0.0f;
    // No clock phase is negative, so -1 forces the first line to compute its sine.
    float tone_phase = -1.0f;
    for (int c = 0; c < N; ++c) {
        BbdLine& l = *lines[c];
        const float v = line_input(lines, c, time, tone_phase, tone_sine);
        l.out1_ = flush_to_zero(l.out1_ + l.c_out1_ * (v - l.out1_));
    }
    for (int c = 0; c < N; ++c) {
        BbdLine& l = *lines[c];
        l.out2_ = flush_to_zero(l.out2_ + l.c_out2_ * (l.out1_ - l.out2_));
        sanitize_pair(l.dc_x1_, l.dc_y1_);
        // For a constant input the difference out2_ - dc_x1_ is 0 and the output shrinks by the
        // factor r38_ each sample, which removes the offset.
        y[c] = l.out2_ - l.dc_x1_ + l.r38_ * l.dc_y1_;
        l.dc_x1_ = l.out2_;
        l.dc_y1_ = y[c];
    }
    for (int c = 0; c < N; ++c) {
        BbdLine& l = *lines[c];
        // Feedback is taken after the DC blocker, so an offset does not build up around the loop.
        l.fb_lp_ = flush_to_zero(l.fb_lp_ + l.c_fb_ * (y[c] - l.fb_lp_));
        l.h1_ = flush_to_zero(l.h1_ + a_hcut * (l.fb_lp_ - l.h1_));
        l.h2_ = flush_to_zero(l.h2_ + a_lcut * (l.h1_ - l.h2_));
        // io[c] still holds the input here; it is replaced by the output only in the last stage.
        l.in_lp_ = flush_to_zero(l.in_lp_ + l.c_in_ * (io[c] - l.in_lp_));
    }
    for (int c = 0; c < N; ++c) {
        BbdLine& l = *lines[c];
        // h1_ has the highs removed and h2_ follows its lows, so the difference keeps the band
        // between the two cuts.
        const float fbk = l.h1_ - l.h2_;
        // Dividing by the drive gives small signals a gain near 1 and limits what is stored to
        // about 0.667: a sum of 1.0 is written as tanh(1.5) / 1.5, about 0.603.
        l.ring_.write(flush_to_zero(std::tanh(1.5f * (l.in_lp_ + g * fbk)) / 1.5f));
        io[c] = y[c];
    }
}

void BbdLine::process_pair_run(BbdLine& left, BbdLine& right, float* xl, float* xr, std::size_t n, const float* time,
                               const float* fb, float a_hcut, float a_lcut) noexcept {
    using lanes::F4;
    BbdLine* const lines[2] = {&left, &right};
    // Lane 0 the left line, lane 1 the right; the states stay in lanes for the run.
    auto pair = [](float a, float b) { return lanes::set(a, b, 0.0f, 0.0f); };
    F4 out1 = pair(left.out1_, right.out1_);
    F4 out2 = pair(left.out2_, right.out2_);
    F4 dc_x1 = pair(left.dc_x1_, right.dc_x1_);
    F4 dc_y1 = pair(left.dc_y1_, right.dc_y1_);
    F4 fb_lp = pair(left.fb_lp_, right.fb_lp_);
    F4 h1 = pair(left.h1_, right.h1_);
    F4 h2 = pair(left.h2_, right.h2_);
    F4 in_lp = pair(left.in_lp_, right.in_lp_);
    const F4 r38 = pair(left.r38_, right.r38_);
    const F4 hcut = lanes::splat(a_hcut);
    const F4 lcut = lanes::splat(a_lcut);
    const F4 drive = lanes::splat(1.5f);
    F4 c_out1 = pair(left.c_out1_, right.c_out1_);
    F4 c_out2 = pair(left.c_out2_, right.c_out2_);
    F4 c_fb = pair(left.c_fb_, right.c_fb_);
    F4 c_in = pair(left.c_in_, right.c_in_);
    for (std::size_t i = 0; i < n; ++i) {
        const float g = num::clamp_ignore_nan(fb[i], -0.95f, 0.95f);
        float tone_sine = 0.0f;
        float tone_phase = -1.0f;
        // Taken before line_input, which may overwrite both cached times; comparing afterwards
        // shows whether the coefficient lanes are out of date.
        const float cached_l = left.cached_time_;
        const float cached_r = right.cached_time_;
        // Left goes first, so that right can adopt its timing and reuse its sine. These calls
        // touch the ring, noise, clock and timing members but none of the filter states held in
        // lanes.
        const float v_l = line_input(lines, 0, time[i], tone_phase, tone_sine);
        const float v_r = line_input(lines, 1, time[i], tone_phase, tone_sine);
        // The filters follow the clock.
        if (!(cached_l == left.cached_time_ && cached_r == right.cached_time_)) {
            c_out1 = pair(left.c_out1_, right.c_out1_);
            c_out2 = pair(left.c_out2_, right.c_out2_);
            c_fb = pair(left.c_fb_, right.c_fb_);
            c_in = pair(left.c_in_, right.c_in_);
        }
        out1 = lanes::flush_to_zero(out1 + c_out1 * (pair(v_l, v_r) - out1));
        out2 = lanes::flush_to_zero(out2 + c_out2 * (out1 - out2));
        lanes::sanitize_pair(dc_x1, dc_y1);
        const F4 y = out2 - dc_x1 + r38 * dc_y1;
        dc_x1 = out2;
        dc_y1 = y;
        fb_lp = lanes::flush_to_zero(fb_lp + c_fb * (y - fb_lp));
        h1 = lanes::flush_to_zero(h1 + hcut * (fb_lp - h1));
        h2 = lanes::flush_to_zero(h2 + lcut * (h1 - h2));
        in_lp = lanes::flush_to_zero(in_lp + c_in * (pair(xl[i], xr[i]) - in_lp));
        const F4 fbk = h1 - h2;
        const F4 w = drive * (in_lp + lanes::splat(g) * fbk);
        left.ring_.write(flush_to_zero(std::tanh(lanes::lane0(w)) / 1.5f));
        right.ring_.write(flush_to_zero(std::tanh(lanes::lane1(w)) / 1.5f));
        lanes::store_pair(xl + i, xr + i, y);
    }
    // The members were stale during the run; storing them back lets a later call of either kind
    // continue from here.
    lanes::store_pair(&left.out1_, &right.out1_, out1);
    lanes::store_pair(&left.out2_, &right.out2_, out2);
    lanes::store_pair(&left.dc_x1_, &right.dc_x1_, dc_x1);
    lanes::store_pair(&left.dc_y1_, &right.dc_y1_, dc_y1);
    lanes::store_pair(&left.fb_lp_, &right.fb_lp_, fb_lp);
    lanes::store_pair(&left.h1_, &right.h1_, h1);
    lanes::store_pair(&left.h2_, &right.h2_, h2);
    lanes::store_pair(&left.in_lp_, &right.in_lp_, in_lp);
}

}  // namespace karvel::effects
