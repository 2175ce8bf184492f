#pragma once
// How a factory preset behaves (bright, dark, short, sustained, evolving), computed from its
// converted envelopes and vibrato depth.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "tarnel/src/presets/preset.h"

namespace tarnel::presets {

// Bit mask; bit b set means the tag of bit b applies.
using CharacterTags = std::uint16_t;

inline constexpr CharacterTags kTagBright = 0x01;
inline constexpr CharacterTags kTagDark = 0x02;
inline constexpr CharacterTags kTagShort = 0x04;
inline constexpr CharacterTags kTagSustained = 0x08;
inline constexpr CharacterTags kTagEvolving = 0x10;
inline constexpr CharacterTags kTagWide = 0x20;        // named only; never computed
inline constexpr CharacterTags kTagInharmonic = 0x40;  // named only; never computed
inline constexpr CharacterTags kNamedTagsMask = 0x7F;

// Tags of preset values already converted to the parameter scale.
CharacterTags character_tags_of(const PresetValues& values);

// Tags of factory preset min(index, count - 1).
CharacterTags preset_character_tags(std::size_t index);

// OR of the tags (bits 0..6) of the listed presets; 0 for an empty list.
CharacterTags tag_union(std::span<const std::size_t> indices);

// Names of the set bits 0..6, in bit order ("Bright", "Dark", "Short", "Sustained",
// "Evolving", "Wide", "Inharmonic").
std::vector<std::string_view> character_tag_names(CharacterTags mask);

// Name of one tag bit (0..6); empty for other bits.
std::string_view character_tag_name(unsigned bit);

}  // namespace tarnel::presets
