#pragma once
// One 8-step envelope's parameters: a rate and a level per stage, the sustain step and the end
// step. Values keep the instrument's own scales (rates 0..99, or 0..106 for amplitude; levels
// 0..123 for pitch, else 0..99); the voice converts them where it uses them.
#include <array>
#include <cstdint>
#include <string>

#include "karvel/src/params/model/int_parameter.h"
#include "karvel/src/params/model/param_list.h"

namespace tarnel::params {

enum class QvEnvelopeKind : std::uint8_t { pitch = 0, timbre = 1, amplitude = 2 };

inline constexpr std::size_t k_qv_stage_count = 8;

struct QvEnvelopeParams {
    // Pitch envelope: every rate 10, every level 0, sustain and end step 0.
    static QvEnvelopeParams make_flat(const std::string& group);
    // Stage 0 (a, 99), stage 1 (b, c), stage 2 (10, c), stage 3 (d, 0), stages 4..7 (50, 0),
    // sustain step 2, end step 3.
    static QvEnvelopeParams make_shaped(const std::string& group, QvEnvelopeKind kind, std::int32_t a, std::int32_t b,
                                        std::int32_t c, std::int32_t d);

    // Leaves "r0", "l0", ... "r7", "l7", "es", "en".
    karvel::params::ParamList list_params() const;

    std::array<karvel::params::IntParameter, k_qv_stage_count> rates;
    std::array<karvel::params::IntParameter, k_qv_stage_count> levels;
    karvel::params::IntParameter sustain_step;  // 0..7
    karvel::params::IntParameter end_step;      // 0..7
};

}  // namespace tarnel::params
