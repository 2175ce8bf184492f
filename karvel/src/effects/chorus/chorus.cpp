#include "karvel/src/effects/chorus/chorus.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "karvel/src/effects/building_blocks/one_pole.h"
#include "karvel/src/effects/building_blocks/sample_hygiene.h"
#include "karvel/src/effects/chorus/chorus_lfo.h"
#include "karvel/src/effects/chorus/delay_chunk_read.h"
#include "karvel/src/util/numeric.h"

namespace karvel::effects {

namespace {

// Every field the chorus reads (a NaN is never the same, so its samples go one by one).
bool same_chorus_settings(const FxSettings& a, const FxSettings& b) noexcept {
    return a.chorus_rate == b.chorus_rate && a.chorus_depth == b.chorus_depth && a.chorus_delay == b.chorus_delay &&
           a.chorus_mix == b.chorus_mix && a.chorus_spread == b.chorus_spread && a.chorus_phase == b.chorus_phase &&
           a.chorus_tone == b.chorus_tone && a.chorus_drift == b.chorus_drift &&
           a.chorus_voice_count == b.chorus_voice_count && a.chorus_triangle == b.chorus_triangle;
}

}  // namespace

void ChorusEffect::prepare(float sample_rate, std::size_t /*max_block*/) {
    sample_rate_ = sample_rate;
    const double sr = sample_rate;
    const auto ring = static_cast<std::size_t>(std::trunc(0.045 * sr)) + 4;
    left_ring_.prepare(ring);
    right_ring_.prepare(ring);
    hold_length_ = std::max<std::uint32_t>(static_cast<std::uint32_t>(std::trunc(0.5 * sr)), 1u);
    drift_coeff_ = float(1.0 - std::exp(-2.0 / (0.3 * sr)));
    step10_ = float(1.0 / std::max(0.01 * sr, 1.0));
    step20_ = float(1.0 / std::max(0.02 * sr, 1.0));
    tone_coeff_ = 1.0f;
    previous_count_ = 0;
    reset();
}

void ChorusEffect::reset() noexcept {
    left_ring_.clear();
    right_ring_.clear();
    lfo_phase_ = 0.0;
    tone_l_ = tone_r_ = 0.0f;
    drift1_ = Drift{k_seed1};
    drift2_ = Drift{k_seed2};
    tone_cached_hz_ = 20000.0f;
    tone_cached_rate_ = 0.0f;
    tone_active_ = false;
    current_count_ = 0;
    gain_cached_count_ = 0;
    gain_cached_spread_ = -1.0f;
    xfade_ = 1.0f;
    shape_ = 0.0f;
    input_ramp_ = 0.0f;
}

float ChorusEffect::advance_drift(Drift& d) noexcept {
    if (++d.counter >= hold_length_) {
        d.counter = 0;
        std::uint32_t x = d.state;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        d.state = x;
        d.target = float(static_cast<std::int32_t>(x)) * 0x1p-31f;
    }
    d.stage1 += (d.target - d.stage1) * drift_coeff_;
    d.stage2 += (d.stage1 - d.stage2) * drift_coeff_;
    return d.stage2;
}

// LFO value of voices 0..count-1: phase p_i = i * step + p0 in turns. The sines of the
// evenly spaced phases come from one rotation instead of one sin call per voice.
void ChorusEffect::voice_lfos(VoiceContext& ctx, int count, float p0, float phase_step) noexcept {
    constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;
    float sines[k_chorus_max_voices] = {};
    if (shape_ < 1.0f) {
        float s0;
        float c0;
        fx_lfo_sine_cosine(p0, s0, c0);
        if (!(phase_step == spacing_cached_)) {
            spacing_cached_ = phase_step;
            spacing_sin_ = std::sin(two_pi * phase_step);
            spacing_cos_ = std::cos(two_pi * phase_step);
        }
        const float sd = spacing_sin_, cd = spacing_cos_;
        float s = s0, c = c0;
        for (int i = 0; i < count; ++i) {
            sines[i] = s;
            const float next_s = s * cd + c * sd;
            c = c * cd - s * sd;
            s = next_s;
        }
    }
    for (int i = 0; i < count; ++i) {
        if (shape_ <= 0.0f) {
            ctx.lfo[i] = sines[i];
            continue;
        }
        const float tri = fx_lfo_triangle(float(i) * phase_step + p0);
        ctx.lfo[i] = shape_ >= 1.0f ? tri : (1.0f - shape_) * sines[i] + shape_ * tri;
    }
}

void ChorusEffect::chunk_lfos(lanes::F4* lfo, int count, const float* p0, int samples, float phase_step) noexcept {
    constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;
    lanes::F4 sines[k_chorus_max_voices] = {lanes::zero(), lanes::zero(), lanes::zero(), lanes::zero()};
    if (shape_ < 1.0f) {
        alignas(16) float s0[4];
        alignas(16) float c0[4];
        fx_lfo_sine_cosine4(p0, s0, c0);
        if (!(phase_step == spacing_cached_)) {
            spacing_cached_ = phase_step;
            spacing_sin_ = std::sin(two_pi * phase_step);
            spacing_cos_ = std::cos(two_pi * phase_step);
        }
        const lanes::F4 sd = lanes::splat(spacing_sin_);
        const lanes::F4 cd = lanes::splat(spacing_cos_);
        lanes::F4 s = lanes::load(s0);
        lanes::F4 c = lanes::load(c0);
        for (int v = 0; v < count; ++v) {
            sines[v] = s;
            const lanes::F4 next_s = s * cd + c * sd;
            c = c * cd - s * sd;
            s = next_s;
        }
    }
    if (shape_ <= 0.0f) {
        for (int v = 0; v < count; ++v) lfo[v] = sines[v];
        return;
    }
    for (int v = 0; v < count; ++v) {
        alignas(16) float sine[4];
        alignas(16) float out[4] = {};
        lanes::store(sine, sines[v]);
        for (int k = 0; k < samples; ++k) {
            const float tri = fx_lfo_triangle(float(v) * phase_step + p0[k]);
            out[k] = shape_ >= 1.0f ? tri : (1.0f - shape_) * sine[k] + shape_ * tri;
        }
        lfo[v] = lanes::load(out);
    }
}

StereoSample ChorusEffect::voices(std::uint8_t count, const ChorusVoiceGains& gains,
                                  const VoiceContext& ctx) const noexcept {
    if (count <= 1) {
        const float v = ctx.lfo[0] * ctx.depth;
        return {left_ring_.read((ctx.centre + ctx.offset[0]) + v), right_ring_.read((ctx.centre + ctx.offset[1]) + v)};
    }
    StereoSample sum{};
    for (int i = 0; i < count; ++i) {
        const int side = i & 1;
        const DelayLine& ring = side ? right_ring_ : left_ring_;
        const float y = ring.read((ctx.centre + ctx.offset[side]) + ctx.lfo[i] * ctx.depth);
        sum.left += y * gains[i].left;
        sum.right += y * gains[i].right;
    }
    return sum;
}

StereoSample ChorusEffect::tone(StereoSample wet) noexcept {
    // The low-pass starts from the first wet sample it sees, not from silence.
    if (!tone_active_) {
        tone_active_ = true;
        tone_l_ = flush_to_zero(wet.left);
        tone_r_ = flush_to_zero(wet.right);
    }
    tone_l_ = flush_to_zero(tone_l_ + (wet.left - tone_l_) * tone_coeff_);
    tone_r_ = flush_to_zero(tone_r_ + (wet.right - tone_r_) * tone_coeff_);
    return {tone_l_, tone_r_};
}

StereoSample ChorusEffect::process(StereoSample in, const FxSettings& s) noexcept {
    const float sr = sample_rate_;

    // Input ramp, then write: delay 0 reads the current input.
    if (input_ramp_ < 1.0f)
        input_ramp_ = num::min_ignore_nan(input_ramp_ + step10_, 1.0f);
    else if (input_ramp_ > 1.0f)
        input_ramp_ = num::max_ignore_nan(input_ramp_ - step10_, 1.0f);
    left_ring_.write((std::isfinite(in.left) ? in.left : 0.0f) * input_ramp_);
    right_ring_.write((std::isfinite(in.right) ? in.right : 0.0f) * input_ramp_);

    const double inc = double(s.chorus_rate) / double(sr);
    if (std::isfinite(inc)) {
        const double p = lfo_phase_ + inc;
        lfo_phase_ = fx_lfo_wrap(p);
    }

    VoiceContext ctx{};
    ctx.centre = sr * s.chorus_delay / 1000.0f;
    const float depth_s = sr * s.chorus_depth / 1000.0f;
    const float room = num::max_ignore_nan(ctx.centre - 1.0f, 0.0f);
    ctx.depth = num::min_ignore_nan(depth_s, room);  // the swing never reaches below one sample
    // A non-finite voice phase would turn every voice into NaN: fall back to the default.
    const float phase_deg = std::isfinite(s.chorus_phase) ? s.chorus_phase : FxSettings::DEFAULTS.chorus_phase;
    const float phase_step = phase_deg / 360.0f;

    if (s.chorus_drift > 0.0f) {
        const float headroom = room - ctx.depth;
        const float amount = s.chorus_drift * 1.6f * sr / 1000.0f;
        const float d1 = advance_drift(drift1_) * amount;
        const float d2 = advance_drift(drift2_) * amount;
        ctx.offset[0] = num::min_ignore_nan(num::max_ignore_nan(d1, -headroom), headroom);
        ctx.offset[1] = num::min_ignore_nan(num::max_ignore_nan(d2, -headroom), headroom);
    }

    const float shape_target = s.chorus_triangle == 1 ? 1.0f : 0.0f;
    if (current_count_ == 0)
        shape_ = shape_target;
    else if (shape_ < shape_target)
        shape_ = num::min_ignore_nan(shape_ + step20_, shape_target);
    else if (shape_ > shape_target)
        shape_ = num::max_ignore_nan(shape_ - step20_, shape_target);

    std::uint8_t n = s.chorus_voice_count;
    if (n == 0) n = 1;
    if (n > k_chorus_max_voices) n = k_chorus_max_voices;
    if (current_count_ == 0) {
        current_count_ = n;
    } else if (n != current_count_ && xfade_ >= 1.0f) {
        previous_count_ = current_count_;
        current_count_ = n;
        xfade_ = 0.0f;
    }
    const float spread = std::isfinite(s.chorus_spread) ? s.chorus_spread : FxSettings::DEFAULTS.chorus_spread;
    if (current_count_ != gain_cached_count_ || !(spread == gain_cached_spread_)) {
        gains_ = chorus_voice_spread(current_count_, spread);
        gain_cached_count_ = current_count_;
        gain_cached_spread_ = spread;
    }

    const int lfo_count = xfade_ < 1.0f ? std::max(current_count_, previous_count_) : current_count_;
    voice_lfos(ctx, lfo_count, float(lfo_phase_), phase_step);
    StereoSample wet = voices(current_count_, gains_, ctx);
    if (xfade_ < 1.0f) {
        xfade_ = num::min_ignore_nan(xfade_ + step10_, 1.0f);
        const StereoSample old = voices(previous_count_, chorus_voice_spread(previous_count_, spread), ctx);
        wet.left = old.left + (wet.left - old.left) * xfade_;
        wet.right = old.right + (wet.right - old.right) * xfade_;
    }

    // Tone: off at 20 kHz and above (and for NaN); switching it in starts from the wet value.
    if (!(s.chorus_tone < 20000.0f)) {
        tone_active_ = false;
    } else {
        if (!(s.chorus_tone == tone_cached_hz_) || !(sr == tone_cached_rate_)) {
            tone_cached_hz_ = s.chorus_tone;
            tone_cached_rate_ = sr;
            tone_coeff_ = one_pole_coeff(s.chorus_tone, sr);
        }
        wet = tone(wet);
    }

    return mix_dry_wet_finite(in, wet, s.chorus_mix);
}

bool ChorusEffect::settled_for(const FxSettings& s) const noexcept {
    std::uint8_t n = s.chorus_voice_count;
    if (n == 0) n = 1;
    if (n > k_chorus_max_voices) n = k_chorus_max_voices;
    const float shape_target = s.chorus_triangle == 1 ? 1.0f : 0.0f;
    return current_count_ != 0 && xfade_ >= 1.0f && n == current_count_ && shape_ == shape_target;
}

void ChorusEffect::process_block(float* left, float* right, std::size_t n, const FxSettings* settings,
                                 std::size_t stride) noexcept {
    std::size_t i = 0;
    const auto one_by_one = [&](std::size_t end) {
        for (; i < end; ++i) {
            const StereoSample out = process({left[i], right[i]}, settings[i * stride]);
            left[i] = out.left;
            right[i] = out.right;
        }
    };
    if (stride != 0) {
        // Records that move elsewhere leave the chorus's own settings alone: the runs that
        // share them go through in one go.
        while (i < n) {
            const FxSettings& s = settings[i * stride];
            std::size_t run = 1;
            while (i + run < n && same_chorus_settings(settings[(i + run) * stride], s)) ++run;
            process_block(left + i, right + i, run, &s, 0);
            i += run;
        }
        return;
    }
    const FxSettings& s = settings[0];
    while (i < n && !settled_for(s)) one_by_one(i + 1);
    // The rest of the piece with one record and the voices settled: process without the
    // per-sample reading of the record.
    if (i < n) process_settled(left + i, right + i, n - i, s);
}

void ChorusEffect::process_settled(float* left, float* right, std::size_t n, const FxSettings& s) noexcept {
    std::size_t i = 0;
    const float sr = sample_rate_;
    const double inc = double(s.chorus_rate) / double(sr);
    const bool moving = std::isfinite(inc);
    const float centre = sr * s.chorus_delay / 1000.0f;
    const float depth_s = sr * s.chorus_depth / 1000.0f;
    const float room = num::max_ignore_nan(centre - 1.0f, 0.0f);
    const float depth = num::min_ignore_nan(depth_s, room);
    const float phase_deg = std::isfinite(s.chorus_phase) ? s.chorus_phase : FxSettings::DEFAULTS.chorus_phase;
    const float phase_step = phase_deg / 360.0f;
    const bool drifting = s.chorus_drift > 0.0f;
    const float headroom = room - depth;
    const float amount = s.chorus_drift * 1.6f * sr / 1000.0f;
    const std::uint8_t count = current_count_;
    const float spread = std::isfinite(s.chorus_spread) ? s.chorus_spread : FxSettings::DEFAULTS.chorus_spread;
    if (count != gain_cached_count_ || !(spread == gain_cached_spread_)) {
        gains_ = chorus_voice_spread(count, spread);
        gain_cached_count_ = count;
        gain_cached_spread_ = spread;
    }
    const bool toned = s.chorus_tone < 20000.0f;
    if (!toned) {
        tone_active_ = false;
    } else if (!(s.chorus_tone == tone_cached_hz_) || !(sr == tone_cached_rate_)) {
        tone_cached_hz_ = s.chorus_tone;
        tone_cached_rate_ = sr;
        tone_coeff_ = one_pole_coeff(s.chorus_tone, sr);
    }
    const float mix = std::isfinite(s.chorus_mix) ? s.chorus_mix : 0.0f;

    // Four samples to a step: their writes, LFOs and drifts one by one, then each read of
    // the four samples in lanes once all four are written (no read of an earlier sample
    // reaches the slots the later ones overwrite; near the ring's end they read one by one).
    // Single voice: one read of each ring; otherwise voice v reads the left ring when even.
    const bool single = count <= 1;
    const int reads = single ? 2 : count;
    const lanes::F4 centre_v = lanes::splat(centre);
    const lanes::F4 depth_v = lanes::splat(depth);
    while (i < n) {
        const int c = n - i < 4 ? static_cast<int>(n - i) : 4;
        alignas(16) float p0[4] = {};
        alignas(16) float offset[2][4] = {};
        float to_left[4];
        float to_right[4];
        for (int k = 0; k < c; ++k) {
            if (input_ramp_ < 1.0f)
                input_ramp_ = num::min_ignore_nan(input_ramp_ + step10_, 1.0f);
            else if (input_ramp_ > 1.0f)
                input_ramp_ = num::max_ignore_nan(input_ramp_ - step10_, 1.0f);
            const float x_l = left[i + static_cast<std::size_t>(k)];
            const float x_r = right[i + static_cast<std::size_t>(k)];
            to_left[k] = (std::isfinite(x_l) ? x_l : 0.0f) * input_ramp_;
            to_right[k] = (std::isfinite(x_r) ? x_r : 0.0f) * input_ramp_;
            if (moving) {
                const double p = lfo_phase_ + inc;
                lfo_phase_ = fx_lfo_wrap(p);
            }
            p0[k] = float(lfo_phase_);
            if (drifting) {
                const float d1 = advance_drift(drift1_) * amount;
                const float d2 = advance_drift(drift2_) * amount;
                offset[0][k] = num::min_ignore_nan(num::max_ignore_nan(d1, -headroom), headroom);
                offset[1][k] = num::min_ignore_nan(num::max_ignore_nan(d2, -headroom), headroom);
            }
        }
        lanes::F4 lfo[k_chorus_max_voices];
        chunk_lfos(lfo, count, p0, c, phase_step);
        // Read r: its ring, drift and LFO (the single voice's LFO drives both rings).
        alignas(16) float y[k_chorus_max_voices][4];
        lanes::F4 d[k_chorus_max_voices];
        // Both rings are written alike: full once this chunk is in.
        bool readable = left_ring_.filled() + static_cast<std::size_t>(c) >= left_ring_.length();
        for (int r = 0; r < reads; ++r) {
            const DelayLine& ring = (r & 1) ? right_ring_ : left_ring_;
            d[r] = delay_chunk_limit(ring, (centre_v + lanes::load(offset[r & 1])) + lfo[single ? 0 : r] * depth_v);
            readable = readable && delay_chunk_readable(ring, d[r]);
        }
        if (readable) {
            left_ring_.write_block(to_left, static_cast<std::size_t>(c));
            right_ring_.write_block(to_right, static_cast<std::size_t>(c));
            for (int r = 0; r < reads; ++r)
                lanes::store(y[r], delay_chunk_read((r & 1) ? right_ring_ : left_ring_, d[r], c));
        } else {
            alignas(16) float limited[k_chorus_max_voices][4];
            for (int r = 0; r < reads; ++r) lanes::store(limited[r], d[r]);
            for (int k = 0; k < c; ++k) {
                left_ring_.write(to_left[k]);
                right_ring_.write(to_right[k]);
                for (int r = 0; r < reads; ++r) y[r][k] = ((r & 1) ? right_ring_ : left_ring_).read(limited[r][k]);
            }
        }
        for (int k = 0; k < c; ++k, ++i) {
            StereoSample wet{};
            if (single) {
                wet = {y[0][k], y[1][k]};
            } else {
                for (int v = 0; v < count; ++v) {
                    wet.left += y[v][k] * gains_[static_cast<std::size_t>(v)].left;
                    wet.right += y[v][k] * gains_[static_cast<std::size_t>(v)].right;
                }
            }
            if (toned) {
                wet = tone(wet);
            }
            left[i] = mix_dry_wet(left[i], wet.left, mix);
            right[i] = mix_dry_wet(right[i], wet.right, mix);
        }
    }
}

}  // namespace karvel::effects
