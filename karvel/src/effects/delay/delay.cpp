/*
 * Runs a stereo delay whose output comes from two feedback rings, a pair of BBD lines, or a
 * crossfade between them. process handles a single sample in any state, including fades between
 * types; process_block picks faster runs for a fixed echo, a moving echo and a settled BBD, and
 * falls back to process for the rest. The paths share the rings, loop-filter states, gliding time
 * and fade gains, so each one must leave these as process would. The predicates such as
 * settled_for guard the fast runs and must hold before they are called.
 */
#include "karvel/src/effects/delay/delay.h"

#include <cfloat>
#include <cmath>
#include <numbers>

#include "karvel/src/effects/building_blocks/lagrange_lanes.h"
#include "karvel/src/effects/building_blocks/lanes.h"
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

// Moves by at most step and lands exactly on target instead of overshooting. settled_for and
// bbd_settled_for rely on that, as they compare the gains with ==.
float toward(float value, float target, float step) {
    return target > value ? num::min_ignore_nan(value + step, target) : num::max_ignore_nan(value - step, target);
}

float frac(float x) { return x - std::floor(x); }

// The loop's feedback: 0 to 0.95, a value that is not finite mutes the loop.
float loop_feedback(float fb) noexcept {
    return std::isfinite(fb) ? num::min_ignore_nan(num::max_ignore_nan(fb, 0.0f), 0.95f) : 0.0f;
}

// loop_feedback and the finite mix (0 when not finite) for four samples.
lanes::F4 loop_feedback(lanes::F4 fb) noexcept {
    // The comparison is false for NaN and for both infinities, so the mask clears those lanes to 0
    // while finite lanes pass through.
    const lanes::F4 finite = lanes::le(lanes::abs(fb), lanes::splat(FLT_MAX));
    return finite & lanes::min(lanes::max(fb, lanes::zero()), lanes::splat(0.95f));
}
lanes::F4 finite_mix(lanes::F4 mix) noexcept { return lanes::le(lanes::abs(mix), lanes::splat(FLT_MAX)) & mix; }

// s(k + 3), s(k + 2), s(k + 1), s(k) of two rings written in step, whose write position and
// fill are wp and filled: one load from each where they are stored in one stretch.
KARVEL_LANES_INLINE void ring_taps(const DelayLine& a, const DelayLine& b, std::size_t k, std::size_t wp, std::size_t filled,
                                   lanes::F4& ta, lanes::F4& tb) noexcept {
    // wp is the slot written next, so s(k) lies at wp - 1 - k and the oldest of the four at wp - k
    // - 4. With wp = 10 and k = 2, slots 4 to 7 hold s(5) down to s(2), already in the wanted
    // order. Both rings must have the same length and write position.
    const std::size_t length = a.length();
    const std::size_t base = wp >= k + 4 ? wp - k - 4 : wp + length - k - 4;
    // A direct load is used only when all four samples were written since the last clear and do
    // not cross the ring's end; otherwise tap fetches them one by one.
    if (k + 3 < filled && base + 3 < length) {
        ta = lanes::load(a.data() + base);
        tb = lanes::load(b.data() + base);
    } else {
        ta = lanes::set(a.tap(k + 3), a.tap(k + 2), a.tap(k + 1), a.tap(k));
        tb = lanes::set(b.tap(k + 3), b.tap(k + 2), b.tap(k + 1), b.tap(k));
    }
}

// The loop filters of four samples (w_l, w_r: both channels' inputs by sample), run sample by
// sample with the channels side by side in y1 and y2, and what they give written to the rings.
KARVEL_LANES_INLINE void filter_into_rings(lanes::F4 w_l, lanes::F4 w_r, lanes::F4 a_hcut, lanes::F4 a_lcut, lanes::F4& y1,
                                           lanes::F4& y2, DelayLine& ring_a, DelayLine& ring_b) noexcept {
    lanes::F4 wl = w_l, wr = w_r;
    // The two inputs are passed twice to fill the four rows, so lanes 2 and 3 just repeat the
    // channels. Their filter states carry no meaning and are not read back.
    lanes::transpose(wl, wr, w_l, w_r);  // wl: sample t, wr: t + 1, w_l: t + 2, w_r: t + 3
    alignas(16) float back[2][4];
    const lanes::F4 ws[4] = {wl, wr, w_l, w_r};
    // Each sample needs the filter state left by the one before, so the samples run in turn and
    // only the channels run in parallel.
    for (int j = 0; j < 4; ++j) {
        y1 = lanes::flush_to_zero(y1 + a_hcut * (ws[j] - y1));
        y2 = lanes::flush_to_zero(y2 + a_lcut * (y1 - y2));
        const lanes::F4 u = lanes::flush_to_zero(y1 - y2);
        back[0][j] = lanes::lane0(u);
        back[1][j] = lanes::lane1(u);
    }
    // The rings change only after all four samples are filtered. Callers must therefore have read
    // their taps already, and none of those taps may depend on these writes.
    ring_a.write_block(back[0], 4);
    ring_b.write_block(back[1], 4);
}

}  // namespace

