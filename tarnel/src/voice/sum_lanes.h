#pragma once
// The matrix sums of destinations 1..8 and the frame values that follow them, side by side for
// the voices whose frames move only with their sums, envelopes and glide (no Detune or Vibrato
// Depth sum; the envelopes run in the envelope lanes): lane k is voice k, four voices per SSE2 step. Every step does for each
// lane what voice_sums and voice_control do for one voice, operation for operation in the same
// order, so a voice sounds the same in either place. The sources that move by themselves (Env 1,
// Env 2, the LFOs) and the glide run here too while their voices are here, their state kept in
// the lanes until the voice leaves, each step again as the one-voice form takes it.
#include <array>
#include <cstdint>

#include "tarnel/src/modulation/adsr.h"
#include "tarnel/src/modulation/mod_matrix.h"
#include "tarnel/src/voice/voice.h"
#include "tarnel/src/voice/voice_lanes.h"
#include "tarnel/src/voice/voice_tick.h"

namespace tarnel::voice {

// The routes to destinations 1..8 as the lanes take them: grouped by destination, each
// destination's routes in slot order (the order the matrix adds them in), their constants
// spread over four lanes. Worked out once per set of routes, not per sample.
struct SumRoute {
    alignas(16) std::array<float, 4> scale{};
    alignas(16) std::array<float, 4> offset{};
    alignas(16) std::array<float, 4> amount{};
    std::uint8_t source = 0;
    std::uint8_t via = modulation::k_mod_via_none;
};
struct SumRoutes {
    std::array<SumRoute, modulation::k_mod_slot_count> routes{};
    std::array<std::uint8_t, 9> first{};  // destination d + 1's routes: routes[first[d]] up to routes[first[d + 1]]
    std::uint32_t routed = 0;             // bit d: destination d + 1 has a route
    std::uint32_t moving = 0;             // bit d: ... that reads a source of `moving_sources`
};
// The routes of `routes` to destinations 1..8; `moving_sources` (bit s for source s) are those
// that may move while the lanes run: the sum of a destination whose routes read none of them
// holds the value its voice entered with.
SumRoutes sum_routes(const modulation::ModRoutes& routes, std::uint32_t moving_sources);

struct alignas(16) SumLanes {
    // The source values by source code.
    alignas(16) std::array<std::array<float, k_lane_count>, modulation::k_mod_source_count> values{};
    // The sums of destinations 1..8, in VoiceDestinationSums order.
    alignas(16) std::array<std::array<float, k_lane_count>, 8> sums{};
    // What the frame values are made of besides the sums: both timbre levels as fractions
    // times their key-follow multipliers, and the velocity gain.
    alignas(16) std::array<float, k_lane_count> timbre_base1{};
    alignas(16) std::array<float, k_lane_count> timbre_base2{};
    alignas(16) std::array<float, k_lane_count> velocity_gain{};
    alignas(16) std::array<std::int32_t, k_lane_count> lanes{};  // mask: the lane's voice is here
    std::uint32_t nonzero = 0;                                   // bit d: a lane's sum of destination d + 1 may not be 0
    // The phases of LFO 1 and LFO 2 while the lanes run them.
    alignas(16) std::array<std::array<std::uint64_t, k_lane_count>, 2> lfo_phase{};
    // Env 1 and Env 2 while the lanes run them: each lane's stage (an AdsrStage) and whether its
    // note is released (mask); their levels are the sources' values.
    alignas(16) std::array<std::array<std::int32_t, k_lane_count>, 2> env_stage{};
    alignas(16) std::array<std::int32_t, k_lane_count> released{};
    // The glides of the lanes in `gliding` (mask) while the lanes run them: the pitch each has
    // reached, the pitch its ratio was worked out for, and its note.
    alignas(16) std::array<std::int32_t, k_lane_count> gliding{};
    alignas(16) std::array<float, k_lane_count> glide_pitch{};
    alignas(16) std::array<float, k_lane_count> glide_key{};
    alignas(16) std::array<float, k_lane_count> glide_note{};
    // The routes the sums are made of (set_routes).
    SumRoutes routes{};

    void set_routes(const modulation::ModRoutes& r, std::uint32_t moving_sources = ~0u) {
        routes = sum_routes(r, moving_sources);
    }

    // Voice k into lane k with the sums its frame was made from.
    void load(std::size_t k, const Voice& v, const VoiceDestinationSums& sums);
    // The timbre levels of lane k from the voice's runners as they stand.
    void set_timbre_levels(std::size_t k, const Voice& v);
    VoiceDestinationSums lane_sums(std::size_t k) const;
};

// One sample of LFO `which` (0 or 1) of every lane of `lanes.lanes`, as Lfo::next takes it for
// every shape but sample and hold: the phase advances by `increment`, and the shape's value,
// faded in after `delay_s` by the lane's time in `voices`, goes to the LFO's source values.
void step_lfo_lanes(SumLanes& lanes, std::size_t which, std::uint64_t increment, std::uint8_t shape, float delay_s,
                    const VoiceLanes& voices);

// One sample of Env `which` (0 or 1) of every lane of `lanes.lanes`, as Adsr::next takes it with
// the settings `steps` was made from (a held sustain, the moving stages, a release that starts):
// the level goes to the envelope's source values.
void step_env_lanes(SumLanes& lanes, std::size_t which, const modulation::AdsrSteps& steps);

// One sample of the glide of every lane of `lanes.gliding`, as voice_glide takes it: the pitch
// moves towards the note and the frequency ratio (in `voices.glide_ratio`) follows it. Returns
// the lanes (bit k) whose glide reached the note; they are taken out of `lanes.gliding`.
std::uint32_t step_glide_lanes(SumLanes& lanes, const VoiceContext& context, VoiceLanes& voices);

// One sample of every lane of `lanes.lanes`: the sums from the lane's values and `lanes.routes`,
// then, where a sum changed, the pitch factor, timbre amounts, line levels
// and gain of the lane's frame in `voices`. A lane whose envelopes run in the envelope lanes
// (voices.envelope_lanes) gets its timbre sums there instead, which work its timbre out. Returns the lanes
// (bit k) whose Detune or Vibrato Depth sum is not 0 (or NaN): their frame needs voice_control.
std::uint32_t step_sum_lanes(SumLanes& lanes, VoiceLanes& voices);

}  // namespace tarnel::voice
