#include "tarnel/src/voice/envelope_snapshot.h"

#include <algorithm>

namespace tarnel::voice {

EnvelopeSteps envelope_steps(std::int32_t sustain_param, std::int32_t end_param) {
    const std::int32_t sustain = std::clamp<std::int32_t>(sustain_param, 0, k_envelope_stage_count - 1);
    const std::int32_t end = std::max(std::clamp<std::int32_t>(end_param, 0, k_envelope_stage_count - 1), sustain);
    return {static_cast<std::uint8_t>(sustain), static_cast<std::uint8_t>(end)};
}

}  // namespace tarnel::voice
