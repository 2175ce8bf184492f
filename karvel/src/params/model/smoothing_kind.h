#pragma once
// How a parameter's smoother moves toward a new target.
#include <atomic>
#include <cstdint>
#include <memory>

namespace karvel::params {

struct SmoothingKind {
    enum class Mode : std::uint8_t { none, linear, logarithmic, exponential, oversampling_scaled };

    Mode mode = Mode::none;
    float time_ms = 0.0f;
    // oversampling_scaled: the sample rate is multiplied by *factor before `inner` applies.
    std::shared_ptr<std::atomic<float>> factor;  // [any]
    std::shared_ptr<const SmoothingKind> inner;

    static SmoothingKind none() { return {}; }
    static SmoothingKind linear(float ms) { return {Mode::linear, ms, nullptr, nullptr}; }
    static SmoothingKind logarithmic(float ms) { return {Mode::logarithmic, ms, nullptr, nullptr}; }
    static SmoothingKind exponential(float ms) { return {Mode::exponential, ms, nullptr, nullptr}; }
    static SmoothingKind oversampling_scaled(std::shared_ptr<std::atomic<float>> factor, const SmoothingKind& inner);

    // Steps a change takes at this sample rate: 1 for none, round(sr * ms / 1000) for the
    // timed kinds, saturated to the unsigned 32-bit range (negative and NaN give 0).
    std::uint32_t steps(float sample_rate) const;
    // The timed kind that actually shapes the ramp (oversampling_scaled unwrapped).
    Mode effective_mode() const;
};

}  // namespace karvel::params
