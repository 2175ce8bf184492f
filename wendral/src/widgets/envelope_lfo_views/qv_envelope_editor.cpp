/*
 * Draws an eight-step envelope as a graph over four rows of cells and turns mouse input into
 * parameter gestures. Positions are worked out afresh from the bounds and the parameters at each
 * use, so painting, hit testing and the cursor shape agree without a stored layout. Drawing
 * gathers what is visible into a comparable key for the kept picture, then lays the live marker
 * over it as a separate moving layer. A left press on a point opens two gestures, moves set both
 * parameters, and a release, lost focus, a dropped state or the next left press ends them.
 */
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/envelope_lfo_views/qv_envelope_editor.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include <juce_graphics/juce_graphics.h>

#include "editor_runtime/src/core/style.h"
#include "editor_runtime/src/widgets/draw_fingerprint.h"
#include "editor_runtime/src/widgets/raster_cache.h"
#include "karvel/src/params/model/param_ref.h"
#include "karvel/src/util/fnv1a.h"
#include "karvel/src/util/numeric.h"
#include "wendral/src/gestures/open_gesture.h"
#include "wendral/src/gestures/param_gesture.h"

namespace wendral::widgets {

namespace palette = theme::palette;

namespace {

using runtime::Color;
using runtime::Point;
using runtime::Rect;
using runtime::Shell;
using K = runtime::Event::Kind;
using karvel::params::ParamRef;

constexpr float k_reach = 10.0f;  // a point is within reach of the cursor
// The count is also written out as the 8 of the arrays and column width and the 7 of the index
// scaling; those must change together with it.
constexpr int k_steps = 8;

constexpr runtime::FontSpec k_title_font{runtime::FontFamily::geist, runtime::FontWeight::normal};
constexpr runtime::FontSpec k_cell_font{runtime::FontFamily::geist_mono, runtime::FontWeight::normal};
constexpr runtime::FontSpec k_mark_font{runtime::FontFamily::geist_mono, runtime::FontWeight::medium};

struct EditorState : runtime::WidgetState {
    // The two gestures of a point drag, held open together; each ends on the parameter it
    // began on.
    gestures::OpenGesture rate_gesture, level_gesture;
    // Meaningful only while dragging() is true.
    int drag_step = 0;
    Point drag_start;
    // Normalized values at the press. Each move is measured from these and not from the previous
    // move, so rounding to whole steps does not build up over a drag.
    float start_rate = 0.0f, start_level = 0.0f;
    // What the last cursor event found, kept only to tell whether a redraw is due; drawing works
    // the hover out again through look_of().
    std::optional<int> hover_point, hover_sustain, hover_end;
    bool cursor_in = false;  // the window has the cursor: drawing shows what it is over

    // Everything but the live marker, kept while the values and what the cursor is over stay.
    struct Look {
        std::array<float, 16> values;  // rates then levels, normalized
        // The last three are -1 for none, which matches no step or column.
        int sustain, end, active, hovered_sustain, hovered_end;
        Color accent;
        Rect viewport;
        // Any new input of paint() must become a field here, or a change in it would leave the old
        // picture standing. The bounds go to the cache separately.
        friend bool operator==(const Look&, const Look&) = default;
    };
    runtime::KeyedRasterCache<Look> picture;

    // Both gestures are begun and ended together, so either one being active means a drag.
    bool dragging() const { return rate_gesture.active() || level_gesture.active(); }
    void end_drag(Shell& shell) {
        rate_gesture.end(shell);
        level_gesture.end(shell);
    }
    // The state can go away in mid-drag, for example when tag() changes, and the open gestures
    // still need their end.
    void dropped(Shell& shell) override { end_drag(shell); }
};

// The finite test comes first because std::clamp lets NaN through. Infinity of either sign also
// becomes 0, not the nearer limit.
float clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }
int step_index(const karvel::params::IntParameter& p) {
    // Nearest step: 0.6 * 7 = 4.2 gives 4. The result indexes eight-element arrays, so it has to
    // stay within 0..7.
    return std::clamp(karvel::num::round_saturating<int>(clamp01(p.normalized_value()) * 7.0f), 0, 7);
}
float distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// A step of 0..7 as the normalized value that selects it.
float step_normalized(int step) { return static_cast<float>(step) / 7.0f; }

}  // namespace

