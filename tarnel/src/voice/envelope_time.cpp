/*
 * Picks a kind's time constants and interpolates geometrically between its long and short times by
 * rate.
 */
#include "tarnel/src/voice/envelope_time.h"

#include <cmath>

#include "karvel/src/util/numeric.h"

namespace tarnel::voice {

namespace {
constexpr EnvelopeTimes k_dco{239.62f, 0.005697f, 0.0f, 78.0f};
constexpr EnvelopeTimes k_dcw{116.573f, 0.002797f, 0.001f, 99.0f};
constexpr EnvelopeTimes k_dca{78.467f, 0.002881f, 0.0015f, 99.0f};
}  // namespace

EnvelopeTimes envelope_times(EnvelopeKind kind) {
    switch (kind) {
        case EnvelopeKind::Dco: return k_dco;
        case EnvelopeKind::Dcw: return k_dcw;
        default: return k_dca;
    }
}

float envelope_full_scale_time(EnvelopeKind kind, float rate) {
    const EnvelopeTimes t = envelope_times(kind);
    const float r = karvel::num::clamp_ignore_nan(rate, 0.0f, 106.0f);
    // Rate 99 makes the exponent 0 and gives short_s. DCA rate 106 gives about 0.0014 s, under
    // shortest_s, which is not applied here.
    return t.short_s * std::pow(t.long_s / t.short_s, (99.0f - r) / 99.0f);
}

}  // namespace tarnel::voice
