#pragma once
// A choice among n variants (kind 3): an int parameter over 0..n-1 plus two static lists, the
// display names (what hosts and the editor show and typed text is matched against) and the
// stable ids (what saved states store).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "karvel/src/params/model/int_parameter.h"

namespace karvel::params {

using VariantList = std::span<const std::string_view>;

class EnumParameter {
public:
    // `names` and `ids` must outlive the parameter (static tables) and have the same, non-zero
    // length; the default index is clamped into the list.
    EnumParameter(std::string name, std::int32_t default_index, VariantList names, VariantList ids);
    EnumParameter(EnumParameter&& other) noexcept = default;
    EnumParameter& operator=(EnumParameter&&) = delete;

    EnumParameter&& with_flags(std::uint32_t bits) &&;
    void add_flags(std::uint32_t bits) { inner_.add_flags(bits); }

    const std::string& name() const { return inner_.name(); }
    const std::string& unit() const { return inner_.unit(); }  // always empty
    ParamHostFlags flags() const { return inner_.flags(); }
    std::int32_t variant_count() const { return static_cast<std::int32_t>(names_.size()); }
    std::int32_t step_count() const { return variant_count() - 1; }
    VariantList variant_names() const { return names_; }
    VariantList variant_ids() const { return ids_; }
    // Name and id of an index clamped into the list.
    std::string_view variant_name(std::int32_t index) const { return names_[clamp_index(index)]; }
    std::string_view variant_id(std::int32_t index) const { return ids_[clamp_index(index)]; }
    std::optional<std::int32_t> index_of_id(std::string_view id) const;

    std::int32_t value() const { return inner_.value(); }
    template <typename E>
    E value_as() const {
        return static_cast<E>(clamp_index(value()));
    }
    float normalized_value() const { return inner_.normalized_value(); }
    std::int32_t unmodulated_value() const { return inner_.unmodulated_value(); }
    float unmodulated_normalized_value() const { return inner_.unmodulated_normalized_value(); }
    float modulation_offset() const { return inner_.modulation_offset(); }
    std::int32_t default_value() const { return inner_.default_value(); }
    float default_normalized() const { return inner_.default_normalized(); }

    float to_normalized(std::int32_t index) const { return inner_.to_normalized(index); }
    std::int32_t to_plain(float normalized) const { return inner_.to_plain(normalized); }

    std::string value_text(float normalized, bool with_unit) const;
    std::string display_text() const { return std::string(variant_name(value())); }
    // The trimmed text must equal a display name exactly (case-sensitive).
    std::optional<float> text_to_normalized(std::string_view text) const;

    bool set_normalized(float normalized) const { return inner_.set_normalized(normalized); }
    // The index is clamped into the variant list.
    bool set_plain(std::int32_t index) const { return inner_.set_plain(index); }
    bool set_modulation_offset(float offset) const { return inner_.set_modulation_offset(offset); }
    // Selects the variant whose stable id equals `id`; false (and no change) when none does.
    bool set_from_id(std::string_view id) const;

    const ParamSmoother<std::int32_t>& smoothed() const { return inner_.smoothed(); }
    const IntParameter& as_int() const { return inner_; }
    // Construction only: every later write (the smoother's too) raises this count.
    void count_changes_in(const ChangeCount* changes) const { inner_.count_changes_in(changes); }

private:
    std::size_t clamp_index(std::int32_t index) const {
        if (index < 0) return 0;
        const auto i = static_cast<std::size_t>(index);
        return i < names_.size() ? i : names_.size() - 1;
    }

    VariantList names_;
    VariantList ids_;
    IntParameter inner_;
};

}  // namespace karvel::params
