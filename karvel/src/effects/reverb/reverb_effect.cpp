/*
 * Carries stereo samples through pre-delay, reverberators and width stage along two routes that
 * share their state. process_wet goes one sample at a time and handles the snap after a reset,
 * type changes and pre-delay fades. process_block asks runs_in_blocks before each run and takes
 * the lane route through process_run only while one type is alone at full gain; otherwise it steps
 * by single samples until that holds again. Both routes advance the same smoothed values and
 * update counter, so one can pick up where the other stopped.
 */
#include "karvel/src/effects/reverb/reverb_effect.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "karvel/src/effects/building_blocks/lanes.h"
#include "karvel/src/effects/building_blocks/sample_hygiene.h"
#include "karvel/src/effects/reverb/reverb_law.h"
#include "karvel/src/util/numeric.h"

namespace karvel::effects {

namespace {

constexpr float k_coeff_threshold = 0.0001f;  // smaller moves never trigger an update
// Compared with the sum of both channels' magnitudes, not with each channel alone.
constexpr float k_silence_level = 0.00001f;
constexpr std::uint32_t k_update_interval = 32;

// Moves `value` by `step` toward `target` without passing it.
inline float ramp_toward(float value, float target, float step) noexcept {
    // Landing exactly on the target matters: runs_in_blocks and the silence test compare gains
    // with 0 and 1 by equality.
    if (value < target) {
        const float v = value + step;
        return v < target ? v : target;
    }
    if (value > target) {
        const float v = value - step;
        return v > target ? v : target;
    }
    return value;
}

}  // namespace

void ReverbEffect::prepare(float rate, std::size_t) {
    sample_rate = rate;
    room.prepare(rate);
    hall.prepare(rate);
    plate.prepare(rate);
    // A quarter second plus 8 spare samples: 12000 + 8 at 48000 Hz. max_predelay stays 4 below the
    // ring length.
    const auto ring = num::saturating_cast<std::uint64_t>(std::trunc(0.25 * static_cast<double>(rate)));
    const std::size_t ring_length = static_cast<std::size_t>(ring) + 8;
    predelay_left.prepare(ring_length);
    predelay_right.prepare(ring_length);
    predelay_target = 0;
    old_tap = 0;
    new_tap = 0;
    last_size = 0.5f;
    last_damping = 0.5f;
    type_gain = {};
    silence_count = {};
    predelay_fade = 1.0f;
    smoothed_size = 0.5f;
    smoothed_damping = 0.5f;
    // One-pole factor 1 - exp(-1 / (0.05 * rate)), about 0.000417 at 48000 Hz. expm1 keeps the
    // precision that subtracting two nearly equal numbers would lose.
    smoothing = static_cast<float>(-std::expm1(-1.0 / (0.05 * static_cast<double>(rate))));
    update_count = 0;
    // The gain a fade moves per sample: 1/960 at 48000 Hz, so a full fade takes about 960 samples.
    type_step = 1.0f / (0.02f * rate);
    predelay_step = 1.0f / (0.02f * rate);
    // Counted in samples: 4800 at 48000 Hz.
    silence_limit = num::saturating_cast<std::uint32_t>(std::trunc(0.1 * static_cast<double>(rate)));
    active = {true, true, true};
    // The first sample replaces the gains, active flags and smoothed values set above with ones
    // taken from its own settings.
    first = true;
}

void ReverbEffect::reset() noexcept {
    room.reset();
    hall.reset();
    plate.reset();
    predelay_left.clear();
    predelay_right.clear();
    // Smoothed values, gains and taps are left as they are, because process_wet overwrites them on
    // the next sample while this is set. The pre-delay target survives the reset and becomes the
    // tap at once, without a fade.
    first = true;
}

// Only the target moves here; process_wet takes it up once no fade is running. At 48000 Hz, 0.01 s
// gives 480 samples.
void reverb_set_predelay(ReverbEffect& reverb, float seconds) noexcept {
    if (!std::isfinite(seconds)) return;
    const double clamped = num::clamp_ignore_nan(static_cast<double>(seconds), 0.0, 0.25);
    const auto samples = num::round_saturating<std::uint64_t>(clamped * reverb.sample_rate);
    const std::uint64_t limit = reverb.max_predelay();
    reverb.predelay_target = samples < limit ? samples : limit;
}

// Reads the smoothed members, so a caller that smooths in locals must store them first. It leaves
// last_size and last_damping alone; whoever answers a threshold check has to record them, or the
// same change would trigger again at the next check.
void reverb_update_coeffs(ReverbEffect& reverb, std::size_t type) noexcept {
    const double size = reverb.smoothed_size;
    const double sr = reverb.sample_rate;
    const float damping = damping_coefficient(reverb.smoothed_damping, sr);
    switch (type) {
        case k_reverb_room: reverb.room.update_coeffs(room_reverb_time(size), damping, sr); break;
        case k_reverb_hall: reverb.hall.update_coeffs(hall_reverb_time(size), damping, sr); break;
        default: reverb.plate.update_coeffs(plate_reverb_time(size), damping); break;
    }
}

void ReverbEffect::reset_type(std::size_t type) noexcept {
    switch (type) {
        case k_reverb_room: room.reset(); break;
        case k_reverb_hall: hall.reset(); break;
        default: plate.reset(); break;
    }
}

// The delay counts back from the newest sample, so after this sample's write a delay of 0 returns
// the sample itself. Delays beyond the ring are held at its oldest slot.
float ReverbEffect::read_predelay(const DelayLine& ring, std::uint64_t delay) const noexcept {
    const std::uint64_t top = ring.length() - 1;
    return ring.tap(static_cast<std::size_t>(delay < top ? delay : top));
}

void ReverbEffect::set_predelay(float seconds) noexcept { reverb_set_predelay(*this, seconds); }

StereoSample ReverbEffect::process(StereoSample in, const FxSettings& settings) noexcept {
    // The dry part is the input as received, unsanitised; a finite mix is used as given.
    const StereoSample wet =
        process_wet(in, settings.reverb_size, settings.reverb_damp, settings.reverb_width, settings.reverb_type);
    return mix_dry_wet_finite(in, wet, settings.reverb_mix);
}

namespace {

// The reverb's own fields of two records are the same, bit for bit.
bool same_reverb_bits(const FxSettings& a, const FxSettings& b) noexcept {
    // Comparing bits makes a NaN equal to itself, so a steady non-finite setting still counts as
    // unchanged. It also tells 0 from -0, which at worst ends a run early.
    auto same = [](float x, float y) { return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y); };
    return same(a.reverb_size, b.reverb_size) && same(a.reverb_damp, b.reverb_damp) &&
           same(a.reverb_width, b.reverb_width) && same(a.reverb_mix, b.reverb_mix) && a.reverb_type == b.reverb_type;
}

}  // namespace

