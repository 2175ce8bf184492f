#include "karvel/src/effects/delay/delay.h"

#include <cmath>
#include <numbers>

#include "karvel/src/effects/building_blocks/one_pole.h"
#include "karvel/src/effects/building_blocks/sample_hygiene.h"
#include "karvel/src/util/numeric.h"

namespace karvel::effects {

namespace {

constexpr std::uint8_t k_ping_pong = static_cast<std::uint8_t>(DelayType::PingPong);
constexpr std::uint8_t k_tape = static_cast<std::uint8_t>(DelayType::Tape);
constexpr std::uint8_t k_bbd = static_cast<std::uint8_t>(DelayType::Bbd);

// Largest tape excursion, seconds: the ring must hold the maximum time plus it.
constexpr double k_tape_excursion = 0.00165;

float toward(float value, float target, float step) {
    return target > value ? num::min_ignore_nan(value + step, target) : num::max_ignore_nan(value - step, target);
}

float frac(float x) { return x - std::floor(x); }

}  // namespace

void DelayEffect::prepare(float sample_rate, std::size_t /*max_block*/) {
    sample_rate_ = sample_rate;
    max_time_ = k_max_time;
    const double sr = sample_rate;
    const auto ring = static_cast<std::size_t>(std::ceil((k_tape_excursion + max_time_) * sr)) + 4;
    ring_a_.prepare(ring);
    ring_b_.prepare(ring);
    bbd1_.prepare(sample_rate, max_time_, 0x1234ABCDu);
    bbd2_.prepare(sample_rate, max_time_, 0x9E3779B9u);
    glide_step_ = float(0.5 / sr);
    bbd_step_ = float(1.0 / (0.02 * sr));
    tape_step_ = float(1.0 / (0.2 * sr));
    ping_pong_step_ = float(1.0 / (0.01 * sr));
    glided_ = 0.3f;
    tape_gain_ = ping_pong_gain_ = bbd_gain_ = 0.0f;
    last_non_bbd_type_ = 0;
    cut_cached_low_ = cut_cached_high_ = std::numeric_limits<float>::quiet_NaN();
    a_hcut_ = 1.0f;
    a_lcut_ = 0.0f;
    reset();
}

void DelayEffect::reset() noexcept {
    ring_a_.clear();
    ring_b_.clear();
    y1l_ = y2l_ = y1r_ = y2r_ = 0.0f;
    bbd1_.reset();
    bbd2_.reset();
    wow_phase_ = flutter_phase_ = 0.0f;
    ring_active_ = true;
    bbd_active_ = true;
    first_sample_ = true;
}

StereoSample DelayEffect::process(StereoSample in, const FxSettings& s) noexcept {
    const float sr = sample_rate_;
    const std::uint8_t type = s.delay_type;
    const bool is_bbd = type == k_bbd;

    const float target =
        std::isfinite(s.delay_time) ? num::min_ignore_nan(num::max_ignore_nan(s.delay_time, 0.001f), max_time_) : glided_;
    if (first_sample_) {
        first_sample_ = false;
        glided_ = target;
        bbd_gain_ = is_bbd ? 1.0f : 0.0f;
        tape_gain_ = type == k_tape ? 1.0f : 0.0f;
        ping_pong_gain_ = type == k_ping_pong ? 1.0f : 0.0f;
    }
    if (!is_bbd) last_non_bbd_type_ = type;

    const float fb = std::isfinite(s.delay_fb) ? num::min_ignore_nan(num::max_ignore_nan(s.delay_fb, 0.0f), 0.95f) : 0.0f;

    if (std::isfinite(s.delay_lcut) && std::isfinite(s.delay_hcut) &&
        (s.delay_lcut != cut_cached_low_ || s.delay_hcut != cut_cached_high_)) {
        cut_cached_low_ = s.delay_lcut;
        cut_cached_high_ = s.delay_hcut;
        const OnePoleCutCoeffs c = one_pole_cut_coeffs(s.delay_lcut, s.delay_hcut, sr);
        a_hcut_ = c.a_hcut;
        a_lcut_ = c.a_lcut;
    }

    glided_ += num::min_ignore_nan(num::max_ignore_nan(target - glided_, -glide_step_), glide_step_);

    bbd_gain_ = toward(bbd_gain_, is_bbd ? 1.0f : 0.0f, bbd_step_);
    tape_gain_ = toward(tape_gain_, type == k_tape ? 1.0f : 0.0f, tape_step_);
    // While BBD plays, the routing keeps the state of the type used before it.
    ping_pong_gain_ = toward(ping_pong_gain_, last_non_bbd_type_ == k_ping_pong ? 1.0f : 0.0f,
                             ping_pong_step_);

    const bool bbd_in_use = is_bbd || bbd_gain_ > 0.0f;
    if (bbd_in_use && !bbd_active_) {
        bbd1_.reset();
        bbd2_.reset();
    }

    StereoSample ring_out{};
    if (bbd_gain_ < 1.0f) {
        if (!ring_active_) {
            ring_a_.clear();
            ring_b_.clear();
            y1l_ = y2l_ = y1r_ = y2r_ = 0.0f;
            ring_active_ = true;
        }

        // Tape wow and flutter, scaled down for very short times.
        float mod_l = 0.0f;
        float mod_r = 0.0f;
        if (tape_gain_ > 0.0f) {
            wow_phase_ = frac(wow_phase_ + 0.6f / sr);
            flutter_phase_ = frac(flutter_phase_ + 7.0f / sr);
            const float scale = tape_gain_ * num::min_ignore_nan(glided_ / 0.0033f, 1.0f);
            constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;
            const float wow = two_pi * wow_phase_;
            const float flutter = two_pi * flutter_phase_;
            mod_l = scale * (0.0015f * std::sin(wow) + 0.00015f * std::sin(flutter));
            mod_r = scale * (0.0015f * std::cos(wow) + 0.00015f * std::cos(flutter));
        }

        // Read before write: an echo arrives exactly glided * sr samples after its input.
        const float ya = ring_a_.read((glided_ + mod_l) * sr - 1.0f);
        const float yb = ring_b_.read((glided_ + mod_r) * sr - 1.0f);

        const float n_l = in.left + fb * ya;
        const float n_r = in.right + fb * yb;
        const float p_l = (in.left + in.right) * 0.5f + fb * yb;
        const float p_r = fb * ya;
        const float w_l = n_l + (p_l - n_l) * ping_pong_gain_;
        const float w_r = n_r + (p_r - n_r) * ping_pong_gain_;

        // Loop filter: one-pole low-pass at the high cut, then one-pole high-pass at the low cut.
        y1l_ = flush_to_zero(y1l_ + a_hcut_ * (w_l - y1l_));
        y2l_ = flush_to_zero(y2l_ + a_lcut_ * (y1l_ - y2l_));
        y1r_ = flush_to_zero(y1r_ + a_hcut_ * (w_r - y1r_));
        y2r_ = flush_to_zero(y2r_ + a_lcut_ * (y1r_ - y2r_));
        float u_l = y1l_ - y2l_;
        float u_r = y1r_ - y2r_;

        if (tape_gain_ > 0.0f) {
            u_l += tape_gain_ * (std::tanh(1.2f * u_l) / 1.2f - u_l);
            u_r += tape_gain_ * (std::tanh(1.2f * u_r) / 1.2f - u_r);
        }
        ring_a_.write(flush_to_zero(u_l));
        ring_b_.write(flush_to_zero(u_r));
        ring_out = {ya, yb};
    } else {
        ring_active_ = false;
    }

    bbd_active_ = bbd_in_use;
    StereoSample bbd_out{};
    if (bbd_in_use) {
        bbd_out = in;
        BbdLine::process_pair(bbd1_, bbd2_, bbd_out.left, bbd_out.right, glided_, fb, a_hcut_, a_lcut_);
    }

    const float wet_l = ring_out.left + (bbd_out.left - ring_out.left) * bbd_gain_;
    const float wet_r = ring_out.right + (bbd_out.right - ring_out.right) * bbd_gain_;
    return mix_dry_wet_finite(in, {wet_l, wet_r}, s.delay_mix);
}

}  // namespace karvel::effects
