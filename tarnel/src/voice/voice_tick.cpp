#include "tarnel/src/voice/voice_tick.h"

#include <bit>
#include <cmath>

#include "karvel/src/util/numeric.h"
#include "karvel/src/util/xorshift32.h"
#include "tarnel/src/modulation/vibrato_curves.h"
#include "tarnel/src/voice/dco_level.h"
#include "tarnel/src/voice/exp2_rounded.h"
#include "tarnel/src/voice/key_follow.h"
#include "tarnel/src/voice/phase_distortion.h"
#include "tarnel/src/voice/poly_math.h"
#include "tarnel/src/voice/voice_scales.h"

namespace tarnel::voice {

namespace {

// Clamp with NaN landing on `lo`, like karvel::num::clamp_ignore_nan, but compiled to plain
// compares: this runs a dozen times per voice and sample.
inline float clamp_ignore_nan(float x, float lo, float hi) { return x > lo ? (x < hi ? x : hi) : lo; }

constexpr std::uint8_t k_line_select_line1 = 0;
constexpr std::uint8_t k_line_select_line2 = 1;
constexpr std::uint8_t k_modulation_ring = 1;
constexpr std::uint8_t k_modulation_noise = 2;
constexpr std::uint8_t k_vibrato_square = 3;

// amount * scale + 1 - amount, in that order.
float velocity_factor(float amount, float scale) { return amount * scale + 1.0f - amount; }

// 2^(x / 12) that is exactly 1 at 0.
float semitone_ratio(float semitones) { return semitones == 0.0f ? 1.0f : exp2_rounded(semitones / 12.0f); }

// Advances a phase; true when it wrapped. A non-finite phase (absurd frequency or rate)
// restarts at 0 rather than staying stuck.
bool advance_phase(float& phase, float increment) {
    phase += increment;
    if (phase >= 1.0f) {
        phase -= std::floor(phase);
        if (!(phase >= 0.0f && phase < 1.0f)) phase = 0.0f;
        return true;
    }
    if (!(phase >= 0.0f)) phase = 0.0f;  // NaN or a negative increment
    return false;
}

float ring_dc_block(RingDcState& s, float x, float r) {
    if (!std::isfinite(s.x_prev) || !std::isfinite(s.y_prev)) s = RingDcState{};
    const float y = r * s.y_prev + x - s.x_prev;
    s.x_prev = x;
    s.y_prev = y;
    return y;
}

void update_key_follow(Voice& v, const VoiceContext& ctx) {
    // NaN never equals, so it recomputes.
    if (ctx.line1.dca_key_follow == v.key_follow_keys[0] && ctx.line2.dca_key_follow == v.key_follow_keys[1] &&
        ctx.line1.dcw_key_follow == v.key_follow_keys[2] && ctx.line2.dcw_key_follow == v.key_follow_keys[3])
        return;
    const std::array<float, 4> keys{ctx.line1.dca_key_follow, ctx.line2.dca_key_follow, ctx.line1.dcw_key_follow,
                                    ctx.line2.dcw_key_follow};
    v.key_follow_keys = keys;
    v.dca_rate_multiplier = {dca_rate_multiplier(keys[0], v.note), dca_rate_multiplier(keys[1], v.note)};
    v.dcw_level_multiplier = {dcw_level_multiplier(keys[2], v.note), dcw_level_multiplier(keys[3], v.note)};
}

// The voice's own vibrato depth (semitones, square scale included) when its Vibrato Depth sum
// moves it.
float own_vibrato_depth(float depth_sum, const VoiceContext& ctx) {
    float depth = modulation::vibrato_depth_curve(
        clamp_ignore_nan(depth_sum * k_stage_full_scale + ctx.vibrato_depth_raw, 0.0f, k_stage_full_scale));
    if (ctx.vibrato_wave == k_vibrato_square) depth *= 1.124f;
    return depth;
}

// Whether a further call with the same settings and sums would find every runner where it is,
// for the runners of `moved` (bit s for slot s); the others stood still at rest in this sample's
// advance, which is the same test.
bool runners_resting(const Voice& v, const VoiceContext& ctx, const VoiceFrame& frame, std::uint32_t moved) {
    const LineVoiceSettings* lines[2] = {&ctx.line1, &ctx.line2};
    for (int l = 0; l < 2; ++l) {
        if (((moved >> (runner_slot::dco1 + l)) & 1u) && !v.dco[l].resting(v.dco_envelope[l], v.released, 1.0f))
            return false;
        if (((moved >> (runner_slot::dcw1 + l)) & 1u) &&
            !v.dcw[l].resting(lines[l]->dcw_envelope, v.released, frame.dcw_scale[l]))
            return false;
        if (((moved >> (runner_slot::dca1 + l)) & 1u) &&
            !v.dca[l].resting(lines[l]->dca_envelope, v.released, frame.dca_scale[l]))
            return false;
    }
    return true;
}

// Step 6: the pitch-envelope ratios, worked out again when the semitones changed.
void update_pitch_ratios(Voice& v, VoiceFrame& frame) {
    for (int l = 0; l < 2; ++l) {
        const float semitones = dco_level_semitones(v.dco[l].level) * frame.pitch_depth[l];
        if (!(semitones == v.pitch_semitones_key[l])) {
            v.pitch_ratio[l] = semitone_ratio(semitones);
            v.pitch_semitones_key[l] = semitones;
        }
        frame.pitch_ratio[l] = v.pitch_ratio[l];
    }
}

// Step 12: the timbre amounts.
void update_timbre(const Voice& v, const VoiceDestinationSums& sums, VoiceFrame& frame) {
    frame.d1 = clamp_ignore_nan(v.dcw[0].level / k_stage_full_scale * v.dcw_level_multiplier[0] + sums[2], 0.0f, 1.0f);
    frame.d2 = clamp_ignore_nan(v.dcw[1].level / k_stage_full_scale * v.dcw_level_multiplier[1] + sums[3], 0.0f, 1.0f);
}

// Step 13 without the line levels: the amplitude gains.
void update_amplitude(Voice& v, VoiceFrame& frame) {
    for (int l = 0; l < 2; ++l) {
        if (!(v.dca[l].level == v.dca_level_key[l])) {
            v.dca_gain[l] = dca_level_gain(v.dca[l].level);
            v.dca_level_key[l] = v.dca[l].level;
        }
    }
    frame.a1 = v.dca_gain[0];
    frame.a2 = v.dca_gain[1];
}

}  // namespace

std::uint32_t noise_hold_samples(float sample_rate) {
    const auto n = karvel::num::round_saturating<std::uint32_t>(sample_rate / 5512.5f);
    return n > 1 ? n : 1;
}

float own_vibrato_factor(const VoiceFrame& frame, const VoiceContext& ctx) {
    return semitone_ratio(frame.own_vibrato_depth * ctx.vibrato_value);
}

VelocityScales velocity_scales(float velocity) {
    const float v127 = 127.0f * velocity;
    return {
        clamp_ignore_nan((v127 - 80.0f) / 22.0f, 0.0f, 1.0f),
        clamp_ignore_nan((v127 - 27.0f) / 78.0f, 0.0f, 1.0f),
        clamp_ignore_nan((v127 - 27.0f) / 64.0f, 0.0f, 1.0f),
    };
}

float dca_level_gain(float level) {
    // Level 0 (and below, or NaN) is silence.
    const float l = clamp_ignore_nan(level, 0.0f, k_stage_full_scale);
    if (!(l > 0.0f)) return 0.0f;
    const float g = exp2_poly((l - k_stage_full_scale) * k_dca_octaves_per_level);
    const float a = (g - k_dca_gain_floor) / k_dca_gain_span;
    return a > 0.0f ? a : 0.0f;
}

namespace {

// What advance_runners did: some runner cruised; the runners (bit s for slot s) that took a
// full step (the others stood still at rest, cruised or were done elsewhere).
struct RunnersAdvanced {
    bool cruised = false;
    std::uint32_t stepped = 0;

