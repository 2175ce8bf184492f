#pragma once
// One voice: a note played on two phase-distortion lines, with its six 8-step envelope runners,
// two modulation envelopes, two LFOs, noise generator and the voice manager's fade fields.
// Plain data owned by the voice manager; the audio thread alone touches it.
#include <array>
#include <cstdint>
#include <limits>

#include "tarnel/src/modulation/adsr.h"
#include "tarnel/src/modulation/lfo.h"
#include "tarnel/src/voice/envelope_runner.h"
#include "tarnel/src/voice/envelope_snapshot.h"

namespace tarnel::voice {

enum class FadeState : std::uint32_t {
    FadingOut = 0,          // fades, then goes idle (choke)
    FadingToRetrigger = 1,  // fades, then restarts with the pending note (steal)
    Playing = 2,            // no fade
};

// One-pole DC blocker state of a line's raw oscillator in ring mode.
struct RingDcState {
    float x_prev = 0.0f;
    float y_prev = 0.0f;
};

inline constexpr std::uint32_t k_template_lfo1_seed = 0x910A2DECu;
inline constexpr std::uint32_t k_template_lfo2_seed = 0x975835DEu;
inline constexpr std::uint32_t k_template_noise_seed = 0xCAFEF00Du;

struct Voice {
    // Key-follow cache: the four key-follow values (L1 DCA, L2 DCA, L1 DCW, L2 DCW) the
    // multipliers were computed for; NaN forces a recompute.
    std::array<float, 4> key_follow_keys{};
    std::array<float, 2> dca_rate_multiplier{1.0f, 1.0f};   // per line
    std::array<float, 2> dcw_level_multiplier{1.0f, 1.0f};  // per line

    // Per-sample results reused while their input holds (bit-identical): key and value pairs,
    // NaN keys force a recompute.
    static constexpr float k_no_key = std::numeric_limits<float>::quiet_NaN();
    float velocity_key = k_no_key;
    std::array<float, 3> velocity_scale_values{};  // timbre, amplitude, pitch
    float glide_key = k_no_key;
    float glide_ratio = 1.0f;  // 2^((glide_pitch - 69) / 12)
    std::array<float, 2> pitch_semitones_key{k_no_key, k_no_key};
    std::array<float, 2> pitch_ratio{1.0f, 1.0f};
    std::array<float, 2> dca_level_key{k_no_key, k_no_key};
    std::array<float, 2> dca_gain{0.0f, 0.0f};

    modulation::Lfo lfo1{0, 0.0f, k_template_lfo1_seed};
    modulation::Lfo lfo2{0, 0.0f, k_template_lfo2_seed};

    std::uint64_t age = 0;  // note counter at note start; larger is newer

    std::array<RingDcState, 2> ring_dc{};

    modulation::Adsr env1;
    modulation::Adsr env2;

    float velocity = 0.0f;     // 0..1
    float glide_pitch = 0.0f;  // fractional note number the lines follow

    std::array<float, 2> phase{0.0f, 0.0f};  // line phases in [0, 1)

    std::array<EnvelopeSnapshot, 2> dco_envelope{};  // pitch envelopes captured at note start

    std::uint32_t noise_state = k_template_noise_seed;
    float noise_phase = 0.0f;           // line 2's phase while noise mode is on
    std::uint32_t noise_countdown = 0;  // samples the current noise sign still holds
    std::uint8_t noise_sign = 0;        // 1 when the last noise value was >= 0

    float time = 0.0f;           // seconds since note start
    float random_value = 0.0f;   // [-1, 1), drawn at note start
    float velocity_gain = 1.0f;  // velocity curve of the note's velocity

    // Voice manager fields.
    float fade_gain = 1.0f;
    FadeState fade_state = FadeState::Playing;
    float pending_velocity = 0.0f;
    std::uint8_t pending_note = 0;
    float fade_countdown = 1.0f;
    bool pending_released = false;

    // Runners by line: index 0 line 1, index 1 line 2.
    std::array<EnvelopeRunner, 2> dco{};
    std::array<EnvelopeRunner, 2> dcw{};
    std::array<EnvelopeRunner, 2> dca{};

    std::uint8_t note = 0;  // MIDI note 0..127
    bool active = false;
    bool released = false;

    std::array<std::uint8_t, 2> wave_toggle{0, 0};  // 0 = wave A, 1 = wave B

    Voice();

    // Forget the key-follow multipliers: the next tick recomputes them.
    void invalidate_key_follow();
};

// The three generator seeds of voice k: LFO 1 and LFO 2 from SplitMix64 of 2k + 1 and 2k + 2
// (upper 32 bits), noise (k + 1) * 0x9E3779B9 with bit 0 set.
struct VoiceSeeds {
    std::uint32_t lfo1;
    std::uint32_t lfo2;
    std::uint32_t noise;
};
VoiceSeeds voice_seeds(std::uint32_t k);

// The standard SplitMix64 output for state s.
std::uint64_t splitmix64(std::uint64_t s);

// The template voice with the seeds of voice k.
Voice seeded_voice(std::uint32_t k);

}  // namespace tarnel::voice
