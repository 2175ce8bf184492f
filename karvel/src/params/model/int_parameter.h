#pragma once
// A stepped integer parameter (kind 1); also the value store of enum parameters.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "karvel/src/params/model/change_count.h"
#include "karvel/src/params/model/int_value_range.h"
#include "karvel/src/params/model/param_host_flags.h"
#include "karvel/src/params/model/param_smoother.h"
#include "karvel/src/params/model/smoothing_kind.h"
#include "karvel/src/params/model/text_functions.h"

namespace karvel::params {

class IntParameter {
public:
    IntParameter(std::string name, std::int32_t default_value, IntValueRange range);
    IntParameter(IntParameter&& other) noexcept;
    IntParameter& operator=(IntParameter&&) = delete;

    // Builders, each used at most once while the tree is built.
    IntParameter&& with_smoother(SmoothingKind kind) &&;
    IntParameter&& with_unit(std::string unit) &&;
    IntParameter&& with_value_to_text(IntToText fn) &&;
    IntParameter&& with_text_to_value(TextToInt fn) &&;
    IntParameter&& with_flags(std::uint32_t bits) &&;  // bits are added
    void set_smoother(SmoothingKind kind) { smoother_.set_kind(std::move(kind)); }
    void set_unit(std::string unit) { unit_ = std::move(unit); }
    void set_value_to_text(IntToText fn) { value_to_text_ = std::move(fn); }
    void set_text_to_value(TextToInt fn) { text_to_value_ = std::move(fn); }
    void add_flags(std::uint32_t bits) { flags_ = flags_.with(bits); }
    // Construction only: every later write (the smoother's too) raises this count.
    void count_changes_in(const ChangeCount* changes) const {
        changes_ = changes;
        smoother_.count_changes_in(changes);
    }

    const std::string& name() const { return name_; }
    const std::string& unit() const { return unit_; }
    ParamHostFlags flags() const { return flags_; }
    const IntValueRange& range() const { return range_; }
    std::int32_t step_count() const { return range_.step_count(); }

    std::int32_t value() const { return value_.load(std::memory_order_relaxed); }
    float normalized_value() const { return normalized_.load(std::memory_order_relaxed); }
    std::int32_t unmodulated_value() const { return unmodulated_.load(std::memory_order_relaxed); }
    float unmodulated_normalized_value() const { return unmodulated_normalized_.load(std::memory_order_relaxed); }
    float modulation_offset() const { return modulation_offset_.load(std::memory_order_relaxed); }
    std::int32_t default_value() const { return default_; }
    float default_normalized() const { return to_normalized(default_); }

    float to_normalized(std::int32_t plain) const { return range_.to_normalized(plain); }
    std::int32_t to_plain(float normalized) const { return range_.to_plain(normalized); }

    std::string value_text(float normalized, bool with_unit) const;
    std::string plain_text(std::int32_t plain, bool with_unit) const;
    std::string display_text() const { return plain_text(value(), true); }
    // Typed text to a normalized value (clamped into the range); nothing when it does not read.
    std::optional<float> text_to_normalized(std::string_view text) const;

    // Writes; each returns whether the current value changed. A non-finite normalized value
    // or offset is ignored.
    bool set_normalized(float normalized) const;
    // Values from outside (saved states) are clamped into the range.
    bool set_plain(std::int32_t plain) const;
    bool set_modulation_offset(float offset) const;

    const ParamSmoother<std::int32_t>& smoothed() const { return smoother_; }

private:
    bool store_unmodulated(std::int32_t plain) const;

    std::string name_;
    std::string unit_;
    IntToText value_to_text_;
    TextToInt text_to_value_;
    ParamHostFlags flags_;
    std::int32_t default_;
    IntValueRange range_;
    mutable std::atomic<std::int32_t> value_;             // [any]
    mutable std::atomic<float> normalized_;               // [any]
    mutable std::atomic<std::int32_t> unmodulated_;       // [any]
    mutable std::atomic<float> unmodulated_normalized_;   // [any]
    mutable std::atomic<float> modulation_offset_{0.0f};  // [any]
    ParamSmoother<std::int32_t> smoother_;
    mutable const ChangeCount* changes_ = nullptr;  // set before the parameter is shared
};

}  // namespace karvel::params
