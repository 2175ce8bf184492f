#include "tarnel/src/modulation/mod_amount_text.h"

#include <cmath>

#include <fmt/format.h>

namespace tarnel::modulation {

namespace {
// A number that shows as zero at `decimals` is written as +0 so the text never reads "-0".
float without_negative_zero(float x, int decimals) {
    const float scale = std::pow(10.0f, static_cast<float>(decimals));
    return std::round(x * scale) == 0.0f ? 0.0f : x;
}
}  // namespace

std::string mod_amount_text(bool is_pitch, float amount) {
    if (is_pitch) {
        const float semitones = amount * 12.0f;
        if (std::fabs(semitones) < 1.0f) return fmt::format("{:+.0f} ct", without_negative_zero(semitones * 100.0f, 0));
        return fmt::format("{:+.1f} st", without_negative_zero(semitones, 1));
    }
    return fmt::format("{:+.2f}", without_negative_zero(amount, 2));
}

}  // namespace tarnel::modulation