// Each condition rules out work that process_run leaves undone: the snap, the gain ramps, the
// silence counting of other types and the pre-delay fade. The gains can be tested exactly because
// ramp_toward stops on its target.
bool ReverbEffect::runs_in_blocks(std::size_t selected) const noexcept {
    if (first) return false;
    if (selected == k_reverb_room && !room.ready_for_blocks()) return false;
    for (std::size_t t = 0; t < k_reverb_type_count; ++t) {
        if (active[t] != (t == selected)) return false;
        if (type_gain[t] != (t == selected ? 1.0f : 0.0f)) return false;
    }
    return predelay_fade >= 1.0f && new_tap == predelay_target;
}

bool ReverbEffect::standing_for(const FxSettings& s) const noexcept {
    const float size_target =
        std::isfinite(s.reverb_size) ? num::clamp_ignore_nan(s.reverb_size, 0.0f, 1.0f) : smoothed_size;
    const float damping_target =
        std::isfinite(s.reverb_damp) ? num::clamp_ignore_nan(s.reverb_damp, 0.0f, 1.0f) : smoothed_damping;
    // Tests whether a step is lost in float rounding, not whether the target is reached: close to
    // the target the increment becomes too small to change the value. A non-finite setting targets
    // the smoothed value itself, so its step is 0.
    if (smoothed_size + smoothing * (size_target - smoothed_size) != smoothed_size) return false;
    if (smoothed_damping + smoothing * (damping_target - smoothed_damping) != smoothed_damping) return false;
    // Smoothing may have stopped while the last coefficients are still off by more than the
    // threshold. The next periodic check would then update them, so such a run must not skip its
    // checks.
    return !(std::fabs(smoothed_size - last_size) > k_coeff_threshold ||
             std::fabs(smoothed_damping - last_damping) > k_coeff_threshold);
}