void DelayEffect::prepare(float sample_rate, std::size_t /*max_block*/) {
    sample_rate_ = sample_rate;
    max_time_ = k_max_time;
    const double sr = sample_rate;
    // Sized for the longest time plus the full tape excursion, so modulation at the maximum time
    // still reads inside the ring.
    const auto ring = static_cast<std::size_t>(std::ceil((k_tape_excursion + max_time_) * sr)) + 4;
    ring_a_.prepare(ring);
    ring_b_.prepare(ring);
    // Different seeds keep the noise of the two channels from running in step.
    bbd1_.prepare(sample_rate, max_time_, 0x1234ABCDu);
    bbd2_.prepare(sample_rate, max_time_, 0x9E3779B9u);
    // The time moves by at most half a second per second of audio, so going from 0.3 s to 0.5 s
    // takes 0.4 s. In samples, the read distance changes by at most 0.5 per sample.
    glide_step_ = float(0.5 / sr);
    // Each of these steps is one over the fade length in samples: 20 ms for BBD, 200 ms for tape
    // and 10 ms for ping-pong, or 960, 9600 and 480 samples at 48 kHz.
    bbd_step_ = float(1.0 / (0.02 * sr));
    tape_step_ = float(1.0 / (0.2 * sr));
    ping_pong_step_ = float(1.0 / (0.01 * sr));
    // This start value matters only if the first delay time is not finite, because target_time
    // then returns glided_.
    glided_ = 0.3f;
    tape_gain_ = ping_pong_gain_ = bbd_gain_ = 0.0f;
    last_non_bbd_type_ = 0;
    cut_cached_low_ = cut_cached_high_ = std::numeric_limits<float>::quiet_NaN();
    // With 1 and 0 the low-pass follows its input exactly and the low-cut state stays at 0, so the
    // loop filter passes everything until update_loop_cuts runs.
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
    // Both paths have just been cleared, so marking them active spares process from clearing them
    // again on the next sample.
    ring_active_ = true;
    bbd_active_ = true;
    // Makes the next process call jump to its settings instead of gliding and fading from the old
    // ones.
    first_sample_ = true;
}

// A time that is not finite gives the current glided time, so the glide stands still instead of
// jumping.
float DelayEffect::target_time(const FxSettings& s) const noexcept {
    return std::isfinite(s.delay_time) ? num::min_ignore_nan(num::max_ignore_nan(s.delay_time, 0.001f), max_time_) : glided_;
}

void DelayEffect::update_loop_cuts(const FxSettings& s) noexcept {
    // The settings are cached as they came, not the coefficients, so the next comparison is
    // against what was asked for.
    cut_cached_low_ = s.delay_lcut;
    cut_cached_high_ = s.delay_hcut;
    const OnePoleCutCoeffs c = one_pole_cut_coeffs(s.delay_lcut, s.delay_hcut, sample_rate_);
    a_hcut_ = c.a_hcut;
    a_lcut_ = c.a_lcut;
}

