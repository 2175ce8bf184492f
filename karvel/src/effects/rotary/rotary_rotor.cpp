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

inline float at_least_min_distance(float d) noexcept { return d > k_min_distance ? d : k_min_distance; }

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
        coefficient[i] = static_cast<float>(-std::expm1(-2.0 * std::numbers::pi * num::min_ignore_nan(fc, top) / rate));
    }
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
    // phase -= floor(phase); a step is far below one turn, so one wrap either way suffices.
    if (phase >= 1.0) {
        phase -= 1.0;
    } else if (phase < 0.0) {
        phase += 1.0;
    }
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
        const float dist = at_least_min_distance(std::sqrt(dx * dx + dy * dy));
        const float inv = 1.0f / dist;
        const auto direct = tables.lookup((dx * c + dy * s) * inv);
        const float value = read(samples_per_metre * dist);
        float sum = distance * inv * one_pole_step(states[2 * m], value, direct.coefficient) * direct.gain;

        if (rotor.wall_gain > 0.0f) {
            const float ix = mic.x - image.x;
            const float iy = mic.y - image.y;
            const float dist2 = at_least_min_distance(std::sqrt(ix * ix + iy * iy));
            const float inv2 = 1.0f / dist2;
            // The image faces (-cos, sin).
            const auto reflected = tables.lookup((s * iy - c * ix) * inv2);
            const float value2 = read(samples_per_metre * dist2);
            sum += distance * inv2 * one_pole_step(states[2 * m + 1], value2, reflected.coefficient) *
                   reflected.gain * rotor.wall_gain;
        }
        out[m] = sum;
    }
    return {out[0], out[1]};
}

}  // namespace karvel::effects
