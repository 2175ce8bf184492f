/*
 * Copies an envelope's parameter group into the plain eight-stage snapshot the runners read. One
 * template does the copying, and its callers differ only in the reader they pass:
 * snapshot_envelope takes the next smoothed value of each rate and level, capture_envelope the
 * plain value. The sustain and end steps are plain values on both paths.
 */
#include "tarnel/src/voice/envelope_snapshot.h"

#include <algorithm>

#include "tarnel/src/params/qv_envelope_params.h"

namespace tarnel::voice {

EnvelopeSteps envelope_steps(std::int32_t sustain_param, std::int32_t end_param) {
    const std::int32_t sustain = std::clamp<std::int32_t>(sustain_param, 0, k_envelope_stage_count - 1);
    // An end step below the sustain step is raised to it: sustain 5 with end 2 gives 5 and 5.
    const std::int32_t end = std::max(std::clamp<std::int32_t>(end_param, 0, k_envelope_stage_count - 1), sustain);
    return {static_cast<std::uint8_t>(sustain), static_cast<std::uint8_t>(end)};
}

namespace {
template <typename Read>
void read_envelope(const params::QvEnvelopeParams& group, Read read, EnvelopeSnapshot& e) {
    // The loop runs to the parameter group's count but indexes the snapshot's stages, so the two
    // must agree.
    static_assert(params::k_qv_stage_count == static_cast<std::size_t>(k_envelope_stage_count));
    for (std::size_t i = 0; i < params::k_qv_stage_count; ++i) {
        e.stages[i].rate = static_cast<float>(read(group.rates[i]));
        e.stages[i].level = static_cast<float>(read(group.levels[i]));
    }
    const EnvelopeSteps steps = envelope_steps(group.sustain_step.value(), group.end_step.value());
    e.sustain_step = steps.sustain_step;
    e.end_step = steps.end_step;
}
}  // namespace

void snapshot_envelope(const params::QvEnvelopeParams& group, EnvelopeSnapshot& out) {
    read_envelope(
        group, [](const karvel::params::IntParameter& p) { return p.smoothed().next(); }, out);
}

EnvelopeSnapshot snapshot_envelope(const params::QvEnvelopeParams& group) {
    EnvelopeSnapshot e;
    snapshot_envelope(group, e);
    return e;
}

EnvelopeSnapshot capture_envelope(const params::QvEnvelopeParams& group) {
    EnvelopeSnapshot e;
    read_envelope(
        group, [](const karvel::params::IntParameter& p) { return p.value(); }, e);
    return e;
}

}  // namespace tarnel::voice
