#pragma once
// A continuous parameter (kind 0). Value cells are atomics that any thread may read; writes
// come from the thread that applies a change (host events, editor gestures, state restore).
// Parameters live inside their tree for the instance's whole life; they are moved only while
// the tree is being built.
#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "karvel/src/params/model/change_count.h"
#include "karvel/src/params/model/param_host_flags.h"
#include "karvel/src/params/model/param_smoother.h"
#include "karvel/src/params/model/smoothing_kind.h"
#include "karvel/src/params/model/text_functions.h"
#include "karvel/src/params/model/value_range.h"

namespace karvel::params {

class FloatParameter {
public:
    FloatParameter(std::string name, float default_value, ValueRange range);
    FloatParameter(FloatParameter&& other) noexcept;
    FloatParameter& operator=(FloatParameter&&) = delete;

    // Builders, each used at most once while the tree is built.
    FloatParameter&& with_smoother(SmoothingKind kind) &&;
    FloatParameter&& with_unit(std::string unit) &&;
    FloatParameter&& with_value_to_text(FloatToText fn) &&;
    FloatParameter&& with_text_to_value(TextToFloat fn) &&;
    FloatParameter&& with_flags(std::uint32_t bits) &&;  // bits are added
    FloatParameter&& with_step_size(float step) &&;
    void set_smoother(SmoothingKind kind) { smoother_.set_kind(std::move(kind)); }
    void set_unit(std::string unit) { unit_ = std::move(unit); }
    void set_value_to_text(FloatToText fn) { value_to_text_ = std::move(fn); }
    void set_text_to_value(TextToFloat fn) { text_to_value_ = std::move(fn); }
    void add_flags(std::uint32_t bits) { flags_ = flags_.with(bits); }
    // Construction only: every later write (the smoother's too) raises this count.
    void count_changes_in(const ChangeCount* changes) const {
        changes_ = changes;
        smoother_.count_changes_in(changes);
    }

    // Fixed attributes.
    const std::string& name() const { return name_; }
    const std::string& unit() const { return unit_; }
    ParamHostFlags flags() const { return flags_; }
    const ValueRange& range() const { return range_; }
    std::optional<float> step_size() const { return step_size_; }

    // Reads (any thread).
    float value() const { return value_.load(std::memory_order_relaxed); }
    float normalized_value() const { return normalized_.load(std::memory_order_relaxed); }
    float unmodulated_value() const { return unmodulated_.load(std::memory_order_relaxed); }
    float unmodulated_normalized_value() const { return unmodulated_normalized_.load(std::memory_order_relaxed); }
    float modulation_offset() const { return modulation_offset_.load(std::memory_order_relaxed); }
    float default_value() const { return default_; }
    float default_normalized() const { return to_normalized(default_); }

    float to_normalized(float plain) const { return range_.to_normalized(plain); }
    // Snapped to the step size when there is one.
    float to_plain(float normalized) const;

    // Text of the plain value the normalized value maps to.
    std::string value_text(float normalized, bool with_unit) const;
    // Text of a plain value as it stands.
    std::string plain_text(float plain, bool with_unit) const;
    // The current value with unit: what the editor's controls show.
    std::string display_text() const { return plain_text(value(), true); }
    // Typed text to a normalized value; nothing when it does not read or is not finite.
    std::optional<float> text_to_normalized(std::string_view text) const;

    // Writes; each returns whether the current value changed. A non-finite argument is
    // ignored: whatever sent it, a NaN never moves a parameter.
    bool set_normalized(float normalized) const;
    // Values from outside (saved states) are clamped into the range, so everything that
    // reads the parameter sees a value it was built for.
    bool set_plain(float plain) const;
    // Host modulation in normalized units.
    bool set_modulation_offset(float offset) const;

    // The per-sample smoother the audio code steps.
    const ParamSmoother<float>& smoothed() const { return smoother_; }

private:
    bool store_unmodulated(float plain) const;

    std::string name_;
    std::string unit_;
    FloatToText value_to_text_;
    TextToFloat text_to_value_;
    ParamHostFlags flags_;
    float default_;
    ValueRange range_;
    std::optional<float> step_size_;
    mutable std::atomic<float> value_;                    // [any]
    mutable std::atomic<float> normalized_;               // [any]
    mutable std::atomic<float> unmodulated_;              // [any]
    mutable std::atomic<float> unmodulated_normalized_;   // [any]
    mutable std::atomic<float> modulation_offset_{0.0f};  // [any]
    ParamSmoother<float> smoother_;
    mutable const ChangeCount* changes_ = nullptr;  // set before the parameter is shared
};

}  // namespace karvel::params
