#pragma once
// The typefaces compiled into the module: "Geist" (regular, medium, semibold), "Geist Mono"
// (regular, medium) and the icon font "Phosphor". They are made from the embedded bytes on
// first use (in the first editor session) and kept, across sessions, until the module is
// released. No system font is ever looked up.
#include <cstdint>
#include <string_view>

namespace juce {
class Font;
class Typeface;
}  // namespace juce

namespace runtime {

enum class FontFamily : std::uint8_t { geist, geist_mono, phosphor };
enum class FontWeight : std::uint8_t { normal, medium, semibold };

struct FontSpec {
    FontFamily family = FontFamily::geist;
    FontWeight weight = FontWeight::normal;
    friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

// The face for a family and weight; a weight the family lacks takes the nearest lighter one.
juce::Font font(FontSpec spec, float size);
// Family name and style of the embedded face (for tests and the licence listing).
std::string_view family_name(FontFamily family);

// Raw embedded data of a face.
struct EmbeddedFont {
    const unsigned char* data;
    std::size_t size;
};
EmbeddedFont embedded_font(FontSpec spec);

// Drops the faces made so far; the next use makes them again. The module calls it when the
// host releases it. Any thread.
void release_embedded_fonts();

}  // namespace runtime