// The order matters: the glide and gains advance first, then a path coming back into use is
// cleared, and only then are the rings and lines run and mixed.
StereoSample DelayEffect::process(StereoSample in, const FxSettings& s) noexcept {
    const float sr = sample_rate_;
    const std::uint8_t type = s.delay_type;
    const bool is_bbd = type == k_bbd;

    const float target = target_time(s);
    // Nothing has been played yet, so the time and gains take their targets at once. Otherwise the
    // first echo would drift in pitch and the type would fade in.
    if (first_sample_) {
        first_sample_ = false;
        glided_ = target;
        bbd_gain_ = is_bbd ? 1.0f : 0.0f;
        tape_gain_ = type == k_tape ? 1.0f : 0.0f;
        ping_pong_gain_ = type == k_ping_pong ? 1.0f : 0.0f;
    }
    if (!is_bbd) last_non_bbd_type_ = type;

    const float fb = loop_feedback(s.delay_fb);

    if (loop_cuts_changed(s)) update_loop_cuts(s);

    // The move is limited to glide_step_ either way, so a jump in the time setting is heard as a
    // pitch bend, not a click.
    glided_ += num::min_ignore_nan(num::max_ignore_nan(target - glided_, -glide_step_), glide_step_);

    bbd_gain_ = toward(bbd_gain_, is_bbd ? 1.0f : 0.0f, bbd_step_);
    tape_gain_ = toward(tape_gain_, type == k_tape ? 1.0f : 0.0f, tape_step_);
    // While BBD plays, the routing keeps the state of the type used before it.
    ping_pong_gain_ = toward(ping_pong_gain_, last_non_bbd_type_ == k_ping_pong ? 1.0f : 0.0f, ping_pong_step_);

    // The lines keep running after the type has changed until their fade reaches 0. bbd_active_
    // still describes the previous sample here, so lines that were idle are reset before reuse and
    // old audio does not return.
    const bool bbd_in_use = is_bbd || bbd_gain_ > 0.0f;
    if (bbd_in_use && !bbd_active_) {
        bbd1_.reset();
        bbd2_.reset();
    }

    StereoSample ring_out{};
    if (bbd_gain_ < 1.0f) {
        // The rings were not written while BBD had full gain, so they start again from silence
        // rather than replaying what was left in them.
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
            // The phases advance only while tape is audible. Wrapping them to below 1 keeps the
            // float step accurate over long runs.
            wow_phase_ = frac(wow_phase_ + 0.6f / sr);
            flutter_phase_ = frac(flutter_phase_ + 7.0f / sr);
            // 0.0033 is twice the peak excursion of 0.00165 s, so modulation takes away at most
            // half the delay. At 1 ms the scale is about 0.303 and the peak excursion 0.5 ms.
            const float scale = tape_gain_ * num::min_ignore_nan(glided_ / 0.0033f, 1.0f);
            constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;
            const float wow = two_pi * wow_phase_;
            const float flutter = two_pi * flutter_phase_;
            mod_l = scale * (0.0015f * std::sin(wow) + 0.00015f * std::sin(flutter));
            // Cosine in place of sine puts the right channel a quarter turn away, so the two sides
            // drift apart.
            mod_r = scale * (0.0015f * std::cos(wow) + 0.00015f * std::cos(flutter));
        }

        // Read before write: an echo arrives exactly glided * sr samples after its input.
        const float ya = ring_a_.read((glided_ + mod_l) * sr - 1.0f);
        const float yb = ring_b_.read((glided_ + mod_r) * sr - 1.0f);

        const float n_l = in.left + fb * ya;
        const float n_r = in.right + fb * yb;
        // In ping-pong the left ring takes the mono input plus the right echo, while the right
        // ring takes only the left echo, so repeats start left and alternate. The gain blends this
        // with the plain routing during a fade.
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
            // Small signals pass nearly unchanged and a level of 1 comes down to about 0.695. At a
            // tape gain of 0.5 the same level becomes about 0.847, so the saturation fades in with
            // the type.
            u_l += tape_gain_ * (std::tanh(1.2f * u_l) / 1.2f - u_l);
            u_r += tape_gain_ * (std::tanh(1.2f * u_r) / 1.2f - u_r);
        }
        ring_a_.write(flush_to_zero(u_l));
        ring_b_.write(flush_to_zero(u_r));
        ring_out = {ya, yb};
    } else {
        // BBD has full gain and the rings are skipped. The flag makes the next fade away from BBD
        // clear them first.
        ring_active_ = false;
    }

    // Stored only after the test above, which needs the value of the previous sample.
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

namespace {

// Only the settings this effect reads are compared. A NaN is unequal to itself, so it ends a run
// at the next sample, which is then judged afresh.
bool same_delay_settings(const FxSettings& a, const FxSettings& b) noexcept {
    return a.delay_time == b.delay_time && a.delay_fb == b.delay_fb && a.delay_mix == b.delay_mix &&
           a.delay_lcut == b.delay_lcut && a.delay_hcut == b.delay_hcut && a.delay_type == b.delay_type;
}

}  // namespace