    // Every runner at rest after the sample. A runner that cruised is on its way; one that
    // stood still was at rest, and stays so for the same inputs.
    bool resting(const Voice& v, const VoiceContext& ctx, const VoiceFrame& frame) const {
        return !cruised && (stepped == 0 || runners_resting(v, ctx, frame, stepped));
    }
};

// Steps 2 and 4 as voice_control takes them for a frame whose settings hold (the key-follow
// multipliers hold too), for every runner not in `done` (bit s: slot s of k_runner_slots): a
// runner on its way through a stage repeats its step.
RunnersAdvanced advance_runners(Voice& v, const VoiceContext& ctx, const VoiceFrame& frame, std::uint32_t done) {
    const float sr = ctx.sample_rate;
    const LineVoiceSettings* lines[2] = {&ctx.line1, &ctx.line2};
    RunnersAdvanced r;
    for (int l = 0; l < 2; ++l) {
        const std::uint32_t bit = 1u << (runner_slot::dco1 + l);
        if (done & bit) continue;
        if (v.dco[l].cruise())
            r.cruised = true;
        else if (!v.dco[l].advance(v.dco_envelope[l], EnvelopeKind::Dco, v.released, sr, 1.0f))
            r.stepped |= bit;
    }
    for (int l = 0; l < 2; ++l) {
        const std::uint32_t bit = 1u << (runner_slot::dcw1 + l);
        if (done & bit) continue;
        if (v.dcw[l].cruise())
            r.cruised = true;
        else if (!v.dcw[l].advance(lines[l]->dcw_envelope, EnvelopeKind::Dcw, v.released, sr, 1.0f, frame.dcw_scale[l]))
            r.stepped |= bit;
    }
    for (int l = 0; l < 2; ++l) {
        const std::uint32_t bit = 1u << (runner_slot::dca1 + l);
        if (done & bit) continue;
        if (v.dca[l].cruise())
            r.cruised = true;
        else if (!v.dca[l].advance(lines[l]->dca_envelope, EnvelopeKind::Dca, v.released, sr, v.dca_rate_multiplier[l],
                                   frame.dca_scale[l]))
            r.stepped |= bit;
    }
    return r;
}

}  // namespace

bool voice_control(Voice& v, const VoiceContext& ctx, const VoiceDestinationSums& sums, VoiceFrame& frame,
                   bool settings_held) {
    const float sr = ctx.sample_rate;
    const LineVoiceSettings* lines[2] = {&ctx.line1, &ctx.line2};

    if (settings_held) {
        // Steps 1 to 6 with every setting as in the last call: the velocity factors, key-follow
        // multipliers and the pitch ratios of levels that did not move hold.
        // Runners found at rest by the last call stay there for the same inputs.
        if (!frame.runners_resting) {
            const float dco_before[2] = {v.dco[0].level, v.dco[1].level};
            frame.runners_resting = advance_runners(v, ctx, frame, 0).resting(v, ctx, frame);
            if (v.released && v.dca[0].finished && v.dca[1].finished) return false;
            if (!(v.dco[0].level == dco_before[0] && v.dco[1].level == dco_before[1])) update_pitch_ratios(v, frame);
        } else if (v.released && v.dca[0].finished && v.dca[1].finished) {
            return false;
        }
    } else {
        // 1. Velocity scaling of the timbre and amplitude envelope levels (the runners scale the
        // stage they read).
        if (!(v.velocity == v.velocity_key)) {
            const VelocityScales s = velocity_scales(v.velocity);
            v.velocity_scale_values = {s.timbre, s.amplitude, s.pitch};
            v.velocity_key = v.velocity;
        }
        const VelocityScales scales{v.velocity_scale_values[0], v.velocity_scale_values[1], v.velocity_scale_values[2]};
        float* dcw_scale = frame.dcw_scale;
        float* dca_scale = frame.dca_scale;
        for (int l = 0; l < 2; ++l) {
            dcw_scale[l] = velocity_factor(lines[l]->timbre_velocity_amount, scales.timbre);
            dca_scale[l] = velocity_factor(lines[l]->amp_velocity_amount, scales.amplitude);
            frame.pitch_depth[l] = velocity_factor(lines[l]->pitch_velocity_amount, scales.pitch);
        }

        // 2. Pitch and timbre envelopes.
        std::uint32_t stepped = 0;
        for (int l = 0; l < 2; ++l)
            if (!v.dco[l].advance(v.dco_envelope[l], EnvelopeKind::Dco, v.released, sr, 1.0f))
                stepped |= 1u << (runner_slot::dco1 + l);
        for (int l = 0; l < 2; ++l)
            if (!v.dcw[l].advance(lines[l]->dcw_envelope, EnvelopeKind::Dcw, v.released, sr, 1.0f, dcw_scale[l]))
                stepped |= 1u << (runner_slot::dcw1 + l);

        // 3. Key follow, recomputed only when a setting changed.
        update_key_follow(v, ctx);

        // 4. Amplitude envelopes.
        for (int l = 0; l < 2; ++l)
            if (!v.dca[l].advance(lines[l]->dca_envelope, EnvelopeKind::Dca, v.released, sr, v.dca_rate_multiplier[l],
                                  dca_scale[l]))
                stepped |= 1u << (runner_slot::dca1 + l);

        frame.runners_resting = stepped == 0 || runners_resting(v, ctx, frame, stepped);

        // 5. End of the note.
        if (v.released && v.dca[0].finished && v.dca[1].finished) return false;

        // 6. Pitch-envelope ratios.
        update_pitch_ratios(v, frame);
    }

    // 7. Glide towards the note.
    frame.gliding = voice_glide(v, ctx);

    // 8. Vibrato, with this voice's depth when the matrix moves it.
    frame.own_vibrato = sums[7] != 0.0f;
    if (frame.own_vibrato) frame.own_vibrato_depth = own_vibrato_depth(sums[7], ctx);

    // 9. Base frequency, 10. detune, 11. line frequencies.
    frame.pitch_factor = sums[0] == 0.0f ? 1.0f : exp2_rounded(sums[0]);
    frame.detune_ratio = ctx.detune_ratio;
    if (sums[6] != 0.0f) {
        const float fine = clamp_ignore_nan(sums[6] * 120.0f + ctx.detune_fine, -60.0f, 60.0f);
        frame.detune_ratio = exp2_rounded((fine * k_fine_detune_cents_per_step + ctx.detune_coarse_cents) / 1200.0f);
    }
    update_frame_pitch(v, ctx, frame);

    // 12. Timbre amounts, 13. amplitudes.
    update_timbre(v, sums, frame);
    update_amplitude(v, frame);
    frame.lv1 = clamp_ignore_nan(1.0f + sums[4], 0.0f, 2.0f);
    frame.lv2 = clamp_ignore_nan(1.0f + sums[5], 0.0f, 2.0f);

    // 17, first half: the voice's gain.
    frame.gain = clamp_ignore_nan(1.0f + sums[1], 0.0f, 2.0f) * v.velocity_gain;
    return true;
}

bool voice_envelopes_step(Voice& v, const VoiceContext& ctx, const VoiceDestinationSums& sums, VoiceFrame& frame) {
    const float dco_before[2] = {v.dco[0].level, v.dco[1].level};
    const float dcw_before[2] = {v.dcw[0].level, v.dcw[1].level};
    const float dca_before[2] = {v.dca[0].level, v.dca[1].level};
    frame.runners_resting = advance_runners(v, ctx, frame, 0).resting(v, ctx, frame);
    if (v.released && v.dca[0].finished && v.dca[1].finished) return false;
    // What follows a level that did not move stays as it is.
    if (!(v.dco[0].level == dco_before[0] && v.dco[1].level == dco_before[1])) update_pitch_ratios(v, frame);
    if (!(v.dcw[0].level == dcw_before[0] && v.dcw[1].level == dcw_before[1])) update_timbre(v, sums, frame);
    if (!(v.dca[0].level == dca_before[0] && v.dca[1].level == dca_before[1])) update_amplitude(v, frame);
    return true;
}

bool voice_envelopes_finish(Voice& v, const VoiceContext& ctx, const VoiceDestinationSums& sums, VoiceFrame& frame,
                            std::uint32_t done) {
    const RunnersAdvanced advanced = advance_runners(v, ctx, frame, done);
    // A runner that took its step elsewhere is on its way.
    frame.runners_resting = done == 0 && advanced.resting(v, ctx, frame);
    if (v.released && v.dca[0].finished && v.dca[1].finished) return false;
    update_pitch_ratios(v, frame);
    update_timbre(v, sums, frame);
    update_amplitude(v, frame);
    return true;
}

std::uint32_t runners_moving_without_cruise(const Voice& v, const VoiceContext& ctx, const VoiceFrame& frame) {
    const LineVoiceSettings* lines[2] = {&ctx.line1, &ctx.line2};
    std::uint32_t mask = 0;
    for (int l = 0; l < 2; ++l) {
        if (!v.dco[l].cruising && !v.dco[l].resting(v.dco_envelope[l], v.released, 1.0f))
            mask |= 1u << (runner_slot::dco1 + l);
        if (!v.dcw[l].cruising && !v.dcw[l].resting(lines[l]->dcw_envelope, v.released, frame.dcw_scale[l]))
            mask |= 1u << (runner_slot::dcw1 + l);
        if (!v.dca[l].cruising && !v.dca[l].resting(lines[l]->dca_envelope, v.released, frame.dca_scale[l]))
            mask |= 1u << (runner_slot::dca1 + l);
    }
    return mask;
}

void update_frame_pitch(const Voice& v, const VoiceContext& ctx, VoiceFrame& frame) {
    const float vibrato_factor = frame.own_vibrato ? own_vibrato_factor(frame, ctx) : ctx.vibrato_factor;
    const float f =
        k_reference_pitch_hz * v.glide_ratio * vibrato_factor * ctx.bend_factor * frame.pitch_factor * ctx.octave_factor;
    frame.f1 = f * frame.pitch_ratio[0];
    frame.f2 = f * frame.detune_ratio * frame.pitch_ratio[1];
}

float voice_oscillate(Voice& v, const VoiceContext& ctx, const VoiceFrame& frame) {
    const float sr = ctx.sample_rate;

    // 14. Line 1, read before the phase moves; wave A and wave B alternate every cycle.
    const std::uint8_t wave1 = v.wave_toggle[0] ? ctx.line1.wave_b : ctx.line1.wave_a;
    const float o1 = phase_distortion_transfer(wave1, v.phase[0], frame.d1);
    if (advance_phase(v.phase[0], frame.f1 / sr)) v.wave_toggle[0] ^= 1;

    // 15. Line 2.
    const std::uint8_t line_select = ctx.line_select;
    const bool noise = ctx.line_modulation == k_modulation_noise && line_select >= 2;
    const float f2 = frame.f2;
    float o2 = 0.0f;
    float out2 = 0.0f;
    if (line_select != k_line_select_line1) {
        const std::uint8_t wave2 = v.wave_toggle[1] ? ctx.line2.wave_b : ctx.line2.wave_a;
        if (noise) {
            if (v.noise_countdown != 0) {
                --v.noise_countdown;
            } else {
                karvel::Xorshift32 rng(v.noise_state);
                const std::uint32_t x = rng.next();
                v.noise_state = rng.state;
                v.noise_sign = static_cast<std::int32_t>(x) >= 0 ? 1 : 0;
                v.noise_countdown = noise_hold_samples(sr) - 1;
            }
            const float f_noise = v.noise_sign ? f2 * k_noise_pitch_scale + k_noise_pitch_offset_hz : f2;
            o2 = phase_distortion_transfer(wave2, v.noise_phase, frame.d2);
            if (advance_phase(v.noise_phase, f_noise / sr)) v.wave_toggle[1] ^= 1;
        } else {
            o2 = phase_distortion_transfer(wave2, v.phase[1], frame.d2);
        }
        out2 = o2 * frame.lv2 * frame.a2;
    }
    if (advance_phase(v.phase[1], f2 / sr) && !noise) v.wave_toggle[1] ^= 1;

    // 16. Mix by line select.
    const float out1 = o1 * frame.lv1 * frame.a1;
    float mix;
    if (line_select == k_line_select_line1) {
        mix = out1;
    } else if (line_select == k_line_select_line2) {
        mix = out2;
    } else if (ctx.line_modulation == k_modulation_ring) {
        const float b1 = ring_dc_block(v.ring_dc[0], o1, ctx.dc_coefficient);
        const float b2 = ring_dc_block(v.ring_dc[1], o2, ctx.dc_coefficient);
        mix = out1 + frame.lv2 * frame.a2 * (b1 * b2);
    } else {
        mix = out1 + out2;
    }

    // 17. Voice gain.
    float y = frame.gain * mix;
    if (!std::isfinite(y)) {
        y = 0.0f;
        v.ring_dc = {};
    }
    return y;
}

std::optional<StereoSample> voice_tick(Voice& v, const VoiceContext& ctx, const VoiceDestinationSums& sums) {
    VoiceFrame frame;
    if (!voice_control(v, ctx, sums, frame)) return std::nullopt;
    const float y = voice_oscillate(v, ctx, frame);
    return StereoSample{y, y};
}

}  // namespace tarnel::voice