QvEnvelopeGeometry QvEnvelopeGeometry::of(const Rect& b) {
    QvEnvelopeGeometry g;
    // The 104 below the panel holds the rows: a gap of 10, three pitches of 24 and a last row of
    // 22. Under a height of 144 the panel stays at 40 and the rows run past the bounds.
    const float panel_height = std::max(b.height - 104.0f, 40.0f);
    g.panel = {b.x, b.y, b.width, panel_height};
    g.x0 = b.x + 52.0f;
    g.y0 = b.y + 12.0f;
    // Takes off 52 at the left and 12 at the right: a width of 400 gives a graph of 336 and
    // columns of 42. At 64 or less the width is zero, so code dividing by cw has to test it first.
    g.gw = std::max(b.width - 64.0f, 0.0f);
    g.gh = std::max(panel_height - 24.0f, 0.0f);
    g.cw = g.gw / 8.0f;
    return g;
}

Rect QvEnvelopeGeometry::row(int k) const {
    return {x0, panel.y + panel.height + 10.0f + 24.0f * static_cast<float>(k), gw, 22.0f};
}

// Inset by 1 on each side, leaving 2 between neighbours. This is the painted size only;
// column_in_row() uses the whole column, so a click in the gap still counts.
Rect QvEnvelopeGeometry::cell(int k, int column) const {
    const Rect r = row(k);
    return {x0 + static_cast<float>(column) * cw + 1.0f, r.y, std::max(cw - 2.0f, 0.0f), 22.0f};
}

std::optional<int> QvEnvelopeGeometry::column_in_row(int k, Point p) const {
    const Rect r = row(k);
    // The negated comparison turns away a NaN width as well as zero, before the division below.
    if (!runtime::cursor_available(p) || !(cw > 0.0f) || !r.contains(p)) return std::nullopt;
    // With columns of 42, a point 100 right of x0 gives floor(2.38), column 2.
    const int c = static_cast<int>(std::floor((p.x - x0) / cw));
    // At the right edge the quotient can come to 8, one past the last column.
    return c >= 0 && c < k_steps ? std::optional<int>(c) : std::nullopt;
}

runtime::LayoutNode QvEnvelopeEditor::layout(runtime::Tree&, const runtime::Limits& limits) {
    // A leaf without children: the rows and cells are painted and hit-tested by the editor itself.
    const runtime::Size s = limits.resolve(size()).clamp({0.0f, 0.0f});
    return {{0.0f, 0.0f, s.width, s.height}, {}};
}

runtime::Tag QvEnvelopeEditor::tag() const {
    // Keyed by every parameter it edits: another group gets a fresh state.
    karvel::Fnv1a h;
    // The address stands for the parameter's identity, so a changed value keeps the state, while a
    // parameter at another address gets a new one.
    const auto mix = [&](const void* p) { h.mix(reinterpret_cast<std::uintptr_t>(p)); };
    for (const auto& r : rates) mix(&r.get());
    for (const auto& l : levels) mix(&l.get());
    mix(&sustain.get());
    mix(&end.get());
    return runtime::Tag::of<EditorState>(h.value);
}

std::unique_ptr<runtime::WidgetState> QvEnvelopeEditor::state() const { return std::make_unique<EditorState>(); }

int QvEnvelopeEditor::sustain_index() const { return step_index(sustain); }
int QvEnvelopeEditor::end_index() const { return step_index(end); }