// True when process would change neither gain nor path: no BBD or tape part, ping-pong at its end
// value, and rings in use. The time may still be gliding.
bool DelayEffect::settled_for(const FxSettings& s) const noexcept {
    const std::uint8_t type = s.delay_type;
    if (first_sample_ || type == k_bbd || type == k_tape || bbd_gain_ != 0.0f || tape_gain_ != 0.0f) return false;
    return ping_pong_gain_ == (type == k_ping_pong ? 1.0f : 0.0f) && ring_active_;
}

bool DelayEffect::steady_for(const FxSettings& s) const noexcept { return settled_for(s) && glided_ == target_time(s); }

// Requires steady_for(s), with s valid for all n samples. Time, routing and filters are then
// constant, so the interpolation weights are worked out once for the whole run.
void DelayEffect::process_steady(float* left, float* right, std::size_t n, const FxSettings& s) noexcept {
    using lanes::F4;
    const float sr = sample_rate_;
    // process would record the type and mark the lines idle on each sample; once is enough here,
    // and a later switch to BBD then resets the lines.
    last_non_bbd_type_ = s.delay_type;
    bbd_active_ = false;
    const float fb = loop_feedback(s.delay_fb);
    if (loop_cuts_changed(s)) update_loop_cuts(s);
    const float mix = std::isfinite(s.delay_mix) ? s.delay_mix : 0.0f;

    // Every sample reads both rings at one delay: DelayLine::read's clamp and weights, once.
    const float delay = (glided_ + 0.0f) * sr - 1.0f;
    const std::size_t length = ring_a_.length();
    float d = delay > 1.0f ? delay : 1.0f;
    const float top = static_cast<float>(length > 4 ? length - 3 : 1);
    d = d < top ? d : top;
    // d splits into whole samples and a fraction, with d at least 1, so the newest tap s(whole -
    // 1) exists.
    const auto whole = static_cast<std::size_t>(static_cast<std::int64_t>(d));
    const float frac = d - static_cast<float>(static_cast<std::int64_t>(d));
    const float tp1 = frac + 1.0f;
    const float tm1 = frac - 1.0f;
    const float tm2 = frac - 2.0f;
    // Cubic Lagrange weights for s(whole - 1) to s(whole + 2). A fraction of 0 gives 0, 1, 0, 0,
    // which is a plain read of s(whole); a fraction of 0.5 gives -0.0625, 0.5625, 0.5625, -0.0625.
    // They add up to 1.
    const F4 w0 = lanes::splat(-frac * tm1 * tm2 * (1.0f / 6.0f));
    const F4 w1 = lanes::splat(tp1 * tm1 * tm2 * 0.5f);
    const F4 w2 = lanes::splat(-tp1 * frac * tm2 * 0.5f);
    const F4 w3 = lanes::splat(tp1 * frac * tm1 * (1.0f / 6.0f));

    const F4 fbv = lanes::splat(fb);
    const F4 pp = lanes::splat(ping_pong_gain_);
    const F4 half = lanes::splat(0.5f);
    const F4 mv = lanes::splat(mix);
    const F4 a_hcut = lanes::splat(a_hcut_);
    const F4 a_lcut = lanes::splat(a_lcut_);
    // Lane 0 is the left channel and lane 1 the right, the layout filter_into_rings works with.
    F4 y1 = lanes::set(y1l_, y1r_, 0.0f, 0.0f);
    F4 y2 = lanes::set(y2l_, y2r_, 0.0f, 0.0f);

    // The loop of one sample: feedback routing, high cut, low cut; returns what goes back in.
    auto loop = [&](F4 in_left, F4 in_right, F4 ya, F4 yb, F4& u_l, F4& u_r) {
        // u_l and u_r are the routed sums before the loop filter, which both branches below apply
        // next.
        const F4 n_l = in_left + fbv * ya;
        const F4 n_r = in_right + fbv * yb;
        const F4 p_l = (in_left + in_right) * half + fbv * yb;
        const F4 p_r = fbv * ya;
        u_l = n_l + (p_l - n_l) * pp;
        u_r = n_r + (p_r - n_r) * pp;
    };

    std::size_t t = 0;
    while (t < n) {
        // Four samples at once when their reads reach back before them and their taps and
        // writes sit in one stretch of each ring.
        // Or when all their taps predate the last clear (each reads 0).
        const std::size_t wp = ring_a_.write_position();
        const std::size_t filled = ring_a_.filled();
        // The newest tap of the fourth sample was written whole - 4 writes before the first, so
        // whole must be at least 4 or it would need a sample this block has yet to write.
        const bool quad = t + 4 <= n && whole >= 4 && wp + 4 <= length;
        // The loads cover seven slots from the oldest tap. They must lie wholly before the write
        // position or wholly in the wrapped part: with length 1000 and whole = 100, wp = 50 reads
        // slots 947 to 953, while wp = 98 would cross the end and goes sample by sample.
        const bool stored = quad && whole + 2 < filled && (wp >= whole + 3 || wp + 3 < whole);
        // Even the newest tap of the last lane is then older than anything written since the
        // clear. This covers the silence before the first echo without touching ring memory.
        const bool unwritten = quad && whole >= filled + 4;
        if (stored || unwritten) {
            F4 ya = lanes::zero();
            F4 yb = lanes::zero();
            // Lane j: sample t + j; y0 = s(whole - 1) down to y3 = s(whole + 2).
            if (stored) {
                // Slot of s(whole + 2) for the first sample. Each later sample sits one slot
                // further on, so a load at one offset gives the same tap for four samples.
                const std::size_t base = wp >= whole + 3 ? wp - whole - 3 : wp + length - whole - 3;
                const float* pa = ring_a_.data() + base;
                const float* pb = ring_b_.data() + base;
                ya = ((w0 * lanes::load(pa + 3) + w1 * lanes::load(pa + 2)) + w2 * lanes::load(pa + 1)) +
                     w3 * lanes::load(pa);
                yb = ((w0 * lanes::load(pb + 3) + w1 * lanes::load(pb + 2)) + w2 * lanes::load(pb + 1)) +
                     w3 * lanes::load(pb);
            } else {
                const F4 z = lanes::zero();
                // Zero taps go through the same sum as stored ones, so the sign of the zero
                // follows from the same arithmetic.
                ya = yb = ((w0 * z + w1 * z) + w2 * z) + w3 * z;
            }
            const F4 in_left = lanes::load(left + t);
            const F4 in_right = lanes::load(right + t);
            F4 w_l, w_r;
            loop(in_left, in_right, ya, yb, w_l, w_r);
            filter_into_rings(w_l, w_r, a_hcut, a_lcut, y1, y2, ring_a_, ring_b_);
            // The crossfade of process with a BBD gain and BBD output of 0, which leaves a finite
            // ya as it is.
            const F4 wet_l = ya + (lanes::zero() - ya) * lanes::zero();
            const F4 wet_r = yb + (lanes::zero() - yb) * lanes::zero();
            lanes::store(left + t, in_left + (wet_l - in_left) * mv);
            lanes::store(right + t, in_right + (wet_r - in_right) * mv);
            t += 4;
        } else {
            // One sample by the general read, which handles short delays, the ring's wrap and
            // partly filled rings. The next pass tests again whether four fit.
            const F4 ya = lanes::splat(ring_a_.read(delay));
            const F4 yb = lanes::splat(ring_b_.read(delay));
            const F4 in_left = lanes::splat(left[t]);
            const F4 in_right = lanes::splat(right[t]);
            F4 w_l, w_r;
            loop(in_left, in_right, ya, yb, w_l, w_r);
            const F4 w = lanes::set(lanes::lane0(w_l), lanes::lane0(w_r), 0.0f, 0.0f);
            y1 = lanes::flush_to_zero(y1 + a_hcut * (w - y1));
            y2 = lanes::flush_to_zero(y2 + a_lcut * (y1 - y2));
            const F4 u = lanes::flush_to_zero(y1 - y2);
            ring_a_.write(lanes::lane0(u));
            ring_b_.write(lanes::lane1(u));
            const F4 wet_l = ya + (lanes::zero() - ya) * lanes::zero();
            const F4 wet_r = yb + (lanes::zero() - yb) * lanes::zero();
            left[t] = lanes::lane0(in_left + (wet_l - in_left) * mv);
            right[t] = lanes::lane0(in_right + (wet_r - in_right) * mv);
            ++t;
        }
    }
    // The filter states return to the members, so whichever path runs next continues without a
    // jump.
    y1l_ = lanes::lane0(y1);
    y1r_ = lanes::lane1(y1);
    y2l_ = lanes::lane0(y2);
    y2r_ = lanes::lane1(y2);
}

