#include "tarnel/src/modulation/lfo.h"

#include <cmath>

#include "karvel/src/tempo/sync_rate.h"
#include "karvel/src/util/numeric.h"
#include "karvel/src/util/xorshift32.h"

namespace tarnel::modulation {

namespace num = karvel::num;

namespace {
constexpr float k_two_pi = 6.2831855f;
constexpr float k_phase_scale = 1.0f / 16777216.0f;  // 2^-24
constexpr float k_held_scale = 4.656612873e-10f;     // 2^-31

// The sine of a float argument to within a few units in the last place of double precision,
// rounded to float: the correctly rounded sine in all but the rarest cases, at a fraction of a
// library call. The argument comes from one turn (0 to 2 pi).
float lfo_sine(float x) {
    using namespace tarnel::modulation::lfo_sine_terms;
    const auto& s = k_sine_polynomial;
    const double xd = x;
    const double n = (xd * (1.0 / k_two_pi_hi) + k_round) - k_round;
    const double r = (xd - n * k_two_pi_hi) - n * k_two_pi_lo;
    double b = r < 0.0 ? -r : r;
    if (b > k_half_pi) b = k_pi - b;
    const double u = b * b;
    const double v = b * ((((((s[6] * u + s[5]) * u + s[4]) * u + s[3]) * u + s[2]) * u + s[1]) * u + s[0]);
    return static_cast<float>(r < 0.0 ? -v : v);
}
}  // namespace

void Lfo::draw_held() {
    karvel::Xorshift32 random{random_state};
    random_state = random.next();
    held = static_cast<float>(static_cast<std::int32_t>(random_state)) * k_held_scale;
}

void Lfo::skip(std::uint64_t increment, std::uint8_t shape, std::uint32_t samples) {
    if (shape == lfo_shape::sample_hold) {
        // Every carry out of the 64-bit phase is one wrap.
        const unsigned __int128 end =
            static_cast<unsigned __int128>(phase) + static_cast<unsigned __int128>(increment) * samples;
        for (auto wraps = static_cast<std::uint64_t>(end >> 64); wraps > 0; --wraps) draw_held();
    }
    phase += increment * samples;
}

float Lfo::value(std::uint8_t shape, float delay_s, float time_s) const {
    // The top 24 bits of the phase, in [0, 1).
    const float p = static_cast<float>(phase >> 40) * k_phase_scale;
    float value;
    switch (shape) {
        case lfo_shape::tri: value = p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p; break;
        case lfo_shape::saw: value = 2.0f * p - 1.0f; break;
        case lfo_shape::rsaw: value = 1.0f - 2.0f * p; break;
        case lfo_shape::square: value = p < 0.5f ? 1.0f : -1.0f; break;
        case lfo_shape::sample_hold: value = held; break;
        default: value = lfo_sine(k_two_pi * p); break;
    }

    if (delay_s > 0.0f) value *= num::clamp_ignore_nan((time_s - delay_s) / (0.5f * delay_s), 0.0f, 1.0f);
    return value;
}

std::uint64_t lfo_increment(float rate_hz, float sample_rate) {
    const double cycles = static_cast<double>(rate_hz) / static_cast<double>(sample_rate);
    return num::saturating_cast<std::uint64_t>(cycles * 18446744073709551616.0);  // 2^64
}

float lfo_rate_hz(float rate_hz, std::uint8_t sync_choice, float tempo_bpm) {
    if (const auto synced = karvel::tempo::sync_rate_hz(sync_choice, tempo_bpm)) return *synced;
    return rate_hz;
}

}  // namespace tarnel::modulation
