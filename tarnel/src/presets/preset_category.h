#pragma once
// What kind of instrument a factory preset imitates, read from its identifier.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarnel::presets {

enum class PresetCategory : std::uint8_t {
    Init = 0,
    Bass = 1,
    Lead = 2,
    Keys = 3,
    Pluck = 4,
    Bell = 5,
    Percussion = 6,  // named, but no identifier maps to it: drums fall into FX
    Strings = 7,
    Brass = 8,
    Vocal = 9,
    Pad = 10,
    Drone = 11,
    Fx = 12,
};

inline constexpr std::size_t kPresetCategoryCount = 13;

// Display name ("Init", "Bass", ..., "FX"); empty for a value that is no category.
std::string_view preset_category_name(PresetCategory c);

// Category of an identifier: "qvbank_NN_" is dropped (the three bytes after the prefix are
// not examined) and the rest matched exactly against the name table; anything else is FX.
PresetCategory category_from_id(std::string_view id);

// Category of factory preset min(index, count - 1).
PresetCategory preset_category(std::size_t index);

}  // namespace tarnel::presets