// Writes one read position, feedback and mix per sample and returns how many it took. glided_ is
// left at the value of the last sample taken, so the next run continues from there.
std::size_t DelayEffect::glide_moving_run(const FxSettings* settings, std::size_t stride, std::size_t n, float* delay,
                                          float* fb, float* mix) noexcept {
    // The same steps as process, with the comparisons against the limits written out (none is
    // NaN).
    const float sr = sample_rate_;
    const std::uint8_t type = settings[0].delay_type;
    const float max_time = max_time_;
    const float step = glide_step_;
    float glided = glided_;
    for (std::size_t t = 0; t < n; ++t) {
        const FxSettings& s = settings[t * stride];
        // Sample 0 is exempt, as the caller has already set up its type and cuts. A run therefore
        // takes at least one sample when n is not 0, and process_block moves forward.
        if (t > 0 && (s.delay_type != type || loop_cuts_changed(s))) {
            n = t;
            break;
        }
        // With a time that is not finite the target stays at glided, so the move is 0.
        float target = glided;
        if (std::isfinite(s.delay_time)) {
            target = s.delay_time > 0.001f ? s.delay_time : 0.001f;
            target = target < max_time ? target : max_time;
        }
        float move = target - glided;
        move = move > -step ? move : -step;
        glided += move < step ? move : step;
        delay[t] = (glided + 0.0f) * sr - 1.0f;
        // Feedback and mix are copied unchecked; the code that uses them limits the feedback and
        // turns values that are not finite into 0.
        fb[t] = s.delay_fb;
        mix[t] = s.delay_mix;
    }
    glided_ = glided;
    return n;
}

