// JUCE's graphics module with the font directory lookup pointed at nothing. The editor draws
// only with the typefaces compiled into the module, so on Linux JUCE must not walk the
// system's font folders when the first typeface is created (it does so from the list of
// JUCE_FONT_PATH or fonts.conf, read through getenv in this one place).
#include <cstdlib>
#include <cstring>

namespace tarnel_juce_fonts {
inline const char* font_path_lookup(const char* name) {
    if (name != nullptr && std::strcmp(name, "JUCE_FONT_PATH") == 0) return "/nonexistent/tarnel-embedded-fonts-only";
    return std::getenv(name);
}
}  // namespace tarnel_juce_fonts

#define getenv(name) tarnel_juce_fonts::font_path_lookup(name)
#include <juce_graphics/juce_graphics.cpp>
#undef getenv
