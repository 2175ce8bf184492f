/*
 * Draws how the two lines join on the way to the output, as a picture kept in the widget state
 * until its key changes. The line mode decides which lines sound, and through that the stroke,
 * label colour and node symbol used in render(). Out-of-range settings are brought to 0 by the
 * small accessors, so the drawing code asks those and does not read the raw fields, apart from the
 * detune.
 */
#include "tarnel/src/widgets/main_page/line_mix_diagram.h"

#include <array>
#include <cmath>
#include <cstdio>

#include <juce_graphics/juce_graphics.h>

#include "editor_runtime/src/widgets/program_canvas.h"
#include "karvel/src/util/numeric.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/drawing/draw.h"

namespace tarnel::widgets::main_page {

namespace palette = wendral::theme::palette;

namespace draw = wendral::draw;
namespace colors = wendral::draw::colors;
using runtime::Color;
using runtime::Point;
using runtime::Rect;

namespace {

constexpr runtime::FontSpec k_font{runtime::FontFamily::geist_mono, runtime::FontWeight::medium};
constexpr float k_text_size = 9.0f;
// Shared by the disc, its ring and the ends of the lines, so that the lines stop at the node's
// edge when the radius changes.
constexpr float k_node_radius = 13.0f;

struct Stroke {
    float width;
    Color colour;
};
constexpr Stroke k_active{1.75f, palette::accent.with_alpha(0.9f)};
constexpr Stroke k_faint{1.0f, palette::text.with_alpha(0.12f)};

void straight(juce::Graphics& g, Point a, Point b, Stroke s) { draw::stroke_line(g, a.x, a.y, b.x, b.y, s.width, s.colour); }

// Leaves A and reaches B horizontally: x advances evenly, y follows a smoothstep.
void s_curve(juce::Graphics& g, Point a, Point b, Stroke s) {
    // 25 points make 24 equal steps, so t reaches exactly 1 at B. At t = 0.25 the curve has
    // covered about 0.16 of the height, at 0.5 half of it.
    std::array<Point, 25> pts;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const float t = static_cast<float>(i) / 24.0f;
        pts[i] = {a.x + t * (b.x - a.x), a.y + (3.0f - 2.0f * t) * t * t * (b.y - a.y)};
    }
    draw::stroke_polyline_slice(g, pts, s.width, s.colour);
}

}  // namespace

// A distance of up to 0.001 above a whole number in size counts as whole, so 7.0004 reads "+7"
// while 7.05 reads "+7.05". Whole values go through an integer, which turns a negative zero into
// "+0", and the saturating rounding keeps huge values in range. A value that is not finite reads
// "+0".
std::string detune_text(float semitones) {
    const float d = std::isfinite(semitones) ? semitones : 0.0f;
    char buf[32];
    if (std::abs(d - std::trunc(d)) > 0.001f) {
        std::snprintf(buf, sizeof buf, "%+.2f", static_cast<double>(d));
    } else {
        const long long whole = karvel::num::round_saturating<long long>(d);
        std::snprintf(buf, sizeof buf, "%+lld", whole);
    }
    return buf;
}

// Noise shares the "+" with the plain sum; render() tells them apart by the "+ noise" text above
// the node.
std::string LineMixDiagram::node_symbol() const {
    if (mode() < 2) return "\xC2\xB7";                  // ·
    return shown_modulation() == 1 ? "\xC3\x97" : "+";  // ×
}

std::string LineMixDiagram::second_label() const { return mode() == 3 ? "LINE 1\xE2\x80\xB2" : "LINE 2"; }

// At a width of 300 from x = 0, the detune box spans 126 to 166, the node is centred on 238 and
// both curves end at 225, its left edge. The second line is drawn in two pieces, up to the box and
// on from its right side, so the 40 here and in the box's rectangle must stay equal.
void LineMixDiagram::render(juce::Graphics& g, const Rect& b, const Rect& clip) const {
    draw::draw_panel_background(g, b);
    const float left = b.x + 16.0f, y1 = b.y + 26.0f, y2 = b.y + b.height - 22.0f, ym = b.y + b.height * 0.5f;
    const float node = b.x + b.width - 62.0f, right = b.x + b.width - 14.0f, box = b.x + 0.42f * b.width;
    const bool one = line1_sounds(), two = line2_sounds();

    s_curve(g, {left, y1}, {node - k_node_radius, ym}, one ? k_active : k_faint);
    straight(g, {left, y2}, {box, y2}, two ? k_active : k_faint);
    s_curve(g, {box + 40.0f, y2}, {node - k_node_radius, ym}, two ? k_active : k_faint);
    // This stroke is active in every mode, since mode() leaves at least one line sounding.
    straight(g, {node + k_node_radius, ym}, {right, ym}, k_active);

    const Color label_on = palette::text.with_alpha(0.85f);
    draw::draw_text(g, "LINE 1", k_font, k_text_size, left, b.y + 14.0f, draw::TextAlign::left,
                    one ? label_on : palette::hint_text, clip);
    draw::draw_text(g, second_label(), k_font, k_text_size, left, y2 + 12.0f, draw::TextAlign::left,
                    two ? label_on : palette::hint_text, clip);
    draw::draw_text(g, "OUT", k_font, k_text_size, right, ym - 12.0f, draw::TextAlign::right, palette::hint_text, clip);

    // The detune box: a light rounded rectangle with an ink one inside, leaving a 1-px outline.
    draw::fill_rounded_rect(g, {box, y2 - 9.0f, 40.0f, 18.0f}, 4.0f, palette::text.with_alpha(two ? 0.4f : 0.12f));
    draw::fill_rounded_rect(g, {box + 1.0f, y2 - 8.0f, 38.0f, 16.0f}, 3.0f, palette::inset);
    draw::draw_text(g, detune_text(detune), k_font, k_text_size, box + 20.0f, y2, draw::TextAlign::center,
                    two ? label_on : palette::hint_text, clip);

    // The disc goes down before its ring and symbol, which would otherwise be painted over.
    draw::fill_dot(g, node, ym, k_node_radius, palette::inset);
    draw::stroke_arc(g, node, ym, k_node_radius, 0.0f, 6.2831855f, 1.5f, palette::accent.with_alpha(0.9f));
    draw::draw_text(g, node_symbol(), k_font, k_text_size, node, ym, draw::TextAlign::center, palette::accent, clip);
    if (shown_modulation() == 2)
        draw::draw_text(g, "+ noise", k_font, k_text_size, node, ym - 24.0f, draw::TextAlign::center,
                        palette::accent.with_alpha(0.9f), clip);
}

// The key holds the raw settings, so two out-of-range values that look alike still count as
// different pictures. A new field that render() reads has to join it.
LineMixDiagram::State::Key LineMixDiagram::picture_key(const runtime::DrawContext& context) const {
    return {detune, modulation, line_mode, context.viewport};
}

void LineMixDiagram::draw(const State& state, juce::Graphics& g, const Rect& bounds,
                          const runtime::DrawContext& context) const {
    const State::Key key = picture_key(context);
    state.picture.draw(g, bounds, key, [&](juce::Graphics& pg) { render(pg, bounds, context.viewport); });
}

runtime::Element line_mix_diagram(LineMixDiagram diagram) { return runtime::program_canvas(std::move(diagram)); }

}  // namespace tarnel::widgets::main_page
