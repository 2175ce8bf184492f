#include "karvel/src/effects/chorus/chorus_voices.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace karvel::effects {

ChorusVoiceGains chorus_voice_spread(std::uint8_t voice_count, float spread) {
    ChorusVoiceGains gains{};
    const int n = std::min<int>(voice_count, k_chorus_max_voices);
    if (n == 0) return gains;
    const float g = std::sqrt(2.0f / float(n));
    if (n == 1) {
        gains[0] = {g * 0.70710677f, g * 0.70710677f};
        return gains;
    }
    constexpr float quarter_pi = std::numbers::pi_v<float> / 4.0f;  // one factor: no overflow
    for (int i = 0; i < n; ++i) {
        const float pos = 2.0f * float(i) / float(n - 1) - 1.0f;
        const float theta = (1.0f + spread * pos) * quarter_pi;
        gains[i] = {g * std::cos(theta), g * std::sin(theta)};
    }
    return gains;
}

float chorus_voice_offset(std::uint8_t voice_count, std::uint8_t voice_index, float x) {
    if (voice_count < 2) return 0.0f;
    return x * (2.0f * float(voice_index) / float(voice_count - 1) - 1.0f);
}

}  // namespace karvel::effects