// A run's samples as it works through them: the inputs and the width stage's and mix's
// settings, padded to whole steps of four, what the pre-delay feeds the type and the type's wet
// output (the run's output once mixed).
struct ReverbRunBuffers {
    // The longest run. The four extra floats in the arrays below take the zeros that feed_predelay
    // puts after sample n, even when n is 64.
    static constexpr std::size_t most = 64;
    alignas(16) float fed[2][most];
    alignas(16) float wet[2][most + 4];
    alignas(16) float dry[2][most + 4];
    alignas(16) float width[most + 4];
    alignas(16) float gain[most + 4];
    alignas(16) float mix[most + 4];
};

namespace {

// The width stage on the wet output, then the mix with the dry input, into run.wet.
void reverb_widen_and_mix(ReverbRunBuffers& run, std::size_t n) noexcept {
    const lanes::F4 half = lanes::splat(0.5f);
    for (std::size_t t = 0; t < n; t += 4) {
        // Adding to zero repeats process_wet, whose sums start at 0, so a -0 from the type becomes
        // 0 here too.
        const lanes::F4 sum_left = lanes::zero() + lanes::load(run.wet[0] + t);
        const lanes::F4 sum_right = lanes::zero() + lanes::load(run.wet[1] + t);
        const lanes::F4 gv = lanes::load(run.gain + t);
        const lanes::F4 mv = lanes::load(run.mix + t);
        const lanes::F4 mid = half * (sum_left + sum_right);
        const lanes::F4 side = half * (sum_left - sum_right) * lanes::load(run.width + t);
        const lanes::F4 dry_left = lanes::load(run.dry[0] + t);
        const lanes::F4 dry_right = lanes::load(run.dry[1] + t);
        // Both channels were loaded before either store, so the wet buffers can be overwritten in
        // place. The mix is dry + (wet - dry) * mix: 0 gives the dry sample.
        lanes::store(run.wet[0] + t, dry_left + ((mid + side) * gv - dry_left) * mv);
        lanes::store(run.wet[1] + t, dry_right + ((mid - side) * gv - dry_right) * mv);
    }
}

}  // namespace

// Runs before the width, gain and mix are filled in, since it zeroes the four floats after n in
// those arrays. It also saves the dry input before process_run writes the output over it.
void ReverbEffect::feed_predelay(const float* left, const float* right, std::size_t n, ReverbRunBuffers& run) noexcept {
    std::copy_n(left, n, run.dry[0]);
    std::copy_n(right, n, run.dry[1]);
    for (float* padded : {run.dry[0], run.dry[1], run.width, run.gain, run.mix}) std::fill_n(padded + n, 4, 0.0f);
    alignas(16) float written[2][ReverbRunBuffers::most + 4];
    // A non-finite input is 0; what goes into the rings is flushed (both in one step).
    for (std::size_t t = 0; t < n; t += 4) {
        lanes::store(written[0] + t, lanes::flush_to_zero(lanes::load(run.dry[0] + t)));
        lanes::store(written[1] + t, lanes::flush_to_zero(lanes::load(run.dry[1] + t)));
    }
    // Pre-delay at the new tap: sample t reads what was written tap samples before it, from
    // this block or, further back, from the ring as it stood.
    const std::uint64_t top = predelay_left.length() - 1;
    // With a tap of 3, sample 5 takes written[2] from this run, while sample 1 takes tap(1), the
    // second newest sample in the ring. A tap of 0 passes each sample straight through.
    const std::uint64_t tap = new_tap < top ? new_tap : top;
    DelayLine* const rings[2] = {&predelay_left, &predelay_right};
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t t = 0; t < n; ++t)
            run.fed[c][t] = tap <= t ? written[c][t - static_cast<std::size_t>(tap)]
                                     : rings[c]->tap(static_cast<std::size_t>(tap) - t - 1);
        // The ring is written only after the reads, because the taps above count back from its
        // state before the run.
        rings[c]->write_block(written[c], n);
    }
}

void ReverbEffect::process_type(std::size_t selected, ReverbRunBuffers& run, std::size_t from, std::size_t to) noexcept {
    // An update can fall on the first sample of a piece, leaving nothing to run under the old
    // coefficients.
    if (from == to) return;
    float* const fed_left = run.fed[0] + from;
    float* const fed_right = run.fed[1] + from;
    float* const wet_left = run.wet[0] + from;
    float* const wet_right = run.wet[1] + from;
    switch (selected) {
        case k_reverb_room: room.process_block(fed_left, fed_right, wet_left, wet_right, to - from); break;
        case k_reverb_hall: hall.process_block(fed_left, fed_right, wet_left, wet_right, to - from); break;
        default: plate.process_block(fed_left, fed_right, wet_left, wet_right, to - from); break;
    }
}

