#pragma once
// The factory bank as the preset browser sees it: names, categories and character tags.
#include "karvel/src/preset_browser/preset_catalog.h"

namespace tarnel::presets {

class FactoryPresetCatalog final : public karvel::preset_browser::PresetCatalog {
public:
    std::size_t count() const override;
    std::uint8_t category(std::size_t index) const override;
    std::string_view category_name(std::uint8_t category) const override;
    std::uint16_t character_tags(std::size_t index) const override;
    std::string_view tag_name(unsigned bit) const override;
    void append_name(std::size_t index, std::string& out) const override;
};

}  // namespace tarnel::presets
