#pragma once
// The engine's own copy of the parameters it reads while rendering: a few hundred bytes that
// a sample touches instead of the parameter tree's objects. Refreshed at a block start (the
// engine skips that while the tree's change count holds and nothing moved at the last refresh):
// plain values (switches, choices, steps) are read once, and so is every smoother that is not
// moving. Smoothers that are moving are stepped once per sample, a group at a time, exactly as
// the tree's readers step them; a group whose smoothers all stand still costs nothing per
// sample.
//
// The host's parameter changes fall between blocks (the wrapper splits blocks at them), so a
// value read at block start is the value of every sample of the block. A change the editor
// makes during a block is seen at the next block.
#include <cstdint>

#include "tarnel/src/modulation/lfo_settings.h"
#include "tarnel/src/modulation/mod_env_params.h"
#include "tarnel/src/modulation/mod_matrix.h"
#include "tarnel/src/voice/line_voice_settings.h"

namespace tarnel::params {
class SynthParams;
}

namespace tarnel::engine {

// The smoothed groups, as bits of ParamImage::moving and of what step() reports.
namespace param_group {
inline constexpr std::uint32_t l1_dcw_env = 1u << 0;
inline constexpr std::uint32_t l1_dca_env = 1u << 1;
inline constexpr std::uint32_t l2_dcw_env = 1u << 2;
inline constexpr std::uint32_t l2_dca_env = 1u << 3;
inline constexpr std::uint32_t gain = 1u << 4;
inline constexpr std::uint32_t portamento_time = 1u << 5;
inline constexpr std::uint32_t vibrato = 1u << 6;  // rate, depth and delay settings
inline constexpr std::uint32_t env1 = 1u << 7;
inline constexpr std::uint32_t env2 = 1u << 8;
inline constexpr std::uint32_t lfo1 = 1u << 9;    // rate
inline constexpr std::uint32_t lfo2 = 1u << 10;   // rate
inline constexpr std::uint32_t slots = 1u << 11;  // the eight slot amounts
inline constexpr std::uint32_t line_envelopes = l1_dcw_env | l1_dca_env | l2_dcw_env | l2_dca_env;
}  // namespace param_group

struct ParamImage {
    // Block start. Reads every plain value and the current value of every smoother that stands
    // still (which does not move it), and notes the groups whose smoothers move; those take
    // their first step in the block's first step(). `tempo_bpm` is the block's tempo.
    void refresh(const params::SynthParams& params, float tempo_bpm, float sample_rate);

    // Once per sample, before the sample's values are read: one step of every moving group.
    // Returns the groups whose values were stepped (0 when nothing moves).
    std::uint32_t step(const params::SynthParams& params) { return moving == 0 ? 0 : step_moving(params); }

    // Plain values.
    std::uint8_t line_select = 0;      // 0..3 (4 or more read as 0)
    std::uint8_t line_modulation = 0;  // 0 none, 1 ring, 2 noise (others read as 0)
    std::uint8_t vibrato_wave = 0;     // 0..3
    std::uint8_t portamento_on = 0;
    std::int32_t octave = 0;
    std::int32_t detune_octave = 0;
    std::int32_t detune_note = 0;
    std::int32_t detune_fine = 0;

    // Smoothed values of the current sample.
    voice::LineVoiceSettings line1;
    voice::LineVoiceSettings line2;
    float gain = 1.0f;                  // linear
    float portamento_time = 0.1f;       // seconds per octave
    float vibrato_rate_setting = 0.0f;  // rounded 0..99 settings
    float vibrato_depth_setting = 0.0f;
    float vibrato_delay_setting = 0.0f;
    modulation::ModEnvSettings env1{};
    modulation::ModEnvSettings env2{};
    modulation::LfoSettings lfo1{};
    modulation::LfoSettings lfo2{};
    modulation::ModRoutes routes;

    // The groups whose smoothers move in this block (param_group bits).
    std::uint32_t moving = 0;

private:
    std::uint32_t step_moving(const params::SynthParams& params);
    void read_line_envelopes(const params::SynthParams& params, std::uint32_t groups);

    float tempo_bpm_ = 120.0f;
    float sample_rate_ = 44100.0f;
};

}  // namespace tarnel::engine
