#pragma once
// The look the effect displays share: their own colour, the 9 px "Geist Mono" of their labels,
// and the round handle with its ring.
#include <string_view>

#include "editor_runtime/src/core/color.h"
#include "editor_runtime/src/platform/fonts.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/drawing/draw.h"

namespace wendral::widgets::display {

using runtime::Color;

// The displays draw in the palette's grid, hairline, inactive (secondary curves, the wall) and
// text colours; this blue is theirs alone.
inline constexpr Color blue = Color::rgb8(106, 157, 234);

inline constexpr runtime::FontSpec mono{runtime::FontFamily::geist_mono, runtime::FontWeight::normal};
inline constexpr runtime::FontSpec mono_medium{runtime::FontFamily::geist_mono, runtime::FontWeight::medium};

// A 9 px mono label anchored at x by the alignment, vertically centred on y.
inline void label(juce::Graphics& g, std::string_view text, float x, float y, draw::TextAlign align, Color c,
                  const runtime::Rect& clip) {
    draw::draw_text(g, text, mono, 9.0f, x, y, align, c, clip);
}

// A label where a curve may pass: on a backing of the display's own dark, so neither the
// curve nor its fill crosses the text.
inline void backed_label(juce::Graphics& g, std::string_view text, float x, float y, draw::TextAlign align, Color c,
                         const runtime::Rect& clip) {
    const float w = draw::estimate_text_width(text, 9.0f);
    const float left = align == draw::TextAlign::left ? x : align == draw::TextAlign::center ? x - 0.5f * w : x - w;
    draw::fill_rounded_rect(g, {left - 2.0f, y - 6.0f, w + 4.0f, 12.0f}, 2.0f, theme::palette::inset.with_alpha(0.85f));
    label(g, text, x, y, align, c, clip);
}

// A draggable point: the active one (dragged, or hovered while nothing is dragged) with a ring
// of radius 11 at 0.55 alpha around a disc of radius 6.5; the others a disc of radius 5.
inline void handle_dot(juce::Graphics& g, runtime::Point p, bool active, Color c) {
    if (active) {
        draw::stroke_arc(g, p.x, p.y, 11.0f, 0.0f, 6.2831853f, 1.5f, c.with_alpha(0.55f));
        draw::fill_dot(g, p.x, p.y, 6.5f, c);
    } else {
        draw::fill_dot(g, p.x, p.y, 5.0f, c);
    }
}

}  // namespace wendral::widgets::display
