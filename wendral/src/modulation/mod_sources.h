#pragma once
// The modulation views' vocabulary of sources and destinations: each source's display name,
// two-letter tag, colour and strip group, and the destinations' short names (their full names
// come from the instrument, see mod_instrument.h). Sources and
// destinations travel as bytes: sources 0..12, destinations 0 (Off) and 1..32, 255 for none.
// Every lookup takes any byte: one outside the table reads as empty text or a neutral grey.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "editor_runtime/src/core/color.h"

namespace wendral::modulation {

inline constexpr std::uint8_t k_none = 255;
inline constexpr std::uint8_t k_source_count = 13;
inline constexpr std::uint8_t k_last_destination = 32;

// Two characters per source, in source order.
inline constexpr std::string_view k_source_tags = "E1E2L1L2VLKTMWPBATRNBRPDPL";

// The strip's two groups, in the order their chips stand.
inline constexpr std::array<std::uint8_t, 5> k_voice_sources = {0, 1, 2, 3, 9};
inline constexpr std::array<std::uint8_t, 8> k_play_sources = {4, 5, 6, 7, 8, 10, 11, 12};

// "Env 1" .. "Pedal latch"; empty outside 0..12.
std::string_view source_name(std::uint8_t source);
// "E1" .. "PL"; empty outside 0..12.
std::string_view source_tag(std::uint8_t source);
// The source's opaque colour; #9aa0a8 outside 0..12.
runtime::Color source_colour(std::uint8_t source);
// LFO 1, LFO 2, Key track, Pitch bend and Random swing both ways by themselves.
bool source_is_bipolar(std::uint8_t source);

// The name in the few characters a route card's field has room for: the effect's short name
// and the parameter ("Dist Drive" for "FX Distortion Drive"), every one distinct; "Off"
// outside 0..32.
std::string_view destination_short_name(std::uint8_t destination);
// Whether a byte names one of the 32 destinations (not Off).
inline bool is_destination(std::uint8_t d) { return d >= 1 && d <= k_last_destination; }
inline bool is_source(std::uint8_t s) { return s < k_source_count; }

}  // namespace wendral::modulation
