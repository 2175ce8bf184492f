/*
 * Runs one modulated delay per channel with its own feedback loop. For each sample the LFO phase
 * moves on, both rings are read, the delayed signal is optionally damped and written back with the
 * input, and the undamped reads go to the mix. process takes one sample; process_block cuts a
 * block into runs of equal settings and works out each run's derived values once. Both share the
 * rings, LFO phase, damping states and coefficient cache, so calls to them can alternate. prepare
 * has to come first, since it sizes the rings.
 */
#include "karvel/src/effects/flanger/flanger.h"

#include <cmath>

#include "karvel/src/effects/building_blocks/one_pole.h"
#include "karvel/src/effects/building_blocks/sample_hygiene.h"
#include "karvel/src/effects/chorus/chorus_lfo.h"
#include "karvel/src/effects/flanger/delay_pair_read.h"
#include "karvel/src/util/numeric.h"

namespace karvel::effects {

namespace {

// Every field the flanger reads (a NaN is never the same, so its samples go one by one).
bool same_flanger_settings(const FxSettings& a, const FxSettings& b) noexcept {
    // A new setting read by process must be compared here too, or process_block would hold the
    // first record's value for a whole run.
    return a.flanger_rate == b.flanger_rate && a.flanger_depth == b.flanger_depth && a.flanger_delay == b.flanger_delay &&
           a.flanger_fb == b.flanger_fb && a.flanger_mix == b.flanger_mix && a.flanger_phase == b.flanger_phase &&
           a.flanger_damp == b.flanger_damp && a.flanger_triangle == b.flanger_triangle;
}

}  // namespace

void FlangerEffect::prepare(float sample_rate, std::size_t /*max_block*/) {
    sample_rate_ = sample_rate;
    // At 48000 Hz this asks for 1440 + 4 = 1444 samples; delay_pair_read then caps its delay at
    // length - 3 so that its oldest tap stays inside the ring.
    const auto ring = static_cast<std::size_t>(std::trunc(0.03 * double(sample_rate))) + 4;
    left_ring_.prepare(ring);
    right_ring_.prepare(ring);
    damp_coeff_ = 1.0f;
    reset();
}

void FlangerEffect::reset() noexcept {
    left_ring_.clear();
    right_ring_.clear();
    lfo_phase_ = 0.0;
    damp_l_ = damp_r_ = 0.0f;
    damp_cached_hz_ = 20000.0f;
    // A cached rate of 0 matches no positive sample rate, so the next damped sample works out the
    // coefficient afresh.
    damp_cached_rate_ = 0.0f;
}

StereoSample FlangerEffect::process(StereoSample in, const FxSettings& s) noexcept {
    const float sr = sample_rate_;

    const double inc = double(s.flanger_rate) / double(sr);
    // A rate that is not finite leaves the phase where it is; added in, it would stay in the
    // accumulated phase for good.
    if (std::isfinite(inc)) {
        const double p = lfo_phase_ + inc;
        lfo_phase_ = fx_lfo_wrap(p);
    }
    const float p = float(lfo_phase_);
    // Degrees become a fraction of a cycle: 180 gives 0.5.
    const float offset = s.flanger_phase / 360.0f;
    const bool triangle = s.flanger_triangle == 1;
    float lfo_l;
    float lfo_r;
    fx_lfo_value_pair(p, offset, triangle, lfo_l, lfo_r);

    // Read before write: a read at d returns the input of d + 1 samples ago.
    const float depth_s = sr * s.flanger_depth / 1000.0f;
    // At 48000 Hz a depth of 2 ms is 96 samples and a delay of 3 ms is 144, so an LFO value of -1
    // reads at 48 and +1 at 240.
    const float centre = sr * s.flanger_delay / 1000.0f;
    // The lower bound is 1 because the interpolator also takes the sample one newer than the whole
    // delay; at 1 that is the last one written.
    const float y_l = left_ring_.read(num::max_ignore_nan(lfo_l * depth_s + centre, 1.0f));
    const float y_r = right_ring_.read(num::max_ignore_nan(lfo_r * depth_s + centre, 1.0f));

    // Damping acts on the feedback path only.
    float src_l = y_l;
    float src_r = y_r;
    // NaN fails this test and counts as off. The damping states keep their last values while it is
    // off.
    if (s.flanger_damp < 20000.0f) {
        if (!(s.flanger_damp == damp_cached_hz_) || !(sr == damp_cached_rate_)) {
            damp_cached_hz_ = s.flanger_damp;
            damp_cached_rate_ = sr;
            damp_coeff_ = one_pole_coeff(s.flanger_damp, sr);
        }
        // Each step covers the share damp_coeff_ of the remaining distance: with 0.25 and a steady
        // input of 1, a state of 0 goes to 0.25 and then 0.4375.
        damp_l_ = flush_to_zero(damp_l_ + (y_l - damp_l_) * damp_coeff_);
        damp_r_ = flush_to_zero(damp_r_ + (y_r - damp_r_) * damp_coeff_);
        src_l = damp_l_;
        src_r = damp_r_;
    }

    const float fb = s.flanger_fb;
    // Caps what enters the ring, so a sum of 40 is stored as 32 and a high feedback setting cannot
    // build up without end.
    const auto bounded = [](float x) {
        return num::min_ignore_nan(num::max_ignore_nan(flush_to_zero(x), -k_ring_limit), k_ring_limit);
    };
    left_ring_.write(bounded(in.left + fb * src_l));
    right_ring_.write(bounded(in.right + fb * src_r));

    return mix_dry_wet_finite(in, {y_l, y_r}, s.flanger_mix);
}

// With stride 0, settings must point to one valid record even when n is 0, as its fields are read
// ahead of the sample loop.
void FlangerEffect::process_block(float* left, float* right, std::size_t n, const FxSettings* settings,
                                  std::size_t stride) noexcept {
    if (stride != 0) {
        // Records that move elsewhere leave the flanger's own settings alone: the runs that
        // share them go through in one go.
        for (std::size_t i = 0; i < n;) {
            const FxSettings& s = settings[i * stride];
            std::size_t run = 1;
            while (i + run < n && same_flanger_settings(settings[(i + run) * stride], s)) ++run;
            // Stride 0 sends the call to the single-record path below, so the recursion is one
            // level deep. A run is at least 1 long, so records holding NaN still move i forward.
            process_block(left + i, right + i, run, &s, 0);
            i += run;
        }
        return;
    }
    // What process works out of the record on every sample, once.
    const FxSettings& s = settings[0];
    const float sr = sample_rate_;
    const double inc = double(s.flanger_rate) / double(sr);
    const bool moving = std::isfinite(inc);
    const float offset = s.flanger_phase / 360.0f;
    const bool triangle = s.flanger_triangle == 1;
    const float depth_s = sr * s.flanger_depth / 1000.0f;
    const float centre = sr * s.flanger_delay / 1000.0f;
    const bool damped = s.flanger_damp < 20000.0f;
    // Uses the same cache as process, so a coefficient worked out by either one serves the other.
    if (damped && (!(s.flanger_damp == damp_cached_hz_) || !(sr == damp_cached_rate_))) {
        damp_cached_hz_ = s.flanger_damp;
        damp_cached_rate_ = sr;
        damp_coeff_ = one_pole_coeff(s.flanger_damp, sr);
    }
    const float coeff = damp_coeff_;
    const float fb = s.flanger_fb;
    const float mix = std::isfinite(s.flanger_mix) ? s.flanger_mix : 0.0f;
    // The phase and damping states live in locals during the loop and are stored back after it;
    // the rings are updated directly.
    double phase = lfo_phase_;
    float damp_l = damp_l_;
    float damp_r = damp_r_;
    for (std::size_t i = 0; i < n; ++i) {
        if (moving) {
            const double q = phase + inc;
            phase = fx_lfo_wrap(q);
        }
        const float p = float(phase);
        float lfo_l;
        float lfo_r;
        fx_lfo_value_pair(p, offset, triangle, lfo_l, lfo_r);
        // Both rings are read at the same write position, before either write below moves one of
        // them.
        const lanes::F4 y = delay_pair_read(left_ring_, right_ring_, num::max_ignore_nan(lfo_l * depth_s + centre, 1.0f),
                                            num::max_ignore_nan(lfo_r * depth_s + centre, 1.0f));
        const float y_l = lanes::lane0(y);
        const float y_r = lanes::lane1(y);
        float src_l = y_l;
        float src_r = y_r;
        if (damped) {
            damp_l = flush_to_zero(damp_l + (y_l - damp_l) * coeff);
            damp_r = flush_to_zero(damp_r + (y_r - damp_r) * coeff);
            src_l = damp_l;
            src_r = damp_r;
        }
        const float x_l = left[i];
        const float x_r = right[i];
        left_ring_.write(
            num::min_ignore_nan(num::max_ignore_nan(flush_to_zero(x_l + fb * src_l), -k_ring_limit), k_ring_limit));
        right_ring_.write(
            num::min_ignore_nan(num::max_ignore_nan(flush_to_zero(x_r + fb * src_r), -k_ring_limit), k_ring_limit));
        left[i] = mix_dry_wet(x_l, y_l, mix);
        right[i] = mix_dry_wet(x_r, y_r, mix);
    }
    lfo_phase_ = phase;
    damp_l_ = damp_l;
    damp_r_ = damp_r;
}

}  // namespace karvel::effects
