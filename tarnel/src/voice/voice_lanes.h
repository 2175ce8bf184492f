#pragma once
// The eight voices' oscillators side by side: each voice's running state and the values of its
// frame (VoiceFrame) in lane k of small arrays, so that one SSE2 step runs four voices. A step
// does for every running lane what voice_oscillate() does for one voice, operation for
// operation in the same order, so every lane gives exactly that function's sample; the voices
// are then added in index order as the engine adds them.
//
// The Voice records stay the home of the state between segments: load() takes a voice's
// oscillator state into its lane, store() puts it back.
#include <array>
#include <cstdint>

#include "tarnel/src/voice/voice.h"
#include "tarnel/src/voice/voice_context.h"
#include "tarnel/src/voice/voice_tick.h"

namespace tarnel::voice {

inline constexpr std::size_t k_lane_count = 8;

struct alignas(16) VoiceLanes {
    // Running state, taken from and put back into the Voice records.
    alignas(16) std::array<float, k_lane_count> phase1{};
    alignas(16) std::array<float, k_lane_count> phase2{};
    alignas(16) std::array<float, k_lane_count> noise_phase{};
    alignas(16) std::array<std::int32_t, k_lane_count> toggle1{};  // 0 wave A, -1 wave B
    alignas(16) std::array<std::int32_t, k_lane_count> toggle2{};
    alignas(16) std::array<std::uint32_t, k_lane_count> noise_state{};
    alignas(16) std::array<std::int32_t, k_lane_count> noise_countdown{};
    alignas(16) std::array<std::int32_t, k_lane_count> noise_sign{};  // 0 or -1 (value >= 0)
    alignas(16) std::array<float, k_lane_count> ring1_x{};
    alignas(16) std::array<float, k_lane_count> ring1_y{};
    alignas(16) std::array<float, k_lane_count> ring2_x{};
    alignas(16) std::array<float, k_lane_count> ring2_y{};
    // Every lane's phases are in [0, 1), so the oscillators take them as they are: load() clears it
    // for a voice's phase outside, render_lanes() sets it again once no lane holds one.
    bool phases_inside = true;
    // Every lane's ring blocker state is finite: load() clears it for a voice's state that is not,
    // render_lanes() sets it again once every state is.
    bool ring_states_finite = true;
    alignas(16) std::array<float, k_lane_count> time{};  // seconds since note start

    // The frame of each lane.
    alignas(16) std::array<float, k_lane_count> glide_ratio{};
    alignas(16) std::array<float, k_lane_count> own_vibrato{};  // the voice's own vibrato factor
    alignas(16) std::array<float, k_lane_count> pitch_factor{};
    alignas(16) std::array<float, k_lane_count> pitch_ratio1{};
    alignas(16) std::array<float, k_lane_count> pitch_ratio2{};
    alignas(16) std::array<float, k_lane_count> detune_ratio{};
    alignas(16) std::array<float, k_lane_count> d1{};
    alignas(16) std::array<float, k_lane_count> d2{};
    alignas(16) std::array<float, k_lane_count> a1{};
    alignas(16) std::array<float, k_lane_count> a2{};
    alignas(16) std::array<float, k_lane_count> lv1{};
    alignas(16) std::array<float, k_lane_count> lv2{};
    alignas(16) std::array<float, k_lane_count> gain{};
    alignas(16) std::array<float, k_lane_count> fade{};
    // Masks (0 or -1): the lane uses own_vibrato; the lane's voice is active (its time runs);
    // the lane sounds this sample (active and its note not ended).
    alignas(16) std::array<std::int32_t, k_lane_count> uses_own_vibrato{};
    alignas(16) std::array<std::int32_t, k_lane_count> active{};
    alignas(16) std::array<std::int32_t, k_lane_count> running{};

    // The envelope runners of the lanes whose envelopes run here (envelope_lanes), by slot
    // (runner_slot): level, and the step cruise() repeats (and its size). These lanes' levels are
    // the voices' own while a segment runs; store_runner_levels() puts them back.
    alignas(16) std::array<std::array<float, k_lane_count>, runner_slot::count> runner_level{};
    alignas(16) std::array<std::array<float, k_lane_count>, runner_slot::count> runner_step{};
    alignas(16) std::array<std::array<float, k_lane_count>, runner_slot::count> runner_step_size{};
    alignas(16) std::array<std::array<float, k_lane_count>, runner_slot::count> runner_target{};
    alignas(16) std::array<std::array<std::int32_t, k_lane_count>, runner_slot::count> runner_cruising{};
    // What the timbre amounts are made of besides the levels.
    alignas(16) std::array<float, k_lane_count> dcw_multiplier1{};
    alignas(16) std::array<float, k_lane_count> dcw_multiplier2{};
    alignas(16) std::array<float, k_lane_count> timbre_sum1{};
    alignas(16) std::array<float, k_lane_count> timbre_sum2{};
    // What the pitch ratios are made of besides the levels: the velocity's pitch depth, and the
    // semitones and ratio last worked out (the voice's pitch_semitones_key and pitch_ratio).
    alignas(16) std::array<float, k_lane_count> pitch_depth1{};
    alignas(16) std::array<float, k_lane_count> pitch_depth2{};
    alignas(16) std::array<float, k_lane_count> pitch_key1{};
    alignas(16) std::array<float, k_lane_count> pitch_key2{};
    alignas(16) std::array<float, k_lane_count> pitch_held1{};
    alignas(16) std::array<float, k_lane_count> pitch_held2{};
    alignas(16) std::array<std::int32_t, k_lane_count> envelope_lanes{};  // mask
    // Bit k: lane k's envelopes came here, or its timbre sums moved, since the last step: its
    // timbre amounts and amplitude gains are worked out whether or not a runner stepped.
    std::uint32_t refresh = 0;
    // Per lane: a runner moves without cruising, so every sample needs the voice's own pass.
    alignas(16) std::array<std::int32_t, k_lane_count> any_by_hand{};

