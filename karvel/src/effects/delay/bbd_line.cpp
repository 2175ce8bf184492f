#include "karvel/src/effects/delay/bbd_line.h"

#include <cmath>
#include <numbers>

#include "karvel/src/effects/building_blocks/one_pole.h"
#include "karvel/src/effects/building_blocks/sample_hygiene.h"
#include "karvel/src/util/fast_minmax.h"

namespace karvel::effects {

void BbdLine::prepare(float sample_rate, float max_time, std::uint32_t noise_seed) {
    sample_rate_ = sample_rate;
    max_time_ = max_time;
    ring_.prepare(static_cast<std::size_t>(std::ceil(double(max_time) * double(sample_rate))) + 4);
    r38_ = float(std::exp(-2.0 * std::numbers::pi * 38.0 / double(sample_rate)));
    noise_ = noise_seed;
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
    read_pos_ = num::max_to(t * sample_rate_ - 1.0f, 1.0f);
    age_ = num::clamp_to(t / 1.5f, 0.0f, 1.0f);  // noise and clock leakage grow up to 1.5 s
    clock_hz_ = num::min_to(num::max_to(1024.0f / t, 1000.0f), 0.45f * sample_rate_);
    clock_step_ = clock_hz_ / sample_rate_;
    const float fc = num::min_to(num::max_to(0.18f * clock_hz_, 800.0f), 7500.0f);
    // Above about 0.23 s the filters sit at their 800 Hz floor: no need to redesign them.
    if (fc == filter_hz_) return;
    filter_hz_ = fc;
    c_out1_ = one_pole_coeff(fc, sample_rate_);
    c_out2_ = one_pole_coeff(0.85f * fc, sample_rate_);
    c_fb_ = one_pole_coeff(0.7f * fc, sample_rate_);
    c_in_ = one_pole_coeff(1.2f * fc, sample_rate_);
}

float BbdLine::process(float x, float time, float fb, float a_hcut, float a_lcut) noexcept {
    const float t = std::isfinite(time) ? num::min_to(num::max_to(time, 0.001f), max_time_) : 0.001f;
    if (!(t == cached_time_)) update_time(t);

    const float y0 = ring_.read(read_pos_);
    const float age = age_;
    std::uint32_t n = noise_;
    n ^= n << 13;
    n ^= n >> 17;
    n ^= n << 5;
    noise_ = n;
    const float r = 2.0f * float(n) * 0x1p-32f - 1.0f;
    const float noise = 0.002f * age * r;
    clock_phase_ += clock_step_;
    while (clock_phase_ >= 1.0f) clock_phase_ -= 1.0f;
    const float tone = 0.001f * age * std::sin(2.0f * std::numbers::pi_v<float> * clock_phase_);
    const float v = y0 + noise + tone;

    out1_ = flush_to_zero(out1_ + c_out1_ * (v - out1_));
    out2_ = flush_to_zero(out2_ + c_out2_ * (out1_ - out2_));

    sanitize_pair(dc_x1_, dc_y1_);
    const float y = out2_ - dc_x1_ + r38_ * dc_y1_;
    dc_x1_ = out2_;
    dc_y1_ = y;

    fb_lp_ = flush_to_zero(fb_lp_ + c_fb_ * (y - fb_lp_));
    h1_ = flush_to_zero(h1_ + a_hcut * (fb_lp_ - h1_));
    h2_ = flush_to_zero(h2_ + a_lcut * (h1_ - h2_));
    const float fbk = h1_ - h2_;

    in_lp_ = flush_to_zero(in_lp_ + c_in_ * (x - in_lp_));
    const float g = num::min_to(num::max_to(fb, -0.95f), 0.95f);
    ring_.write(flush_to_zero(std::tanh(1.5f * (in_lp_ + g * fbk)) / 1.5f));
    return y;
}

}  // namespace karvel::effects
