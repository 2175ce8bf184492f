#pragma once
// What the preset browser needs to know about the presets it lists. The instrument supplies
// it over its factory bank; the browser itself knows nothing of the bank.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace karvel::preset_browser {

class PresetCatalog {
public:
    virtual ~PresetCatalog() = default;

    // Number of presets (at least 1); indices run 0 .. count - 1.
    virtual std::size_t count() const = 0;
    // Category value of preset `index` (0 .. 12 for the factory categories).
    virtual std::uint8_t category(std::size_t index) const = 0;
    // Display name of a category value.
    virtual std::string_view category_name(std::uint8_t category) const = 0;
    // Character tag mask of preset `index` (bit b set: tag b applies).
    virtual std::uint16_t character_tags(std::size_t index) const = 0;
    // Name of tag bit `bit` (0 .. 6).
    virtual std::string_view tag_name(unsigned bit) const = 0;
    // Appends the preset's display name to `out`.
    virtual void append_name(std::size_t index, std::string& out) const = 0;
};

}  // namespace karvel::preset_browser