// One sample of a moving run, for delays too short for four at once and for the samples left at
// the end. It works on the caller's y1 and y2, so both kinds of step share one filter history.
void DelayEffect::moving_sample(float& left, float& right, float delay, float fb, float mix, lanes::F4 a_hcut,
                                lanes::F4 a_lcut, lanes::F4& y1, lanes::F4& y2) noexcept {
    using lanes::F4;
    const float ya = ring_a_.read(delay);
    const float yb = ring_b_.read(delay);
    const float in_left = left;
    const float in_right = right;
    const float f = loop_feedback(fb);
    const float n_l = in_left + f * ya;
    const float n_r = in_right + f * yb;
    const float p_l = (in_left + in_right) * 0.5f + f * yb;
    const float p_r = f * ya;
    const F4 w = lanes::set(n_l + (p_l - n_l) * ping_pong_gain_, n_r + (p_r - n_r) * ping_pong_gain_, 0.0f, 0.0f);
    y1 = lanes::flush_to_zero(y1 + a_hcut * (w - y1));
    y2 = lanes::flush_to_zero(y2 + a_lcut * (y1 - y2));
    const F4 u = lanes::flush_to_zero(y1 - y2);
    ring_a_.write(lanes::lane0(u));
    ring_b_.write(lanes::lane1(u));
    const StereoSample out =
        mix_dry_wet_finite({in_left, in_right}, {ya + (0.0f - ya) * 0.0f, yb + (0.0f - yb) * 0.0f}, mix);
    left = out.left;
    right = out.right;
}

