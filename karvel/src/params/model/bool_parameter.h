#pragma once
// An on/off parameter (kind 2). No range and no smoother: the audio code reads it directly.
#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "karvel/src/params/model/change_count.h"

#include "karvel/src/params/model/param_host_flags.h"
#include "karvel/src/params/model/text_functions.h"

namespace karvel::params {

class BoolParameter {
public:
    BoolParameter(std::string name, bool default_value);
    BoolParameter(BoolParameter&& other) noexcept;
    BoolParameter& operator=(BoolParameter&&) = delete;

    BoolParameter&& with_value_to_text(BoolToText fn) &&;
    BoolParameter&& with_text_to_value(TextToBool fn) &&;
    BoolParameter&& with_flags(std::uint32_t bits) &&;
    void set_value_to_text(BoolToText fn) { value_to_text_ = std::move(fn); }
    void set_text_to_value(TextToBool fn) { text_to_value_ = std::move(fn); }
    void add_flags(std::uint32_t bits) { flags_ = flags_.with(bits); }
    // Construction only: every later write raises this count.
    void count_changes_in(const ChangeCount* changes) const { changes_ = changes; }

    const std::string& name() const { return name_; }
    // Bool parameters of this system carry no unit.
    const std::string& unit() const { return unit_; }
    ParamHostFlags flags() const { return flags_; }

    bool value() const { return value_.load(std::memory_order_relaxed); }
    float normalized_value() const { return normalized_.load(std::memory_order_relaxed); }
    bool unmodulated_value() const { return unmodulated_.load(std::memory_order_relaxed); }
    float unmodulated_normalized_value() const { return unmodulated_normalized_.load(std::memory_order_relaxed); }
    float modulation_offset() const { return modulation_offset_.load(std::memory_order_relaxed); }
    bool default_value() const { return default_; }
    float default_normalized() const { return default_ ? 1.0f : 0.0f; }

    // The plain form of a bool is its 0/1 number.
    static float to_normalized(float plain) { return plain; }
    static float to_plain(float normalized) { return normalized; }

    // "On" / "Off" (or the function's text) for normalized > 0.5.
    std::string value_text(float normalized, bool with_unit) const;
    std::string plain_text(bool on) const;
    std::string display_text() const { return plain_text(value()); }
    // "on" or "true" in any ASCII case give 1, every other text 0.
    std::optional<float> text_to_normalized(std::string_view text) const;

    // Writes; each returns whether the current value changed. A non-finite normalized value
    // or offset is ignored.
    bool set_normalized(float normalized) const;
    bool set_plain(bool on) const;
    bool set_modulation_offset(float offset) const;

private:
    bool store_unmodulated(bool on) const;

    std::string name_;
    std::string unit_;
    BoolToText value_to_text_;
    TextToBool text_to_value_;
    ParamHostFlags flags_;
    bool default_;
    mutable std::atomic<bool> value_;                     // [any]
    mutable std::atomic<float> normalized_;               // [any]
    mutable std::atomic<bool> unmodulated_;               // [any]
    mutable std::atomic<float> unmodulated_normalized_;   // [any]
    mutable std::atomic<float> modulation_offset_{0.0f};  // [any]
    mutable const ChangeCount* changes_ = nullptr;        // set before the parameter is shared
};

}  // namespace karvel::params