void ReverbEffect::hold_settings(const FxSettings& s, std::size_t n, ReverbRunBuffers& run) noexcept {
    // Advances the counter as n single steps would: from 30, five samples pass through 31, 0, 1, 2
    // and end at 3, which is 35 modulo 32. The checks skipped on the way would find no change.
    update_count = static_cast<std::uint32_t>((update_count + n) % k_update_interval);
    const float w = std::isfinite(s.reverb_width) ? num::clamp_ignore_nan(s.reverb_width, 0.0f, 1.0f) : 1.0f;
    const lanes::F4 wv = lanes::splat(w);
    // Narrowing the image is made up for with level: the gain is 1 at full width and 1.2 at width
    // 0. A non-finite width counts as 1, a non-finite mix as 0.
    const lanes::F4 gv = lanes::splat(1.0f + 0.2f * (1.0f - w));
    const lanes::F4 mv = lanes::splat(std::isfinite(s.reverb_mix) ? s.reverb_mix : 0.0f);
    for (std::size_t t = 0; t < n; t += 4) {
        lanes::store(run.width + t, wv);
        lanes::store(run.gain + t, gv);
        lanes::store(run.mix + t, mv);
    }
}

std::size_t ReverbEffect::follow_settings(const FxSettings* settings, std::size_t stride, std::size_t n,
                                          std::size_t selected, ReverbRunBuffers& run) noexcept {
    // The targets and the width stage's settings are worked out again only where a record's
    // field differs from the last one's, bit for bit.
    auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    const FxSettings& first_record = settings[0];
    // The inverted bits differ from the first record's in any case, so sample 0 works out every
    // target and setting and the initial values below are never used as settings.
    std::uint32_t size_bits = ~bits(first_record.reverb_size);
    std::uint32_t damping_bits = ~bits(first_record.reverb_damp);
    std::uint32_t width_bits = ~bits(first_record.reverb_width);
    std::uint32_t mix_bits = ~bits(first_record.reverb_mix);
    bool size_held = false;  // a non-finite setting holds the smoothed value
    bool damping_held = false;
    float size_goal = 0.0f;
    float damping_goal = 0.0f;
    float w = 1.0f;
    float g = 1.0f;
    float m = 0.0f;
    float size = smoothed_size;
    float damping = smoothed_damping;
    std::uint32_t count = update_count;
    std::size_t from = 0;
    for (std::size_t t = 0; t < n; ++t) {
        const FxSettings& s = settings[t * stride];
        if (bits(s.reverb_size) != size_bits) {
            size_bits = bits(s.reverb_size);
            size_held = !std::isfinite(s.reverb_size);
            size_goal = size_held ? 0.0f : num::clamp_ignore_nan(s.reverb_size, 0.0f, 1.0f);
        }
        if (bits(s.reverb_damp) != damping_bits) {
            damping_bits = bits(s.reverb_damp);
            damping_held = !std::isfinite(s.reverb_damp);
            damping_goal = damping_held ? 0.0f : num::clamp_ignore_nan(s.reverb_damp, 0.0f, 1.0f);
        }
        if (bits(s.reverb_width) != width_bits || bits(s.reverb_mix) != mix_bits) {
            width_bits = bits(s.reverb_width);
            mix_bits = bits(s.reverb_mix);
            w = std::isfinite(s.reverb_width) ? num::clamp_ignore_nan(s.reverb_width, 0.0f, 1.0f) : 1.0f;
            g = 1.0f + 0.2f * (1.0f - w);
            m = std::isfinite(s.reverb_mix) ? s.reverb_mix : 0.0f;
        }
        // Same order as in process_wet: smooth, then check, then run the sample. A held setting
        // aims at its own current value, so it does not move.
        size += smoothing * ((size_held ? size : size_goal) - size);
        damping += smoothing * ((damping_held ? damping : damping_goal) - damping);
        if (++count >= k_update_interval) {
            count = 0;
            if (std::fabs(size - last_size) > k_coeff_threshold || std::fabs(damping - last_damping) > k_coeff_threshold) {
                // The samples before t must run with the old coefficients before these are
                // replaced. Starting from a counter of 20, the check falls on sample 11: samples 0
                // to 10 finish first, and 11 is the first under the new ones.
                process_type(selected, run, from, t);
                from = t;
                // The coefficient update reads the members, not these locals.
                smoothed_size = size;
                smoothed_damping = damping;
                last_size = size;
                last_damping = damping;
                // The other types are inactive in a block run; process_wet computes their
                // coefficients afresh when it switches one on.
                reverb_update_coeffs(*this, selected);
            }
        }
        run.width[t] = w;
        run.gain[t] = g;
        run.mix[t] = m;
    }
    smoothed_size = size;
    smoothed_damping = damping;
    update_count = count;
    // Samples from here to the end have not been through the type yet; process_run runs them with
    // the coefficients now in place.
    return from;
}