// Requires settled_for(settings[0]). Returns the number of samples done, which may be less than n,
// and process_block then chooses a path again for the next one.
std::size_t DelayEffect::process_moving(float* left, float* right, std::size_t n, const FxSettings* settings,
                                        std::size_t stride) noexcept {
    using lanes::F4;
    last_non_bbd_type_ = settings[0].delay_type;
    bbd_active_ = false;
    if (loop_cuts_changed(settings[0])) update_loop_cuts(settings[0]);

    // The glide first: the read position of every sample of the run, which ends before a
    // change of type or loop cuts, and the feedback and mix settings as they come.
    alignas(16) float delay[k_moving_run];
    alignas(16) float fb[k_moving_run];
    alignas(16) float mix[k_moving_run];
    // The glide does not depend on the audio, so its positions can be worked out ahead even though
    // the samples feed back into the rings.
    n = glide_moving_run(settings, stride, n < k_moving_run ? n : k_moving_run, delay, fb, mix);

    const std::size_t length = ring_a_.length();
    const F4 lowest = lanes::splat(1.0f);
    const F4 top = lanes::splat(static_cast<float>(length > 4 ? length - 3 : 1));
    const F4 pp = lanes::splat(ping_pong_gain_);
    const F4 half = lanes::splat(0.5f);
    const F4 a_hcut = lanes::splat(a_hcut_);
    const F4 a_lcut = lanes::splat(a_lcut_);
    F4 y1 = lanes::set(y1l_, y1r_, 0.0f, 0.0f);
    F4 y2 = lanes::set(y2l_, y2r_, 0.0f, 0.0f);

    std::size_t t = 0;
    while (t < n) {
        // Four samples at once when every tap they read was written before the first of them.
        // DelayLine::read's clamp, split and weights, lane by lane.
        std::int32_t whole[4] = {0, 0, 0, 0};
        F4 frac = lanes::zero();
        bool quad = t + 4 <= n;
        if (quad) {
            // The same limits as the ring's own read, 1 to length - 3, which also keep the
            // conversion to integers in range.
            const F4 d = lanes::min(lanes::max(lanes::load(delay + t), lowest), top);
            const lanes::I4 w = lanes::truncate(d);
            frac = d - lanes::to_float(w);
            lanes::store(whole, w);
            // Sample t + j has its newest tap whole[j] - 1 - j writes before sample t. This must
            // not be negative, both because the tap has to exist already and because the
            // subtractions below are unsigned.
            quad = (whole[0] >= 1) & (whole[1] >= 2) & (whole[2] >= 3) & (whole[3] >= 4);
        }
        if (quad) {
            const LagrangeWeights w = lagrange_weights(frac);

            // Lane j reads s(k)..s(k + 3) as sample t + j sees them, k = whole - 1: written k - j
            // writes before sample t.
            const std::size_t wp = ring_a_.write_position();
            const std::size_t filled = ring_a_.filled();
            F4 a3, a2, a1, a0, b3, b2, b1, b0;
            // The subtracted number grows by one per lane because nothing of this block is in the
            // rings yet. Delays of 10, 10.5, 11 and 11.5 have whole parts 10, 10, 11, 11 and so
            // start at s(9), s(8), s(8) and s(7).
            ring_taps(ring_a_, ring_b_, static_cast<std::size_t>(whole[0]) - 1, wp, filled, a3, b3);
            ring_taps(ring_a_, ring_b_, static_cast<std::size_t>(whole[1]) - 2, wp, filled, a2, b2);
            ring_taps(ring_a_, ring_b_, static_cast<std::size_t>(whole[2]) - 3, wp, filled, a1, b1);
            ring_taps(ring_a_, ring_b_, static_cast<std::size_t>(whole[3]) - 4, wp, filled, a0, b0);
            // Now a3 holds s(k + 3) of each sample, down to a0 holding s(k).
            lanes::transpose(a3, a2, a1, a0);
            lanes::transpose(b3, b2, b1, b0);
            const F4 ya = lagrange_apply(w, a0, a1, a2, a3);
            const F4 yb = lagrange_apply(w, b0, b1, b2, b3);

            const F4 in_left = lanes::load(left + t);
            const F4 in_right = lanes::load(right + t);
            // Each lane has its own feedback here, unlike the steady run, since the setting may
            // differ from sample to sample.
            const F4 fbv = loop_feedback(lanes::load(fb + t));
            const F4 n_l = in_left + fbv * ya;
            const F4 n_r = in_right + fbv * yb;
            const F4 p_l = (in_left + in_right) * half + fbv * yb;
            const F4 p_r = fbv * ya;
            const F4 w_l = n_l + (p_l - n_l) * pp;
            const F4 w_r = n_r + (p_r - n_r) * pp;
            filter_into_rings(w_l, w_r, a_hcut, a_lcut, y1, y2, ring_a_, ring_b_);
            const F4 wet_l = ya + (lanes::zero() - ya) * lanes::zero();
            const F4 wet_r = yb + (lanes::zero() - yb) * lanes::zero();
            const F4 mv = finite_mix(lanes::load(mix + t));
            lanes::store(left + t, in_left + (wet_l - in_left) * mv);
            lanes::store(right + t, in_right + (wet_r - in_right) * mv);
            t += 4;
        } else {
            // Advances by one sample and tries four again, so a delay that grows long enough
            // returns to the faster branch.
            moving_sample(left[t], right[t], delay[t], fb[t], mix[t], a_hcut, a_lcut, y1, y2);
            ++t;
        }
    }
    y1l_ = lanes::lane0(y1);
    y1r_ = lanes::lane1(y1);
    y2l_ = lanes::lane0(y2);
    y2r_ = lanes::lane1(y2);
    return n;
}

