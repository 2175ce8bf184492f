#pragma once
// RGBA colour with channels 0..1, as the editor's palette and drawing code use it.
#include <cstddef>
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

// A solid colour, or a linear gradient. The gradient line runs through the centre of the
// filled area in direction (cos(angle - pi/2), sin(angle - pi/2)), y down, and reaches just far
// enough to cover it: offset 0 at its start, 1 at its end. Angle pi (the default) runs top to
// bottom, pi/2 left to right.
struct Background {
    static constexpr float k_top_to_bottom = 3.14159265358979f;
    static constexpr float k_left_to_right = 1.57079632679490f;
    static constexpr std::size_t k_max_stops = 8;

    std::vector<GradientStop> stops;  // one stop = solid
    float angle = k_top_to_bottom;

    static Background solid(Color c) { return {{{0.0f, c}}}; }
    // A gradient from stops given in order: offsets clamped to 0..1 (NaN counts as 0), kept
    // sorted by offset, stops beyond the eighth ignored.
    static Background linear(float angle, const std::vector<GradientStop>& stops);
    bool empty() const { return stops.empty(); }
};

juce::Colour to_juce(Color c);

}  // namespace runtime
