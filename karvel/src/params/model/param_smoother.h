#pragma once
// Per-sample smoothing of one parameter. The audio thread calls next() once per sample while
// another thread may retarget or reset it; every field is a single-word atomic, so each stays a
// valid number, and the latest target wins: a jump made while a ramp runs is not undone.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "karvel/src/params/model/change_count.h"
#include "karvel/src/params/model/smoothing_kind.h"
#include "karvel/src/util/numeric.h"

namespace karvel::params {

// T is float (float parameters) or std::int32_t (int and enum parameters). Int smoothers keep
// their running value as float and round on output.
template <typename T>
class ParamSmoother {
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, std::int32_t>);

public:
    ParamSmoother() = default;
    explicit ParamSmoother(SmoothingKind kind) : kind_(std::move(kind)) {}
    ParamSmoother(ParamSmoother&& other) noexcept : kind_(std::move(other.kind_)), changes_(other.changes_) {
        steps_left_.store(other.steps_left_.load(std::memory_order_relaxed), std::memory_order_relaxed);
        step_.store(other.step_.load(std::memory_order_relaxed), std::memory_order_relaxed);
        current_.store(other.current_.load(std::memory_order_relaxed), std::memory_order_relaxed);
        target_.store(other.target_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
    ParamSmoother& operator=(ParamSmoother&&) = delete;

    const SmoothingKind& kind() const { return kind_; }
    // Construction only, before the parameter is shared.
    void set_kind(SmoothingKind kind) { kind_ = std::move(kind); }
    // Construction only: retargets and resets raise this count.
    void count_changes_in(const ChangeCount* changes) const { changes_ = changes; }
    bool is_smoothing() const { return steps_left_.load(std::memory_order_relaxed) > 0; }
    std::int32_t steps_left() const { return steps_left_.load(std::memory_order_relaxed); }
    T target() const { return target_.load(std::memory_order_relaxed); }

    // Starts a ramp from the current smoothed value to `target`.
    void set_target(float sample_rate, T target) const {
        target_.store(target, std::memory_order_relaxed);
        const std::uint32_t steps = kind_.steps(sample_rate);
        const std::int32_t left = steps > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())
                                      ? std::numeric_limits<std::int32_t>::max()
                                      : static_cast<std::int32_t>(steps);
        float step = 0.0f;
        if (left >= 1) {
            const float current = current_.load(std::memory_order_relaxed);
            const float t = static_cast<float>(target);
            switch (kind_.effective_mode()) {
                case SmoothingKind::Mode::linear: step = (t - current) / static_cast<float>(left); break;
                case SmoothingKind::Mode::logarithmic: {
                    // Needs a non-zero start of the target's sign; otherwise (a smoother never
                    // reset) jump on the next sample instead of ramping through NaN.
                    const double ratio = static_cast<double>(t) / static_cast<double>(current);
                    step = static_cast<float>(std::pow(ratio, 1.0 / left));
                    if (!(ratio > 0.0) || !std::isfinite(step) || !(step > 0.0f)) {
                        step = 0.0f;
                        steps_left_.store(1, std::memory_order_relaxed);
                        raise_changes();
                        return;
                    }
                    break;
                }
                case SmoothingKind::Mode::exponential: step = static_cast<float>(std::pow(0.0001, 1.0 / left)); break;
                default: step = 0.0f; break;
            }
        }
        step_.store(step, std::memory_order_relaxed);
        steps_left_.store(left, std::memory_order_relaxed);
        raise_changes();
    }

    // Jumps to `value` with no ramp.
    void reset(T value) const {
        target_.store(value, std::memory_order_relaxed);
        current_.store(static_cast<float>(value), std::memory_order_relaxed);
        steps_left_.store(0, std::memory_order_relaxed);
        raise_changes();
    }

    // The next smoothed value; lands exactly on the target on the last step.
    T next() const {
        T target;
        std::int32_t left;
        // The step is claimed with a compare-exchange: a reset or retarget another thread makes
        // meanwhile wins, and the audio thread never writes back the count it read before it.
        do {
            target = target_.load(std::memory_order_relaxed);
            left = steps_left_.load(std::memory_order_relaxed);
            if (left < 1) return target;
        } while (!steps_left_.compare_exchange_weak(left, left - 1, std::memory_order_relaxed));
        --left;
        float result;
        if (left == 0) {
            result = static_cast<float>(target);
        } else {
            const float current = current_.load(std::memory_order_relaxed);
            const float step = step_.load(std::memory_order_relaxed);
            const float t = static_cast<float>(target);
            switch (kind_.effective_mode()) {
                case SmoothingKind::Mode::linear: result = current + step; break;
                case SmoothingKind::Mode::logarithmic: result = current * step; break;
                case SmoothingKind::Mode::exponential: result = t * (1.0f - step) + current * step; break;
                default: result = t; break;
            }
        }
        current_.store(result, std::memory_order_relaxed);
        if constexpr (std::is_same_v<T, float>) {
            return result;
        } else {
            return num::round_saturating<std::int32_t>(result);
        }
    }

private:
    void raise_changes() const {
        if (changes_) changes_->raise();
    }

    SmoothingKind kind_;
    mutable const ChangeCount* changes_ = nullptr;     // set before the parameter is shared
    mutable std::atomic<std::int32_t> steps_left_{0};  // [any]
    mutable std::atomic<float> step_{0.0f};            // [any]
    mutable std::atomic<float> current_{0.0f};         // [any]
    mutable std::atomic<T> target_{T{}};               // [any]
};

}  // namespace karvel::params