void ReverbEffect::process_run(float* left, float* right, std::size_t n, const FxSettings* settings, std::size_t stride,
                               std::size_t selected, bool standing) noexcept {
    ReverbRunBuffers run;
    feed_predelay(left, right, n, run);
    // The selected type alone, at full feed (a gain of exactly 1), in pieces that share their
    // coefficients: the smoothing and the update check run sample by sample as in process_wet.
    // Standing, nothing moves and no check finds an update to make.
    std::size_t from = 0;
    if (standing)
        hold_settings(settings[0], n, run);
    else
        from = follow_settings(settings, stride, n, selected, run);
    process_type(selected, run, from, n);
    // As in process_wet, the selected type never gathers silence. Its gain and active flag need no
    // step, as they already stand at their targets.
    silence_count[selected] = 0;
    reverb_widen_and_mix(run, n);
    std::copy_n(run.wet[0], n, left);
    std::copy_n(run.wet[1], n, right);
}

void ReverbEffect::process_block(float* left, float* right, std::size_t n, const FxSettings* settings,
                                 std::size_t stride) noexcept {
    std::size_t i = 0;
    while (i < n) {
        const FxSettings& s = settings[i * stride];
        const std::size_t selected = reverb_type_index(s.reverb_type);
        if (runs_in_blocks(selected)) {
            // The Room's runs are also held to its shortest line, so that no read needs a sample
            // written within the same run.
            const std::size_t most = selected == k_reverb_room && room.shortest < 64 ? room.shortest : 64;
            const std::size_t limit = n - i < most ? n - i : most;
            // A run whose reverb settings stand still, when it is not cut short; else a run of the
            // type with the settings worked out sample by sample.
            const bool standing = standing_for(s);
            std::size_t same = 1;
            if (stride == 0)
                same = limit;
            else if (standing)
                while (same < limit && same_reverb_bits(settings[(i + same) * stride], s)) ++same;
            std::size_t run = same;
            // A standing run that a changed record cuts below 16 samples is stretched over later
            // records of the same type and handled sample by sample instead. With a limit of 64, 5
            // equal records become one longer following run, while 20 stay a standing run and the
            // rest waits for the next pass.
            if (!standing || (same < limit && same < 16)) {
                if (stride == 0)
                    run = limit;
                else
                    while (run < limit && reverb_type_index(settings[(i + run) * stride].reverb_type) == selected) ++run;
            }
            // If the type changes right where the equal records end, the stretch adds nothing and
            // the short run still counts as standing.
            const bool still = standing && run == same;
            process_run(left + i, right + i, run, still ? &s : settings + i * stride, still ? 0 : stride, selected, still);
            i += run;
        } else {
            // The block conditions are tested again after every such sample, so the faster route
            // resumes as soon as a fade or tail has ended.
            const StereoSample y = process({left[i], right[i]}, s);
            left[i] = y.left;
            right[i] = y.right;
            ++i;
        }
    }
}

