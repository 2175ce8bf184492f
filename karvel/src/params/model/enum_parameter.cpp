/*
 * Implements a choice list as an int parameter whose value is a position in the name and id
 * tables. Text from a host is matched against the names and saved text against the ids; either
 * search yields an index, which the inner parameter normalizes or stores.
 */
#include "karvel/src/params/model/enum_parameter.h"

#include <fmt/format.h>

#include "karvel/src/params/model/text_format.h"
#include "karvel/src/util/fatal.h"

namespace karvel::params {
namespace {

VariantList checked(VariantList names, VariantList ids, const std::string& name) {
    // An empty list would make the range's upper bound -1, and unequal lists would let a valid
    // name index run past the ids.
    if (names.empty() || names.size() != ids.size()) {
        fatal_error(fmt::format("enum parameter '{}' has {} variant names and {} ids", name, names.size(), ids.size()));
    }
    return names;
}

// With 6 variants a default of 9 becomes 5. The count must not be zero, which checked() has
// already ruled out.
std::int32_t clamp_default(std::int32_t index, std::size_t n) {
    if (index < 0) return 0;
    return static_cast<std::size_t>(index) < n ? index : static_cast<std::int32_t>(n) - 1;
}

}  // namespace

// names_ is declared before inner_, so checked() runs before the sizes are used and before name is
// moved away.
EnumParameter::EnumParameter(std::string name, std::int32_t default_index, VariantList names, VariantList ids)
    : names_(checked(names, ids, name)), ids_(ids),
      inner_(std::move(name), clamp_default(default_index, names.size()),
             IntValueRange::linear(0, static_cast<std::int32_t>(names.size()) - 1)) {}

EnumParameter&& EnumParameter::with_flags(std::uint32_t bits) && {
    add_flags(bits);
    return std::move(*this);
}

std::optional<std::int32_t> EnumParameter::index_of_id(std::string_view id) const {
    for (std::size_t i = 0; i < ids_.size(); ++i) {
        if (ids_[i] == id) return static_cast<std::int32_t>(i);
    }
    return std::nullopt;
}

// The unit flag is ignored because the unit is always empty.
std::string EnumParameter::value_text(float normalized, bool) const {
    return std::string(variant_name(to_plain(normalized)));
}

std::optional<float> EnumParameter::text_to_normalized(std::string_view text) const {
    text = trim(text);
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (names_[i] == text) return to_normalized(static_cast<std::int32_t>(i));
    }
    return std::nullopt;
}

bool EnumParameter::set_from_id(std::string_view id) const {
    const auto index = index_of_id(id);
    if (!index) return false;
    // The result of set_plain() is dropped: true means the id was found, even if that variant was
    // already selected.
    set_plain(*index);
    return true;
}

}  // namespace karvel::params
