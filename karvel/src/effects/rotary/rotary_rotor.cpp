#include "karvel/src/effects/rotary/rotary_rotor.h"

#include <cfloat>
#include <cmath>
#include <numbers>

#include "karvel/src/util/numeric.h"

namespace karvel::effects {

namespace {

constexpr float k_min_distance = 0.001f;
constexpr double k_facing_cutoff = 16000.0;  // Hz, falling 2.4 octaves toward the back
constexpr double k_back_cutoff = 3031.4329;  // 16000 * 2^-2.4
constexpr double k_back_level_db = -8.0;
constexpr float k_wall_image_x = -0.52f;     // mirror of the rotor axis in a wall at x = -0.26 m

// A state that overflowed restarts at 0 instead of staying NaN for good.
inline float one_pole_step(float& state, float value, float c) noexcept {
    state += (value - state) * c;
    if (!(std::fabs(state) >= 1e-24f && std::fabs(state) <= FLT_MAX)) state = 0.0f;
    return state;
}

}  // namespace

void RotaryDirectionTables::build(double rate) {
    const double top = 0.45 * rate;
    for (int i = 0; i <= 64; ++i) {
        const double x = i / 64.0;
        gain[i] = static_cast<float>(std::pow(10.0, k_back_level_db * x / 20.0));
        const double fc = i == 64 ? k_back_cutoff : k_facing_cutoff * std::pow(2.0, -2.4 * x);
        coefficient[i] = static_cast<float>(-std::expm1(-2.0 * std::numbers::pi * std::fmin(fc, top) / rate));
    }
}

RotaryDirectionTables::Entry RotaryDirectionTables::lookup(float u) const noexcept {
    const float p = num::clamp_ignore_nan((1.0f - num::clamp_ignore_nan(u, -1.0f, 1.0f)) * 0.5f, 0.0f, 1.0f) * 64.0f;
    const auto truncated = static_cast<std::size_t>(p);  // p is in [0, 64]
    const std::size_t i = truncated < 63 ? truncated : 63;
    const float f = p - static_cast<float>(i);
    return {gain[i] + (gain[i + 1] - gain[i]) * f,
            coefficient[i] + (coefficient[i + 1] - coefficient[i]) * f};
}

double rotor_ramp_coefficient(double seconds, double rate) {
    return -std::expm1(std::log(0.05) / (seconds * rate));
}

void RotorMotion::advance(double target, bool braking, double rate) noexcept {
    double c;
    if (braking) {
        target = 0.0;
        c = brake;
    } else {
        c = std::fabs(target) > std::fabs(speed) ? acceleration : deceleration;
    }
    speed += (target - speed) * c;
    if (target == 0.0 && std::fabs(speed) < 0.01) speed = 0.0;
    phase += speed / rate;
    phase -= std::floor(phase);
}

float read_linear(const DelayLine& ring, float delay) noexcept {
    // Up to length - 2, so the second tap never wraps round to the newest sample.
    const float top = static_cast<float>(ring.length() >= 2 ? ring.length() - 2 : 0);
    const float d = num::clamp_ignore_nan(delay, 0.0f, top);
    const auto f = static_cast<std::size_t>(d);
    const float a = ring.tap(f);
    const float b = ring.tap(f + 1);
    return a + (b - a) * (d - static_cast<float>(f));
}

StereoSample rotary_rotor(const RotorVoice& rotor, float rate, const RotaryDirectionTables& tables,
                          RotorStates& states, const MicPair& mics, float distance) noexcept {
    const float theta = 2.0f * std::numbers::pi_v<float> * static_cast<float>(rotor.phase);
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    const Point source{rotor.radius * c, rotor.radius * s};
    const Point image{k_wall_image_x - source.x, source.y};
    const float samples_per_metre = rate / static_cast<float>(k_speed_of_sound);

    auto read = [&](float d) {
        return rotor.cubic_reads ? rotor.ring->read(d) : read_linear(*rotor.ring, d);
    };

    float out[2];
    const Point mic_points[2] = {mics.left, mics.right};
    for (int m = 0; m < 2; ++m) {
        const Point mic = mic_points[m];
        const float dx = mic.x - source.x;
        const float dy = mic.y - source.y;
        const float dist = std::fmax(std::sqrt(dx * dx + dy * dy), k_min_distance);
        const auto direct = tables.lookup((dx * c + dy * s) / dist);
        const float value = read(samples_per_metre * dist);
        float sum = (distance / dist) * one_pole_step(states[2 * m], value, direct.coefficient) * direct.gain;

        if (rotor.wall_gain > 0.0f) {
            const float ix = mic.x - image.x;
            const float iy = mic.y - image.y;
            const float dist2 = std::fmax(std::sqrt(ix * ix + iy * iy), k_min_distance);
            // The image faces (-cos, sin).
            const auto reflected = tables.lookup((s * iy - c * ix) / dist2);
            const float value2 = read(samples_per_metre * dist2);
            sum += (distance / dist2) * one_pole_step(states[2 * m + 1], value2, reflected.coefficient) *
                   reflected.gain * rotor.wall_gain;
        }
        out[m] = sum;
    }
    return {out[0], out[1]};
}

}  // namespace karvel::effects
