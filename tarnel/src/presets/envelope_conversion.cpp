/*
 * Maps raw 0..127 envelope numbers to the parameter scale with integer arithmetic, using a
 * separate curve for each envelope kind and for rate and level. The stage converters work on
 * single numbers, and the envelope function applies them in place.
 */
#include "tarnel/src/presets/envelope_conversion.h"

#include <algorithm>

#include "karvel/src/util/numeric.h"

namespace tarnel::presets {

namespace {

// Linear map of 1..(full - 1) onto 1..98 with 0 and `full` pinned to 0 and 99 (floor
// division: products stay below 12,574).
std::int32_t scale_to_99(std::int32_t c, std::int32_t full) {
    if (c == 0) return 0;
    if (c == full) return 99;
    // Raw 64 of 127 gives 6336 / 127 = 49, plus 1 = 50.
    return c * 99 / full + 1;
}

}  // namespace

std::int32_t convert_stage_rate(EnvelopeKind kind, float raw) {
    const std::int32_t v = karvel::num::round_saturating<std::int32_t>(raw);
    const std::int32_t c = std::clamp(v, 0, 127);
    switch (kind) {
        case EnvelopeKind::Dco: return scale_to_99(c, 127);
        case EnvelopeKind::Dcw:
            if (v < 9) return 0;
            if (v >= 127) return 99;
            // Here v is 9..126: 9 gives 1 and 126 gives 99.
            return 99 * (v - 8) / 119 + 1;
        case EnvelopeKind::Dca: return scale_to_99(c, 119);  // 120..127 give 100..106
    }
    return 0;
}

std::int32_t convert_stage_level(EnvelopeKind kind, float raw) {
    const std::int32_t v = karvel::num::round_saturating<std::int32_t>(raw);
    const std::int32_t c = std::clamp(v, 0, 127);
    switch (kind) {
        case EnvelopeKind::Dco: return v < 64 ? c : c - 4;
        case EnvelopeKind::Dcw: return scale_to_99(c, 127);
        // Raw 28 still gives 0, 29 gives 1 and 127 gives 99.
        case EnvelopeKind::Dca: return v <= 27 ? 0 : std::min(v, 127) - 28;
    }
    return 0;
}

// Run this once per envelope: a second pass would take converted values for raw ones, turning a
// DCW level of 64 into 50 and then 39.
void convert_envelope_scale(QvEnvelope& env, EnvelopeKind kind) {
    for (QvStage& s : env.stages) {
        s.rate = static_cast<float>(convert_stage_rate(kind, s.rate));
        s.level = static_cast<float>(convert_stage_level(kind, s.level));
    }
}

void repair_end_step(QvEnvelope& env) { env.end_step = std::max(env.end_step, env.sustain_step); }

}  // namespace tarnel::presets