// True once process has run at full BBD gain and marked the rings idle, with the other fades
// finished. Each further sample would then use only the two lines.
bool DelayEffect::bbd_settled_for(const FxSettings& s) const noexcept {
    return !first_sample_ && s.delay_type == k_bbd && bbd_gain_ == 1.0f && !ring_active_ && bbd_active_ &&
           tape_gain_ == 0.0f && ping_pong_gain_ == (last_non_bbd_type_ == k_ping_pong ? 1.0f : 0.0f);
}

// Requires bbd_settled_for(settings[0]) and n of at least 1. Returns the number of samples done,
// capped at k_moving_run by the local arrays.
std::size_t DelayEffect::process_bbd_run(float* left, float* right, std::size_t n, const FxSettings* settings,
                                         std::size_t stride) noexcept {
    // process with every fade at rest: the glide and the settings first, up to a change of
    // type or loop cuts, then the lines over the run, then the mix.
    if (loop_cuts_changed(settings[0])) update_loop_cuts(settings[0]);
    n = n < k_moving_run ? n : k_moving_run;
    alignas(16) float time[k_moving_run] = {};
    alignas(16) float fb[k_moving_run] = {};
    alignas(16) float wet_l[k_moving_run];
    alignas(16) float wet_r[k_moving_run];
    for (std::size_t t = 0; t < n; ++t) {
        const FxSettings& s = settings[t * stride];
        if (t > 0 && (s.delay_type != k_bbd || loop_cuts_changed(s))) {
            n = t;
            break;
        }
        const float target = target_time(s);
        fb[t] = loop_feedback(s.delay_fb);
        glided_ += num::min_ignore_nan(num::max_ignore_nan(target - glided_, -glide_step_), glide_step_);
        time[t] = glided_;
        // The lines overwrite their input with the output, so they work on copies and the dry
        // signal stays in left and right for the mix.
        wet_l[t] = left[t];
        wet_r[t] = right[t];
    }
    // n may have been cut short above, so the lines run only over samples whose time, feedback and
    // input were filled in.
    BbdLine::process_pair_run(bbd1_, bbd2_, wet_l, wet_r, n, time, fb, a_hcut_, a_lcut_);
    const float ring_out = 0.0f;
    for (std::size_t t = 0; t < n; ++t) {
        // The crossfade of process with the idle rings giving 0. The gain is exactly 1 here, so
        // the lines' output passes through.
        const float w_l = ring_out + (wet_l[t] - ring_out) * bbd_gain_;
        const float w_r = ring_out + (wet_r[t] - ring_out) * bbd_gain_;
        const StereoSample out = mix_dry_wet_finite({left[t], right[t]}, {w_l, w_r}, settings[t * stride].delay_mix);
        left[t] = out.left;
        right[t] = out.right;
    }
    return n;
}

// Works in place. Sample i uses settings[i * stride], so a stride of 0 applies one set of settings
// to the whole block. Each branch takes at least one sample, which ends the loop.
void DelayEffect::process_block(float* left, float* right, std::size_t n, const FxSettings* settings,
                                std::size_t stride) noexcept {
    std::size_t i = 0;
    while (i < n) {
        const FxSettings& s = settings[i * stride];
        // Tested before settled_for because steady_for implies it, and the steady run is the
        // cheaper of the two.
        if (steady_for(s)) {
            std::size_t run = 1;
            // With a stride of 0 the settings cannot change, so the rest of the block is one run;
            // otherwise it reaches to the first sample whose delay settings differ.
            if (stride == 0)
                run = n - i;
            else
                while (i + run < n && same_delay_settings(settings[(i + run) * stride], s)) ++run;
            process_steady(left + i, right + i, run, s);
            i += run;
        } else if (settled_for(s)) {
            // Time, feedback or mix moving on a settled echo.
            i += process_moving(left + i, right + i, n - i, settings + i * stride, stride);
        } else if (bbd_settled_for(s)) {
            i += process_bbd_run(left + i, right + i, n - i, settings + i * stride, stride);
        } else {
            // Fades and the first sample after a reset go one at a time. The state is tested again
            // after each, so a faster run takes over as soon as the fades have ended.
            const StereoSample y = process({left[i], right[i]}, s);
            left[i] = y.left;
            right[i] = y.right;
            ++i;
        }
    }
}

}  // namespace karvel::effects
