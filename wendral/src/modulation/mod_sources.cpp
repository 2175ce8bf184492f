/*
 * Answers lookups by source or destination byte from constant tables. Each lookup checks the
 * byte's range before it indexes, slices or shifts, and the returned text is a view of constant
 * data that needs no owner.
 */
#include "wendral/src/modulation/mod_sources.h"

#include "karvel/src/params/matrix/mod_source.h"
#include "wendral/src/theme/palette.h"

namespace wendral::modulation {

namespace palette = theme::palette;

namespace {
// Indexed by source, in the same order as k_source_tags. A missing entry would still compile and
// read as zero, so a new source needs its colour added here.
constexpr std::array<std::uint32_t, k_source_count> k_source_rgb = {
    0xff8a3d, 0x22c9dc, 0xcb63b6, 0x5ece6d, 0x6a9dea, 0x4dbbbb, 0xe6c44a,
    0xa98be8, 0xe8697a, 0xb0b6be, 0xc7d26b, 0x7fd6b0, 0x3fa886,
};
constexpr std::uint32_t k_bipolar_mask = 0x2AC;  // sources 2, 3, 5, 7, 9

// Entry 0 is Off, so a destination byte is the index itself and the table is one longer than
// k_last_destination.
constexpr std::array<std::string_view, k_last_destination + 1> k_destination_short_names = {
    "Off",         "Pitch",         "Amp",          "Line 1 Timbre", "Line 2 Timbre", "Line 1 Level", "Line 2 Level",
    "Detune",      "Vibrato Depth", "Vibrato Rate", "Filter Cutoff", "Filter Reso",   "Filter Mix",   "Dist Drive",
    "Dist Tone",   "Dist Mix",      "Chorus Rate",  "Chorus Depth",  "Chorus Mix",    "Flange Rate",  "Flange Depth",
    "Flange Fdbk", "Flange Mix",    "Delay Time",   "Delay Fdbk",    "Delay Mix",     "Reverb Size",  "Reverb Damp",
    "Reverb Mix",  "EQ Low Gain",   "EQ Mid Freq",  "EQ Mid Gain",   "EQ High Gain",
};
}  // namespace

std::string_view source_name(std::uint8_t s) {
    return is_source(s) ? karvel::params::matrix::k_mod_source_names[s] : std::string_view{};
}

// Source 5 starts at character 10, which gives "KT".
std::string_view source_tag(std::uint8_t s) { return is_source(s) ? k_source_tags.substr(2u * s, 2) : std::string_view{}; }

runtime::Color source_colour(std::uint8_t s) {
    return is_source(s) ? runtime::Color::hex(k_source_rgb[s]) : palette::dim_text;
}

// The range test must come first, as shifting by a byte such as 255 would be undefined.
bool source_is_bipolar(std::uint8_t s) { return is_source(s) && ((k_bipolar_mask >> s) & 1u) != 0; }

std::string_view destination_short_name(std::uint8_t d) {
    return k_destination_short_names[d <= k_last_destination ? d : 0];
}

}  // namespace wendral::modulation
