/*
 * Adapts the factory bank to the browser's catalog interface by forwarding each query to the free
 * functions of this namespace. It adds no state of its own, and a query that reaches the bank
 * first may trigger its build.
 */
#include "tarnel/src/presets/factory_preset_catalog.h"

#include "tarnel/src/presets/character_tags.h"
#include "tarnel/src/presets/factory_bank.h"
#include "tarnel/src/presets/preset_category.h"

namespace tarnel::presets {

std::size_t FactoryPresetCatalog::count() const { return factory_preset_count(); }

std::uint8_t FactoryPresetCatalog::category(std::size_t index) const {
    // Categories cross the interface as plain bytes; category_name() casts the byte back to the
    // enumeration.
    return static_cast<std::uint8_t>(preset_category(index));
}

std::string_view FactoryPresetCatalog::category_name(std::uint8_t category) const {
    return preset_category_name(static_cast<PresetCategory>(category));
}

std::uint16_t FactoryPresetCatalog::character_tags(std::size_t index) const { return preset_character_tags(index); }

std::string_view FactoryPresetCatalog::tag_name(unsigned bit) const { return character_tag_name(bit); }

void FactoryPresetCatalog::append_name(std::size_t index, std::string& out) const { preset_name(index, out); }

}  // namespace tarnel::presets