    // The voice's oscillator state and time into lane k, and back.
    void load(std::size_t k, const Voice& v);
    void store(std::size_t k, Voice& v) const;
    bool all_phases_inside() const;
    bool all_ring_states_finite() const;

    // The voice's runners into lane k (their levels, steps and targets, and what its pitch
    // ratios are made of, from the voice and its frame); `by_hand` holds the runners that move
    // without cruising. The lane's envelopes run here from now on.
    void load_runners(std::size_t k, const Voice& v, const VoiceFrame& frame, const VoiceDestinationSums& sums,
                      std::uint32_t by_hand);
    // The levels of lane k's runners, and the pitch ratios last worked out, back into the voice.
    void store_runner_levels(std::size_t k, Voice& v) const;

    // Lane k takes the frame's pitch ratios, timbre amounts and amplitude gains (all that moves
    // with the envelopes).
    void set_envelope_values(std::size_t k, const VoiceFrame& frame) {
        pitch_ratio1[k] = frame.pitch_ratio[0];
        pitch_ratio2[k] = frame.pitch_ratio[1];
        d1[k] = frame.d1;
        d2[k] = frame.d2;
        a1[k] = frame.a1;
        a2[k] = frame.a2;
    }

    // Lane k takes the frame voice_control() made for `v`.
    void set_frame(std::size_t k, const Voice& v, const VoiceFrame& frame, const VoiceContext& context);
};

// What every lane of a step shares.
struct LaneSettings {
    float sample_rate = 44100.0f;
    float bend_factor = 1.0f;
    float octave_factor = 1.0f;
    float dc_coefficient = 0.99658644f;
    float sample_period = 1.0f / 44100.0f;  // the time step
    std::uint8_t line_select = 0;
    std::uint8_t line_modulation = 0;
    std::uint8_t line1_wave_a = 0;  // 0..7 (lane_settings() gives a wave past the last as Saw)
    std::uint8_t line1_wave_b = 0;
    std::uint8_t line2_wave_a = 0;
    std::uint8_t line2_wave_b = 0;
    std::int32_t noise_hold = 1;  // samples a noise sign holds
    // The factors and the time step in four lanes each, as the four-lane step reads them.
    alignas(16) std::array<float, 4> bend_lanes{1.0f, 1.0f, 1.0f, 1.0f};
    alignas(16) std::array<float, 4> octave_lanes{1.0f, 1.0f, 1.0f, 1.0f};
    alignas(16) std::array<float, 4> sample_period_lanes{1.0f / 44100.0f, 1.0f / 44100.0f, 1.0f / 44100.0f, 1.0f / 44100.0f};
};

LaneSettings lane_settings(const VoiceContext& context, float sample_period);

// One sample of the envelopes of every lane of envelope_lanes: each cruising runner repeats its
// step unless that would reach its stage's target, and the pitch ratios (where a pitch envelope
// stepped), timbre amounts and amplitude gains follow the levels (as voice_control works them
// out). Returns, for those lanes, the voices (bit k) whose pass must finish by hand (a runner
// reached its target or moves without cruising) in `by_hand`, those whose pitch envelope moved
// in `pitch_moved`, and per slot the lanes whose runner took its step here in `stepped`.
struct EnvelopeLanesResult {
    std::uint32_t by_hand = 0;
    std::uint32_t pitch_moved = 0;
    std::array<std::uint32_t, runner_slot::count> stepped{};
};
EnvelopeLanesResult step_envelope_lanes(VoiceLanes& lanes);

// The runners lane k has stepped (bit s for slot s), from a result.
inline std::uint32_t stepped_runners(const EnvelopeLanesResult& r, std::size_t k) {
    std::uint32_t done = 0;
    for (std::uint32_t s = 0; s < runner_slot::count; ++s) done |= ((r.stepped[s] >> k) & 1u) << s;
    return done;
}

// One sample of every running lane: the oscillators, the line mix and the voice gain, each
// times its fade; returns the lanes added in index order. Advances the time of every active
// lane. `vibrato_factor` is the shared vibrato factor of this sample.
float render_lanes(VoiceLanes& lanes, const LaneSettings& settings, float vibrato_factor);

// A run of samples in which only the envelope lanes and the oscillators move the voices: per
// sample, step_envelope_lanes (when `step_envelopes`) and then render_lanes with that sample's
// shared vibrato factor, the mix into `mix`, all in one encoding chosen once. It stops before
// rendering the first sample whose step leaves a voice's pass to finish by hand.
struct LaneRunResult {
    std::uint32_t rendered = 0;     // the samples rendered
    std::uint32_t pitch_moved = 0;  // the voices whose pitch envelope moved in their steps
    EnvelopeLanesResult stopped;    // the step of the sample after them, when rendered < count
};
LaneRunResult render_lane_run(VoiceLanes& lanes, const LaneSettings& settings, const float* vibrato_factors,
                              std::uint32_t count, bool step_envelopes, float* mix);

}  // namespace tarnel::voice
