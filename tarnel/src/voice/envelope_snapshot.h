#pragma once
// One 8-step envelope as the runners read it for one sample: eight (rate, level) stages in the
// instrument's own scales (rate 0..99, or 0..106 for amplitude; level 0..123 for pitch, 0..99
// otherwise), the step at which it holds while the key is down and the last step.
#include <array>
#include <cstdint>

namespace tarnel::params {
struct QvEnvelopeParams;
}

namespace tarnel::voice {

inline constexpr int k_envelope_stage_count = 8;

struct EnvelopeStage {
    float rate = 0.0f;
    float level = 0.0f;
    bool operator==(const EnvelopeStage&) const = default;
};

struct EnvelopeSnapshot {
    std::array<EnvelopeStage, k_envelope_stage_count> stages{};
    std::uint8_t sustain_step = 0;  // 0..7
    std::uint8_t end_step = 0;      // 0..7, never below sustain_step
    bool operator==(const EnvelopeSnapshot&) const = default;
};

// The sustain and end steps from the two step parameters' plain values: the sustain step is
// clamped to 0..7 and the end step to sustain..7.
struct EnvelopeSteps {
    std::uint8_t sustain_step;
    std::uint8_t end_step;
};
EnvelopeSteps envelope_steps(std::int32_t sustain_param, std::int32_t end_param);

// [audio] The envelope for this sample: each rate and level is its parameter's next smoothed
// value (rounded to a whole number), so every call advances the group's sixteen smoothers by
// one sample.
EnvelopeSnapshot snapshot_envelope(const params::QvEnvelopeParams& group);
void snapshot_envelope(const params::QvEnvelopeParams& group, EnvelopeSnapshot& out);  // in place

// [audio] The envelope as a note captures it at its start: the plain rate and level values,
// no smoother advanced.
EnvelopeSnapshot capture_envelope(const params::QvEnvelopeParams& group);

}  // namespace tarnel::voice
