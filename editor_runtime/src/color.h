#pragma once
// RGBA colour with channels 0..1, as the editor's palette and drawing code use it.
#include <cstdint>
#include <vector>

namespace juce {
class Colour;
}

namespace runtime {

struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    static constexpr Color rgb8(std::uint8_t r, std::uint8_t g, std::uint8_t b, float a = 1.0f) {
        return {r / 255.0f, g / 255.0f, b / 255.0f, a};
    }
    static constexpr Color hex(std::uint32_t rrggbb, float a = 1.0f) {
        return rgb8(static_cast<std::uint8_t>(rrggbb >> 16), static_cast<std::uint8_t>(rrggbb >> 8),
                    static_cast<std::uint8_t>(rrggbb), a);
    }
    static constexpr Color transparent() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
    constexpr Color with_alpha(float alpha) const { return {r, g, b, alpha}; }
    friend bool operator==(const Color&, const Color&) = default;
};

struct GradientStop {
    float offset = 0.0f;
    Color color;
};

// A solid colour, or a vertical gradient from the top edge (offset 0) to the bottom edge
// (offset 1) of the filled area.
struct Background {
    std::vector<GradientStop> stops;  // one stop = solid

    static Background solid(Color c) { return {{{0.0f, c}}}; }
    bool empty() const { return stops.empty(); }
};

juce::Colour to_juce(Color c);

}  // namespace runtime