StereoSample ReverbEffect::process_wet(StereoSample in, float size, float damping, float width, std::uint8_t type) noexcept {
    const float in_left = std::isfinite(in.left) ? in.left : 0.0f;
    const float in_right = std::isfinite(in.right) ? in.right : 0.0f;

    const float size_target = std::isfinite(size) ? num::clamp_ignore_nan(size, 0.0f, 1.0f) : smoothed_size;
    const float damping_target = std::isfinite(damping) ? num::clamp_ignore_nan(damping, 0.0f, 1.0f) : smoothed_damping;
    const float w = std::isfinite(width) ? num::clamp_ignore_nan(width, 0.0f, 1.0f) : 1.0f;
    const std::size_t selected = reverb_type_index(type);

    // Everything starts at its destination: the selected type at full gain, the others off, the
    // pre-delay at its target. All three types get coefficients, whether active or not.
    if (first) {
        first = false;
        smoothed_size = size_target;
        smoothed_damping = damping_target;
        type_gain = {};
        type_gain[selected] = 1.0f;
        active = {};
        active[selected] = true;
        silence_count = {};
        predelay_fade = 1.0f;
        old_tap = predelay_target;
        new_tap = predelay_target;
        for (std::size_t t = 0; t < k_reverb_type_count; ++t) reverb_update_coeffs(*this, t);
        last_size = smoothed_size;
        last_damping = smoothed_damping;
        update_count = 0;
    } else {
        smoothed_size += smoothing * (size_target - smoothed_size);
        smoothed_damping += smoothing * (damping_target - smoothed_damping);
    }

    for (std::size_t t = 0; t < k_reverb_type_count; ++t)
        type_gain[t] = ramp_toward(type_gain[t], t == selected ? 1.0f : 0.0f, type_step);

    // Clears what the type held when it was switched off. Its coefficients are recomputed because
    // the periodic update below skips inactive types. A type chosen again while still ringing is
    // active and keeps its tail.
    if (!active[selected]) {
        reset_type(selected);
        active[selected] = true;
        silence_count[selected] = 0;
        reverb_update_coeffs(*this, selected);
    }

    if (++update_count >= k_update_interval) {
        update_count = 0;
        // The distance is measured from the last update, not from the last check, so a slow drift
        // adds up until it passes the threshold.
        if (std::fabs(smoothed_size - last_size) > k_coeff_threshold ||
            std::fabs(smoothed_damping - last_damping) > k_coeff_threshold) {
            last_size = smoothed_size;
            last_damping = smoothed_damping;
            for (std::size_t t = 0; t < k_reverb_type_count; ++t)
                if (active[t]) reverb_update_coeffs(*this, t);
        }
    }

    // Pre-delay: a changed target cross-fades from the old tap to the new one over 20 ms.
    predelay_left.write(flush_to_zero(in_left));
    predelay_right.write(flush_to_zero(in_right));
    // A target that changes during a fade waits until the fade has finished, so at most two taps
    // are ever blended. While it waits, runs_in_blocks keeps refusing.
    if (predelay_fade >= 1.0f && new_tap != predelay_target) {
        old_tap = new_tap;
        new_tap = predelay_target;
        predelay_fade = 0.0f;
    }
    float fed_left;
    float fed_right;
    if (predelay_fade < 1.0f) {
        // Stepped before use, so the first faded sample already contains a little of the new tap
        // and the last one is the new tap alone.
        const float next = predelay_fade + predelay_step;
        predelay_fade = next < 1.0f ? next : 1.0f;
        const float keep = 1.0f - predelay_fade;
        fed_left = read_predelay(predelay_left, old_tap) * keep + read_predelay(predelay_left, new_tap) * predelay_fade;
        fed_right = read_predelay(predelay_right, old_tap) * keep + read_predelay(predelay_right, new_tap) * predelay_fade;
    } else {
        fed_left = read_predelay(predelay_left, new_tap);
        fed_right = read_predelay(predelay_right, new_tap);
    }

    // The cross-fade acts on the feed: a type fading out keeps ringing at full level.
    float sum_left = 0.0f;
    float sum_right = 0.0f;
    for (std::size_t t = 0; t < k_reverb_type_count; ++t) {
        // An inactive type is not run at all, so its state stands still until it is chosen again.
        if (!active[t]) continue;
        const float g = type_gain[t];
        StereoSample out;
        switch (t) {
            case k_reverb_room: out = room.process(fed_left * g, fed_right * g); break;
            case k_reverb_hall: out = hall.process(fed_left * g, fed_right * g); break;
            default: out = plate.process(fed_left * g, fed_right * g); break;
        }
        sum_left += out.left;
        sum_right += out.right;
        if (t == selected) {  // NOLINT(bugprone-branch-clone): the selected type never counts as silent
            silence_count[t] = 0;
        } else if (g == 0.0f && std::fabs(out.left) + std::fabs(out.right) < k_silence_level) {
            // Only consecutive quiet samples count, and only once the feed is fully closed; a
            // louder sample starts the count again. This keeps a tail with a short gap from being
            // cut off.
            if (++silence_count[t] >= silence_limit) active[t] = false;
        } else {
            silence_count[t] = 0;
        }
    }

    // Width scales only the difference between the channels. Sums of 0.8 and 0.4 at width 0.5 give
    // mid 0.6, side 0.1 and gain 1.1, hence 0.77 and 0.55; at width 0 both sides are equal.
    const float mid = 0.5f * (sum_left + sum_right);
    const float side = 0.5f * (sum_left - sum_right) * w;
    const float gain = 1.0f + 0.2f * (1.0f - w);
    return {(mid + side) * gain, (mid - side) * gain};
}

}  // namespace karvel::effects
