/*
 * Draws an envelope outline with three draggable handles and turns pointer events on them into
 * parameter gestures. adsr_geometry turns the values into points, and painting, hit testing and
 * the cursor shape all go through it, so a handle is grabbed where it is drawn. AdsrState carries
 * a drag from event to event: the press opens the gestures and stores the start values, each move
 * writes start plus offset, and end_drag closes the gestures. The picture shows normalized_value,
 * while edits start from unmodulated_normalized_value, so modulation is seen but never written
 * back into a parameter.
 */
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/envelope_lfo_views/adsr_editor.h"

#include <algorithm>
#include <cmath>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor_runtime/src/core/style.h"
#include "wendral/src/gestures/param_gesture.h"
#include "wendral/src/widgets/drawing/draw.h"

namespace wendral::widgets {

namespace palette = theme::palette;

using runtime::Color;
using runtime::Point;
using runtime::Rect;

namespace {

// Equals the 10 px gap plus the 26 px cell height used in draw_captions; change them together.
constexpr float k_caption_room = 36.0f;
constexpr float k_inset = 12.0f;
// Three of these shares plus k_hold make 1.0, so with all three times at maximum the outline ends
// exactly at the plot's right edge.
constexpr float k_share = 0.26f;     // of the plot width: attack, decay and release each at most
constexpr float k_hold = 0.22f;      // of the plot width: the sustain hold
// Kept squared so handle_at can compare distances without a square root.
constexpr float k_grab_sq = 121.0f;  // 11 px

// Infinities of either sign give 0 as well as NaN, which std::clamp alone would pass through into
// the coordinates.
float clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

gestures::ParamRef ref(const karvel::params::FloatParameter* p) { return gestures::ParamRef(*p); }

}  // namespace

AdsrGeometry adsr_geometry(const Rect& b, bool captions, float a, float d, float s, float r) {
    const float h = captions ? std::max(b.height - k_caption_room, 0.0f) : b.height;
    const float x0 = b.x + k_inset, y0 = b.y + k_inset;
    // Bounds smaller than the insets give a plot of zero size, never a negative one; on_event
    // tests for that before it divides.
    const float gw = std::max(b.width - 2.0f * k_inset, 0.0f), gh = std::max(h - 2.0f * k_inset, 0.0f);
    AdsrGeometry g;
    g.plot = {x0, y0, gw, gh};
    const float ax = x0 + k_share * clamp01(a) * gw;
    const float dx = ax + k_share * clamp01(d) * gw;
    const float sy = y0 + (1.0f - clamp01(s)) * gh;
    const float sx = dx + k_hold * gw;
    const float rx = sx + k_share * clamp01(r) * gw;
    g.points = {Point{x0, y0 + gh}, Point{ax, y0}, Point{dx, sy}, Point{sx, sy}, Point{rx, y0 + gh}};
    return g;
}

// Both gestures are ended whichever handle was held, although only the decay handle begins the
// second. Clearing dragged is what marks the drag as over, so a caller that still needs the handle
// must copy it first.
void AdsrState::end_drag(runtime::Shell& shell) {
    first.end(shell);
    second.end(shell);
    dragged = k_no_handle;
}

std::uint8_t AdsrEditor::handle_at(const AdsrState& state, const AdsrGeometry& geometry, Point p) {
    // The handles sit on the attack, decay and release points of the outline.
    const Point handles[3] = {geometry.points[1], geometry.points[2], geometry.points[4]};
    // Keeps the two nearest handles in one pass, because the choice between stacked handles needs
    // the runner-up too.
    std::uint8_t best = k_no_handle, second = k_no_handle;
    float best_d = 0.0f, second_d = 0.0f;
    for (std::uint8_t i = 0; i < 3; ++i) {
        const float dx = handles[i].x - p.x, dy = handles[i].y - p.y;
        const float d = dx * dx + dy * dy;
        if (!(d <= k_grab_sq)) continue;  // NaN never qualifies
        // The strict comparison lets the lower index keep its place on equal distances; the handle
        // it displaces moves down to second.
        if (best == k_no_handle || d < best_d) {
            second = best;
            second_d = best_d;
            best = i;
            best_d = d;
        } else if (second == k_no_handle || d < second_d) {
            second = i;
            second_d = d;
        }
    }
    // The threshold applies to squared distances: 1 px and 2 px differ by 3 and count as stacked,
    // 10 px and 10.3 px differ by about 6 and do not. With decay 0 and sustain 1 the decay handle
    // lies on the attack handle; once attack was released last, the next press there takes decay,
    // and the one after that takes attack again.
    if (second != k_no_handle && second_d - best_d < 4.0f && best == state.last_released) return second;
    return best;
}

AdsrGeometry AdsrEditor::geometry(const Rect& bounds) const {
    return adsr_geometry(bounds, captions, attack->normalized_value(), decay->normalized_value(),
                         sustain->normalized_value(), release->normalized_value());
}

runtime::SizeHint AdsrEditor::size() const {
    // Only a fixed height can take the caption room here, such as 44 becoming 80; for the other
    // kinds layout adds it once the limits have been resolved.
    if (captions && height.kind == runtime::Length::Kind::fixed)
        return {width, runtime::Length::fixed(height.value + k_caption_room)};
    return {width, height};
}

runtime::LayoutNode AdsrEditor::layout(runtime::Tree&, const runtime::Limits& limits) {
    runtime::Size s = limits.resolve(size()).clamp({0.0f, 0.0f});
    // Fixed heights already hold the caption room from size(), and adding it again would count it
    // twice.
    if (captions && height.kind != runtime::Length::Kind::fixed) s.height += k_caption_room;
    return {{0.0f, 0.0f, s.width, s.height}, {}};
}

// The attack parameter's address stands for the whole group; swapping only one of the other three
// leaves the tag unchanged.
runtime::Tag AdsrEditor::tag() const { return runtime::Tag::of<AdsrState>(reinterpret_cast<std::uintptr_t>(attack)); }

std::unique_ptr<runtime::WidgetState> AdsrEditor::state() const { return std::make_unique<AdsrState>(); }

void AdsrEditor::draw(const runtime::Tree& tree, juce::Graphics& g, const runtime::LayoutNode& layout,
                      const runtime::DrawContext& context) const {
    const auto& st = tree.state_as<AdsrState>();
    const Rect& b = layout.bounds;
    // Must stay the same formula as in adsr_geometry, or the panel and the plot inside it would no
    // longer line up.
    const float h = captions ? std::max(b.height - k_caption_room, 0.0f) : b.height;
    const AdsrGeometry geo = geometry(b);
    const Rect& plot = geo.plot;
    const float base = plot.y + plot.height;

    // Everything but the handles changes only with the values, so it is painted once and
    // copied after that; the handles (lit under the cursor) are drawn on top each time.
    const AdsrPictureKey key{
        {attack->normalized_value(), decay->normalized_value(), sustain->normalized_value(), release->normalized_value()},
        color,
        captions};
    // Whatever the painter below reads must be in the key or follow from the bounds, otherwise a
    // change to it would leave the old picture standing.
    st.picture.draw(g, b, key, [&](juce::Graphics& pg) {
        // Covers the plot part only; the caption strip below gets its own cells.
        draw::draw_panel_background(pg, {b.x, b.y, b.width, h});
        draw::fill_rect(pg, {plot.x, plot.y - 0.5f, plot.width, 1.0f}, palette::grid);
        draw::fill_rect(pg, {plot.x, base - 0.5f, plot.width, 1.0f}, palette::hairline);
        // The fill under the outline, one column per pixel from each segment's left end.
        juce::Path fill;
        for (std::size_t k = 0; k + 1 < geo.points.size(); ++k) {
            const Point p = geo.points[k], q = geo.points[k + 1];
            const float span = q.x - p.x;
            // Skips segments too narrow to show, which also keeps the division by span away from
            // zero; written as a negation so that NaN is skipped too.
            if (!(span >= 0.5f)) continue;
            for (float cx = p.x; cx < q.x; cx += 1.0f) {
                // The last column is cut at the segment's end: from 10 to 12.4 the columns are 10
                // to 11, 11 to 12 and 12 to 12.4. The height is taken at each column's middle.
                const float right = std::min(cx + 1.0f, q.x);
                const float y = p.y + (q.y - p.y) * ((cx + right) * 0.5f - p.x) / span;
                if (y < base) fill.addRectangle(cx, y, right - cx, base - y);
            }
        }
        pg.setColour(runtime::to_juce(color.with_alpha(0.12f)));
        pg.fillPath(fill);
        draw::stroke_polyline_slice(pg, geo.points, 2.0f, color);
        if (captions) draw_captions(pg, b, h);
    });

    // A held handle stays lit even when the cursor has run ahead of it. The fallback point (0, 0)
    // hits nothing while the bounds start at or right of and below the origin: handles lie at
    // least 12 px in on both axes, a squared distance of 288 against the limit of 121.
    const std::uint8_t lit =
        st.dragged != k_no_handle
            ? st.dragged
            : handle_at(st, geo, runtime::cursor_available(context.cursor) ? context.cursor : Point{0.0f, 0.0f});
    const Point handles[3] = {geo.points[1], geo.points[2], geo.points[4]};
    for (std::uint8_t i = 0; i < 3; ++i) {
        // Lighting changes only the painted radius, not the grab distance.
        const float r = i == lit ? 6.0f : 4.5f;
        runtime::fill_quad(g, {handles[i].x - r, handles[i].y - r, 2.0f * r, 2.0f * r}, r, runtime::Background::solid(color),
                           std::nullopt, palette::inset, 2.0f);
    }
}

void AdsrEditor::draw_captions(juce::Graphics& g, const Rect& b, float h) const {
    static constexpr const char* k_names[4] = {"Attack", "Decay", "Sustain", "Release"};
    const karvel::params::FloatParameter* params[4] = {attack, decay, sustain, release};
    // Four cells with three gaps of 4 px: a width of 212 gives cells of 50 starting at 0, 54, 108
    // and 162, the last ending at the right edge.
    const float cw = (b.width - 12.0f) / 4.0f;
    const float top = b.y + h + 10.0f;
    for (int i = 0; i < 4; ++i) {
        const float cx = b.x + static_cast<float>(i) * (cw + 4.0f);
        const Rect cell{cx, top, std::max(cw, 0.0f), 26.0f};
        draw::fill_rounded_rect(g, cell, 6.0f, palette::grid);
        // Name and value share this one clip, so a narrow cell cuts both texts at its padding
        // rather than letting them run into the next cell.
        const Rect clip{cx + 8.0f, top, std::max(cw - 16.0f, 0.0f), 26.0f};
        draw::draw_text(g, k_names[i], {}, 11.0f, cx + 8.0f, top + 13.0f, draw::TextAlign::left, palette::muted_text, clip);
        draw::draw_text(g, params[i]->display_text(), {runtime::FontFamily::geist_mono}, 11.0f, cx + cw - 8.0f, top + 13.0f,
                        draw::TextAlign::right, palette::text, clip);
    }
}

runtime::Status AdsrEditor::on_event(runtime::Tree& tree, const runtime::Event& event, const runtime::LayoutNode& layout,
                                     Point cursor, runtime::Shell& shell) {
    using K = runtime::Event::Kind;
    auto& st = tree.state_as<AdsrState>();
    // The press handler reads Ctrl from this stored copy, so it is updated before any test of
    // cursor or capture can return.
    if (event.kind == K::modifiers_changed) {
        st.modifiers = event.modifiers;
        return runtime::Status::ignored;
    }
    // Focus lost, or a press anywhere while a drag is open (its release was lost): the drag
    // ends; the press then acts as any press.
    const bool press = event.kind == K::button_pressed && (event.button == runtime::MouseButton::left || event.touch);
    // Comes before the capture and hit tests below, so a press that another widget has taken still
    // closes the open gestures.
    if ((event.kind == K::focus_lost || press) && st.dragged != k_no_handle) {
        st.end_drag(shell);
        shell.request_redraw();
    }
    // A release ends a drag wherever the cursor is, even with no cursor position.
    if (event.kind == K::button_released && (event.button == runtime::MouseButton::left || event.touch)) {
        if (st.dragged == k_no_handle) return runtime::Status::ignored;
        // Has to precede end_drag, which clears dragged; handle_at uses it to separate stacked
        // handles on the next press.
        st.last_released = st.dragged;
        st.end_drag(shell);
        shell.request_redraw();
        shell.capture_event();
        return runtime::Status::captured;
    }
    // Without a cursor position nothing else counts: it never moves a drag or hits a handle.
    if (!runtime::cursor_available(cursor)) return runtime::Status::ignored;
    const AdsrGeometry geo = geometry(layout.bounds);

    if (event.kind == K::button_pressed && (event.button == runtime::MouseButton::left || event.touch)) {
        if (shell.is_event_captured()) return runtime::Status::ignored;
        const std::uint8_t h = handle_at(st, geo, cursor);
        if (h == k_no_handle) return runtime::Status::ignored;
        // Only presses that hit a handle reach this, so clicks on the bare panel never count
        // towards a double click.
        st.last_click = runtime::Click::now(cursor, runtime::MouseButton::left, st.last_click);
        const gestures::ParamRef first = ref(h == 0 ? attack : h == 1 ? decay : release);
        // The gesture opens before any value is sent, and both branches below rely on it: the
        // reset closes it at once, the drag at its end.
        st.first.begin(shell, first);
        if (h == 1) st.second.begin(shell, ref(sustain));
        if (st.last_click->is_double() || st.modifiers.ctrl) {
            // The gestures are already open here, so only the Set entries of each reset are kept;
            // passing on its Begin and End would nest a second pair inside the first.
            gestures::GestureList sets;
            auto reset_to_default = [&](gestures::ParamRef p) {
                gestures::GestureList one;
                gestures::reset_float_param(one, p);  // Begin, the Set when it differs, End
                for (const auto& gesture : one)
                    if (gesture.kind == gestures::ParamGesture::Kind::set) sets.push_back(gesture);
            };
            reset_to_default(first);
            if (h == 1) reset_to_default(ref(sustain));
            gestures::publish(shell, sets);
            // dragged was never set on this path, so moves after a reset do not edit anything.
            st.end_drag(shell);
        } else {
            st.dragged = h;
            st.press = cursor;
            st.moved_x = st.moved_y = false;
            // All later moves are measured from these values and the press point rather than from
            // the last written value, so rounding cannot build up during a drag.
            st.start = {attack->unmodulated_normalized_value(), decay->unmodulated_normalized_value(),
                        sustain->unmodulated_normalized_value(), release->unmodulated_normalized_value()};
        }
        shell.request_redraw();
        shell.capture_event();
        return runtime::Status::captured;
    }

    if (event.kind == K::cursor_moved) {
        if (st.dragged == k_no_handle) {
            const std::uint8_t h = handle_at(st, geo, cursor);
            // Redraws only when the handle under the cursor changes; draw works out the lit handle
            // itself and does not read hovered.
            if (h != st.hovered) {
                st.hovered = h;
                shell.request_redraw();
            }
            return runtime::Status::ignored;
        }
        // A full sweep of a time equals the distance its handle can travel: with a plot 200 px
        // wide the span is 52 px, so 26 px to the right adds 0.5.
        const float span = k_share * geo.plot.width, gh = geo.plot.height;
        if (span > 0.0f && gh > 0.0f) {
            const float dx = cursor.x - st.press.x, dy = cursor.y - st.press.y;
            // Once set, the flag stays for the whole drag, so moving back to the press column
            // still writes the start value again.
            st.moved_x = st.moved_x || dx != 0.0f;
            st.moved_y = st.moved_y || dy != 0.0f;
            // Only the result is clamped, not the offset: after overshooting an end the cursor
            // must come back over the excess before the value changes.
            auto moved = [](float start, float delta) { return clamp01(start + delta); };
            if (st.dragged == 0) {
                if (st.moved_x) gestures::set_float_param(shell, ref(attack), moved(st.start[0], dx / span));
            } else if (st.dragged == 1) {
                if (st.moved_x) gestures::set_float_param(shell, ref(decay), moved(st.start[1], dx / span));
                // Screen y grows downwards, hence the minus: 5 px up in a plot 20 px high adds
                // 0.25 to the sustain.
                if (st.moved_y) gestures::set_float_param(shell, ref(sustain), moved(st.start[2], -dy / gh));
            } else {
                if (st.moved_x) gestures::set_float_param(shell, ref(release), moved(st.start[3], dx / span));
            }
        }
        shell.request_redraw();
        shell.capture_event();
        return runtime::Status::captured;
    }
    return runtime::Status::ignored;
}

runtime::Interaction AdsrEditor::mouse_interaction(const runtime::Tree& tree, const runtime::LayoutNode& layout,
                                                   Point cursor) const {
    const auto& st = tree.state_as<AdsrState>();
    if (st.dragged != k_no_handle) return runtime::Interaction::grabbing;
    if (!runtime::cursor_available(cursor)) return runtime::Interaction::none;
    // Uses the same hit test as the press, so the cursor shape announces the handle a press would
    // take, stacked ones included.
    switch (handle_at(st, geometry(layout.bounds), cursor)) {
        case 0:
        case 2: return runtime::Interaction::resize_horizontal;
        case 1: return runtime::Interaction::crosshair;
        default: return runtime::Interaction::none;
    }
}

}  // namespace wendral::widgets