// Each point stays inside its own column: rate 0 puts it at the right edge, rate 1 at the left.
// With columns of 42, step index 2 at rate 0.25 lies 42 * 2.75 = 115.5 from x0. The x positions
// therefore never run backwards, which the fill in paint() relies on.
std::array<Point, 8> QvEnvelopeEditor::points(const Rect& bounds) const {
    const auto g = QvEnvelopeGeometry::of(bounds);
    std::array<Point, 8> out;
    for (int i = 0; i < k_steps; ++i) {
        const float r = clamp01(rates[i].get().normalized_value()), l = clamp01(levels[i].get().normalized_value());
        out[i] = {g.x0 + g.cw * (static_cast<float>(i) + 1.0f - r), g.y0 + g.gh * (1.0f - l)};
    }
    return out;
}

std::optional<int> QvEnvelopeEditor::point_at(const Rect& bounds, Point p) const {
    if (!runtime::cursor_available(p)) return std::nullopt;
    std::optional<int> best;
    float best_distance = 0.0f;
    const auto pts = points(bounds);
    for (int i = 0; i < k_steps; ++i) {
        const float d = distance(pts[i], p);
        // Points can coincide: a step at rate 0 and the next at rate 1 with equal levels share a
        // column edge. The strict comparison then picks the earlier step.
        if (d <= k_reach && (!best || d < best_distance)) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

namespace {
// What the kept picture shows: the values and what the cursor is over.
EditorState::Look look_of(const QvEnvelopeEditor& e, const EditorState& s, const Rect& b,
                          const runtime::DrawContext& context) {
    const auto g = QvEnvelopeGeometry::of(b);
    // Once the cursor has left, the context's position is disregarded and nothing shows as
    // hovered.
    const Point cursor = s.cursor_in ? context.cursor : runtime::no_cursor;
    // During a drag the grabbed point stays hot, even when the cursor is out of its reach or
    // nearer to another.
    const std::optional<int> active = s.dragging() ? std::optional<int>(s.drag_step) : e.point_at(b, cursor);
    EditorState::Look look{};
    for (int i = 0; i < k_steps; ++i) {
        look.values[static_cast<std::size_t>(i)] = e.rates[i].get().normalized_value();
        look.values[static_cast<std::size_t>(i) + k_steps] = e.levels[i].get().normalized_value();
    }
    look.sustain = e.sustain_index();
    look.end = e.end_index();
    look.active = active.value_or(-1);
    look.hovered_sustain = g.column_in_row(0, cursor).value_or(-1);
    look.hovered_end = g.column_in_row(1, cursor).value_or(-1);
    look.accent = e.accent;
    look.viewport = context.viewport;
    return look;
}
}  // namespace

void QvEnvelopeEditor::opaque_cover(const runtime::Tree& tree, const runtime::LayoutNode& layout,
                                    const runtime::DrawContext& context, runtime::OpaqueCover& cover) const {
    // Uses the same key as draw(), so the cover is asked for the picture that draw() would show.
    const auto& s = tree.state_as<EditorState>();
    s.picture.opaque_cover(layout.bounds, look_of(*this, s, layout.bounds, context), cover);
}

void QvEnvelopeEditor::draw(const runtime::Tree& tree, juce::Graphics& gr, const runtime::LayoutNode& layout,
                            const runtime::DrawContext& context) const {
    const auto& s = tree.state_as<EditorState>();
    const Rect& b = layout.bounds;
    const auto g = QvEnvelopeGeometry::of(b);
    const EditorState::Look look = look_of(*this, s, b, context);
    s.picture.draw(gr, b, look, [&](juce::Graphics& pg) {
        paint(pg, b, look.active, look.hovered_sustain, look.hovered_end, context.viewport);
    });

    if (live || live_source) {
        // The marker's inputs are copied into the lambdas below, so the callbacks hold no
        // reference to this widget and do not depend on its lifetime.
        std::array<float, 8> step_levels{};
        for (std::size_t i = 0; i < step_levels.size(); ++i) step_levels[i] = clamp01(levels[i].get().normalized_value());
        // Where the marker of a voice at `at` goes: along the step it is in, at its level.
        const auto marker = [pts = points(b), start = Point{b.x + 12.0f, g.bottom()}, step_levels, y0 = g.y0,
                             gh = g.gh](const QvEnvelopeLive& at) {
            // Rounded, not truncated: a position of 2.6 belongs to step index 3.
            const int k = std::clamp(karvel::num::round_saturating<int>(at.position), 0, 7);
            const float m = clamp01(at.level);
            // The first step rises from level 0, matching the curve's start on the graph bottom.
            const float previous_level = k == 0 ? 0.0f : step_levels[static_cast<std::size_t>(k - 1)];
            const float current_level = step_levels[static_cast<std::size_t>(k)];
            // Progress along the step is derived from the output level, not from time: going from
            // 0.2 to 0.8, an output of 0.5 gives t = 0.5. On a nearly flat step the level says
            // nothing about progress and the division would blow up, so the marker goes to the
            // step's own point.
            const float t = std::abs(current_level - previous_level) < 0.0001f
                                ? 1.0f
                                : clamp01((m - previous_level) / (current_level - previous_level));
            const Point p0 = k == 0 ? start : pts[static_cast<std::size_t>(k - 1)];
            // Height comes from the output itself, so a level outside the step's range leaves the
            // line: 0.9 on a step from 0.2 to 0.8 sits at the end's x but above it.
            return Point{p0.x + (pts[static_cast<std::size_t>(k)].x - p0.x) * t, y0 + gh * (1.0f - m)};
        };
        const auto dot = [halo = accent.with_alpha(0.25f)](juce::Graphics& mg, Point at) {
            // Working out what changed, the marker stands in by where it is (the halo's square).
            if (auto* print = runtime::DrawFingerprint::of(mg)) {
                // The hash carries only the colour; the rectangle carries the position.
                karvel::Fnv1a colour;
                for (float v : {halo.r, halo.g, halo.b, halo.a}) colour.mix_bits(v);
                print->stands_for(colour.value, juce::Rectangle<float>(at.x - 6.5f, at.y - 6.5f, 13.0f, 13.0f));
                return;
            }
            draw::fill_dot(mg, at.x, at.y, 6.5f, halo);
            draw::fill_dot(mg, at.x, at.y, 3.0f, palette::text);
        };
        // The marker moves while a voice plays: the picture stays and only the marker is redrawn.
        if (live_source)
            context.draw_moving(gr, [source = live_source, marker, dot](juce::Graphics& mg) {
                if (const auto at = source()) dot(mg, marker(*at));
            });
        else
            context.draw_moving(gr, [at = marker(*live), dot](juce::Graphics& mg) { dot(mg, at); });
    }
}

// Paints back to front, so order matters: the accent segments go over the inactive ones where they
// meet at the end step, and the points go over both.
void QvEnvelopeEditor::paint(juce::Graphics& gr, const Rect& b, int active, int hovered_sustain, int hovered_end,
                             const Rect& viewport) const {
    const auto g = QvEnvelopeGeometry::of(b);
    const auto pts = points(b);
    const int sus = sustain_index(), e = end_index();
    const float bottom = g.bottom();
    // Lies 40 left of the first column, so the first segment has width even at rate 1. draw() uses
    // the same start for the marker.
    const Point start{b.x + 12.0f, bottom};
    // The point before step i on the curve.
    const auto before = [&](int i) { return i == 0 ? start : pts[i - 1]; };

    draw::draw_panel_background(gr, g.panel);
    // Grid lines at level 1, one half and 0, running from the curve's start to the graph's right
    // edge.
    draw::draw_hline(gr, b.x + 12.0f, g.y0, b.width - 24.0f, palette::grid);
    draw::draw_hline(gr, b.x + 12.0f, g.y0 + g.gh * 0.5f, b.width - 24.0f, palette::grid);
    draw::draw_hline(gr, b.x + 12.0f, bottom, b.width - 24.0f, palette::hairline);

    // Sustain marker: dashes of 1 x 2 every 5 px down to the graph bottom.
    for (float y = b.y + 6.0f; y < bottom; y += 5.0f)
        draw::fill_rect(gr, {pts[sus].x - 0.5f, y, 1.0f, 2.0f}, palette::muted_text);

    // Fill under the part that plays, in 1-px columns filled as one shape (filled apart, their
    // shared edges would show as seams wherever a column edge falls between device pixels). The
    // shape is the columns' staircase outline, one per run of touching columns, so the renderer
    // meets two edges per scan line instead of two per column.
    juce::Path fill;
    bool open = false;
    float run_end = 0.0f;
    // Drops to the bottom at the run's right edge, and closing the sub-path returns along the
    // bottom. With no run open it does nothing, so it can be called freely.
    const auto close_run = [&] {
        if (!open) return;
        fill.lineTo(run_end, bottom);
        fill.closeSubPath();
        open = false;
    };
    for (int i = 0; i <= e; ++i) {
        const Point p0 = before(i), p1 = pts[i];
        // Leaves out segments under half a pixel wide, which also keeps the division by the width
        // below well-behaved.
        if (!(p1.x - p0.x >= 0.5f)) continue;
        for (float x = p0.x; x < p1.x; x += 1.0f) {
            // The last column is cut to fit: a segment from 10 to 12.5 gets widths 1, 1 and 0.5.
            const float w = std::min(1.0f, p1.x - x);
            // Height is sampled at the column's centre. For that last column, t = (12 + 0.25 - 10)
            // / 2.5 = 0.9.
            const float t = (x + w * 0.5f - p0.x) / (p1.x - p0.x);
            const float top = p0.y + (p1.y - p0.y) * t;
            // A column with no height ends the run, so the outline does not bridge across it.
            if (!(top < bottom)) {
                close_run();
                continue;
            }
            // A left-out narrow segment leaves a gap, and the next column must start a new run.
            // The tolerance absorbs the float error of adding 1 repeatedly.
            if (open && std::abs(x - run_end) > 0.01f) close_run();
            if (!open) {
                fill.startNewSubPath(x, bottom);
                open = true;
            }
            // From the previous column's top right corner this is the vertical riser; the next
            // call adds the flat top.
            fill.lineTo(x, top);
            fill.lineTo(x + w, top);
            run_end = x + w;
        }
    }
    // The last run normally reaches the end step and is still open here.
    close_run();
    gr.setColour(runtime::to_juce(accent.with_alpha(0.12f)));
    gr.fillPath(fill);
    // Starts at 1 or later, so pts[i - 1] exists without going through before().
    for (int i = e + 1; i < k_steps; ++i)
        draw::stroke_line(gr, pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y, 1.5f, palette::inactive);
    for (int i = 0; i <= e; ++i) {
        const Point p0 = before(i);
        draw::stroke_line(gr, p0.x, p0.y, pts[i].x, pts[i].y, 2.0f, accent);
    }

    for (int i = 0; i < k_steps; ++i) {
        const bool hot = active == i;
        if (i == sus || i == e) {
            const float r = hot ? 6.5f : 5.0f;
            // A corner radius of half the side turns the square into a ring. Sustain and end on
            // the same step share one.
            runtime::fill_quad(gr, {pts[i].x - r, pts[i].y - r, 2.0f * r, 2.0f * r}, r,
                               runtime::Background::solid(palette::inset), std::nullopt, palette::text, 2.0f);
        } else {
            // The end step took the branch above, so i < e covers the remaining steps that play.
            draw::fill_dot(gr, pts[i].x, pts[i].y, hot ? 5.0f : 3.5f, i < e ? accent : palette::inactive);
        }
    }

    static constexpr const char* k_titles[] = {"Sustain", "End", "Rate", "Level"};
    // The 11 added to each row's top is half its height of 22.
    for (int k = 0; k < 4; ++k)
        draw::draw_text(gr, k_titles[k], k_title_font, 11.0f, b.x, g.row(k).y + 11.0f, draw::TextAlign::left,
                        palette::muted_text, viewport);
    for (int c = 0; c < k_steps; ++c) {
        for (int k = 0; k < 2; ++k) {
            // The marked cell carries a letter in place of its number; the others count from 1, so
            // column 2 reads 3.
            const int marked = k == 0 ? sus : e;
            const Rect cell = g.cell(k, c);
            const Point centre = cell.center();
            if (c == marked) {
                draw::fill_rounded_rect(gr, cell, 6.0f, palette::hairline);
                draw::draw_text(gr, k == 0 ? "S" : "E", k_mark_font, 11.0f, centre.x, centre.y, draw::TextAlign::center,
                                palette::text, viewport);
                // Skips the hover fill too, so a marked cell looks the same under the cursor.
                continue;
            }
            if ((k == 0 ? hovered_sustain : hovered_end) == c) draw::fill_rounded_rect(gr, cell, 6.0f, palette::grid);
            draw::draw_text(gr, std::to_string(c + 1), k_cell_font, 11.0f, centre.x, centre.y, draw::TextAlign::center,
                            palette::muted_text, viewport);
        }
        for (int k = 2; k < 4; ++k) {
            // Shows the same current value that places the point on the graph, not the unmodulated
            // one.
            const ParamRef p = k == 2 ? rates[c].get() : levels[c].get();
            const Rect cell = g.cell(k, c);
            const Point centre = cell.center();
            if (c <= e) draw::fill_rounded_rect(gr, cell, 6.0f, palette::grid);
            draw::draw_text(gr, p.value_text(p.normalized_value(), false), k_cell_font, 11.0f, centre.x, centre.y,
                            draw::TextAlign::center, c <= e ? palette::text : palette::hint_text, viewport);
        }
    }
}

runtime::Status QvEnvelopeEditor::on_event(runtime::Tree& tree, const runtime::Event& ev, const runtime::LayoutNode& layout,
                                           Point cursor, Shell& shell) {
    using gestures::ParamGesture;
    auto& s = tree.state_as<EditorState>();
    const Rect& b = layout.bounds;
    const auto g = QvEnvelopeGeometry::of(b);
    const bool has_cursor = runtime::cursor_available(cursor);
    // For handled events only. Hover tracking returns ignored instead, leaving cursor moves open
    // to other widgets.
    const auto capture = [&] {
        shell.request_redraw();
        shell.capture_event();
        return runtime::Status::captured;
    };
    // A complete gesture of one step parameter.
    const auto select_step = [&](const karvel::params::IntParameter& p, int step) {
        const ParamRef r = p;
        // Begin, set, end, in this order, so a click forms one closed edit.
        shell.publish(ParamGesture::begin(r));
        gestures::set_int_param(shell, r, step_normalized(step));
        shell.publish(ParamGesture::end(r));
    };

    switch (ev.kind) {
        case K::button_pressed: {
            if (ev.button != runtime::MouseButton::left) return runtime::Status::ignored;
            // Comes before the tests below, so a stale drag is closed even if this press belongs
            // to another widget.
            if (s.dragging()) s.end_drag(shell);  // its release was lost
            if (!has_cursor || shell.is_event_captured()) return runtime::Status::ignored;
            if (const auto c = g.column_in_row(0, cursor)) {
                select_step(sustain, *c);
                // Keeps the end from falling before the sustain step: choosing sustain 5 with the
                // end at 3 moves the end to 5. The sustain gesture is complete before this one
                // begins.
                if (end_index() < *c) select_step(end, *c);
                return capture();
            }
            if (const auto c = g.column_in_row(1, cursor)) {
                // The same rule from the other side: clicking end 2 with sustain at 4 gives 4.
                select_step(end, std::max(*c, sustain_index()));
                return capture();
            }
            const auto i = point_at(b, cursor);
            if (!i) return runtime::Status::ignored;
            s.rate_gesture.begin(shell, rates[*i].get());
            s.level_gesture.begin(shell, levels[*i].get());
            s.drag_step = *i;
            s.drag_start = cursor;
            // Taken without modulation, because the drag sets the parameter's own value; starting
            // from the modulated one would write the modulation's offset into it on the first
            // move.
            s.start_rate = clamp01(rates[*i].get().unmodulated_normalized_value());
            s.start_level = clamp01(levels[*i].get().unmodulated_normalized_value());
            return capture();
        }

        case K::cursor_moved:
        case K::cursor_left: {
            const bool leaving = ev.kind == K::cursor_left;
            // Updated during a drag too, so hover is right as soon as the drag ends.
            s.cursor_in = !leaving && has_cursor;
            if (!s.dragging()) {
                const Point at = leaving ? runtime::no_cursor : cursor;
                const auto point = point_at(b, at);
                const auto sus = g.column_in_row(0, at), end_col = g.column_in_row(1, at);
                if (point != s.hover_point || sus != s.hover_sustain || end_col != s.hover_end) {
                    s.hover_point = point;
                    s.hover_sustain = sus;
                    s.hover_end = end_col;
                    shell.request_redraw();
                }
                return runtime::Status::ignored;
            }
            // A move without a cursor position moves no point.
            if (!has_cursor || leaving) return runtime::Status::ignored;
            // A graph without area has no scale to turn pixels into values, yet the move still
            // belongs to the drag and is captured.
            if (g.cw > 0.0f && g.gh > 0.0f) {
                // Moving right lowers the rate, as points() places low rates at the right: 21 px
                // over a column of 42 takes 0.75 to 0.25.
                const float rate = clamp01(s.start_rate - (cursor.x - s.drag_start.x) / g.cw);
                // Screen y grows downwards, so moving up raises the level.
                const float level = clamp01(s.start_level - (cursor.y - s.drag_start.y) / g.gh);
                // Taken from the open gestures, so each value lands between the begin and end of
                // its own parameter. Both are open here because the press began them together.
                gestures::set_int_param(shell, *s.rate_gesture.param(), rate);
                gestures::set_int_param(shell, *s.level_gesture.param(), level);
            }
            return capture();
        }

        case K::button_released:
            // The cursor's position plays no part: a drag ends wherever the button comes up.
            if (ev.button != runtime::MouseButton::left || !s.dragging()) return runtime::Status::ignored;
            s.end_drag(shell);
            return capture();

        case K::focus_lost:  // another window took over: the release may never come
            if (s.dragging()) {
                s.end_drag(shell);
                shell.request_redraw();
            }
            return runtime::Status::ignored;

        default: return runtime::Status::ignored;
    }
}

runtime::Interaction QvEnvelopeEditor::mouse_interaction(const runtime::Tree& tree, const runtime::LayoutNode& layout,
                                                         Point cursor) const {
    const auto& s = tree.state_as<EditorState>();
    // Tested first, so the shape holds while the cursor strays from the point. The rest follows
    // the order in which a press is resolved.
    if (s.dragging()) return runtime::Interaction::grabbing;
    const auto g = QvEnvelopeGeometry::of(layout.bounds);
    if (g.column_in_row(0, cursor) || g.column_in_row(1, cursor)) return runtime::Interaction::pointer;
    if (point_at(layout.bounds, cursor)) return runtime::Interaction::crosshair;
    return runtime::Interaction::none;
}

}  // namespace wendral::widgets
