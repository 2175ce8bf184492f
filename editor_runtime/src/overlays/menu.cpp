/*
 * Places a drop-down menu in the window, paints its rows and turns pointer, wheel and key events
 * into a choice or a dismissal. Layout settles the bounds and forces the scroll into range;
 * painting and hit testing then both work from rows_area and that same scroll, so the row that is
 * painted is the row that is hit. Highlight and scroll live in a MenuState held by reference,
 * which must outlive the overlay and carries them over to the next one built on it.
 */
#include "editor_runtime/src/overlays/menu.h"

#include <algorithm>
#include <cmath>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor_runtime/src/widgets/text.h"

namespace runtime {

namespace {
bool over(const Rect& r, Point p) { return cursor_available(p) && r.contains(p); }

// The radius is held to half the shorter side, so a 100x10 rectangle asked for 8 gets 5. The size
// must not be negative, or the clamp's upper bound would fall below its lower one; rows_area
// guarantees that for the caller here.
juce::Path rounded(const Rect& r, float radius) {
    juce::Path p;
    p.addRoundedRectangle(r.x, r.y, r.width, r.height, std::clamp(radius, 0.0f, std::min(r.width, r.height) * 0.5f));
    return p;
}
}  // namespace

// Only the text part is rounded up: 16 at a line height of 1.3 is 20.8, which becomes 21 before
// the padding is added. Layout, painting, hit testing and the wheel step all use this value and
// have to agree on it.
float MenuSpec::row_height() const {
    return std::ceil(std::max(text_size, 0.0f) * std::max(line_height, 0.0f)) + row_padding.vertical();
}

// The menu is at least as wide as its anchor and grows to fit the longest label, padding and both
// borders, but stops at the window's width.
LayoutNode MenuOverlay::layout(Size window) {
    const float bw = std::max(spec_.style.border_width, 0.0f);
    const float row_h = spec_.row_height();
    float widest = 0.0f;
    for (const auto& l : spec_.labels) widest = std::max(widest, measure_text(l, spec_.font, spec_.text_size));
    const float width =
        std::min(std::max(spec_.anchor.width, std::ceil(widest) + spec_.row_padding.horizontal() + 2.0f * bw),
                 std::max(window.width, 0.0f));
    const float needed = static_cast<float>(spec_.labels.size()) * row_h + 2.0f * bw;

    // Below the anchor when it fits, else above, else on the side with more room (scrolling).
    const float below_top = spec_.anchor.y + spec_.anchor.height + spec_.gap;
    // With a window 300 high, an anchor at y 200 that is 24 high and a gap of 2, there is 74 below
    // and 198 above. A menu needing 150 therefore opens above, at 200 - 2 - 150 = 48.
    const float room_below = std::max(window.height - below_top, 0.0f);
    const float room_above = std::max(spec_.anchor.y - spec_.gap, 0.0f);
    bool below = true;
    float height = needed;
    if (needed > room_below) {
        if (needed <= room_above) {
            below = false;
        } else {
            below = room_below >= room_above;
            // It scrolls, and keeps a small margin from the window's edge.
            const float edge_margin = 4.0f;
            // The height does not drop under one row plus borders, even when the room is smaller
            // than that. Without labels the minimum is the borders alone.
            height = std::max((below ? room_below : room_above) - edge_margin, std::min(needed, row_h + 2.0f * bw));
        }
    }
    const float y = below ? below_top : spec_.anchor.y - spec_.gap - height;
    // A menu too wide for the space right of the anchor slides left. The inner max keeps the upper
    // bound from going below zero, which std::clamp requires.
    const float x = std::clamp(spec_.anchor.x, 0.0f, std::max(window.width - width, 0.0f));
    LayoutNode node{{x, y, width, height}, {}};

    // Keep the scroll inside the rows, and show the highlighted row when asked.
    const float visible = rows_area(node).height;
    // The index is checked because the state outlives this list of labels. The scroll moves just
    // far enough: row 10 with rows of 20 spans 200 to 220, so with 100 visible a scroll of 0
    // becomes 120.
    if (state_.reveal_hovered && state_.hovered && *state_.hovered < spec_.labels.size()) {
        const float top = static_cast<float>(*state_.hovered) * row_h;
        if (top < state_.scroll) state_.scroll = top;
        if (top + row_h > state_.scroll + visible) state_.scroll = top + row_h - visible;
    }
    // The request holds for one layout. Left set, it would pull the list back to the highlighted
    // row after the wheel had scrolled away from it.
    state_.reveal_hovered = false;
    // The clamp comes after the reveal so that it also bounds the value set there. A NaN would
    // pass through std::clamp unchanged, hence the separate test.
    state_.scroll = std::isfinite(state_.scroll) ? std::clamp(state_.scroll, 0.0f, max_scroll(node)) : 0.0f;
    return node;
}

Rect MenuOverlay::rows_area(const LayoutNode& layout) const {
    const float bw = std::max(spec_.style.border_width, 0.0f);
    const Rect& b = layout.bounds;
    return {b.x + bw, b.y + bw, std::max(b.width - 2.0f * bw, 0.0f), std::max(b.height - 2.0f * bw, 0.0f)};
}

float MenuOverlay::max_scroll(const LayoutNode& layout) const {
    return std::max(static_cast<float>(spec_.labels.size()) * spec_.row_height() - rows_area(layout).height, 0.0f);
}

// Adding the scroll turns a window position into a position in the list: 50 below the area's top
// with a scroll of 30 and rows of 20 is 80 / 20, row 4. Points on the border belong to no row.
std::optional<std::size_t> MenuOverlay::row_at(const LayoutNode& layout, Point p) const {
    const Rect area = rows_area(layout);
    if (!over(area, p)) return std::nullopt;
    const float row_h = spec_.row_height();
    // Written as a negation so that NaN is refused along with zero and negative heights, before
    // the division.
    if (!(row_h > 0.0f)) return std::nullopt;
    const float index = std::floor((p.y - area.y + state_.scroll) / row_h);
    if (!(index >= 0.0f) || index >= static_cast<float>(spec_.labels.size())) return std::nullopt;
    return static_cast<std::size_t>(index);
}

void MenuOverlay::draw(juce::Graphics& g, const LayoutNode& layout, const DrawContext&) const {
    const MenuStyle& s = spec_.style;
    const Rect& b = layout.bounds;
    fill_quad(g, b, s.radius, s.background, s.shadow);
    const Rect area = rows_area(layout);
    const float row_h = spec_.row_height();
    {
        juce::Graphics::ScopedSaveState save(g);
        // The radius shrinks by the border width to follow the border's inner curve, 8 and 1
        // giving 7. The clip ends with this scope, so the border drawn afterwards is not cut by
        // it.
        g.reduceClipRegion(rounded(area, std::max(s.radius - s.border_width, 0.0f)));
        g.setFont(font(spec_.font, spec_.text_size));
        const std::size_t n = spec_.labels.size();
        // Starts at the first row still partly in view: a scroll of 50 with rows of 20 gives row
        // 2, whose top lies 10 above the area. A row height of zero starts at n and draws nothing.
        const std::size_t first = row_h > 0.0f ? static_cast<std::size_t>(std::max(state_.scroll / row_h, 0.0f)) : n;
        for (std::size_t i = first; i < n; ++i) {
            const float top = area.y + static_cast<float>(i) * row_h - state_.scroll;
            if (top >= area.y + area.height) break;
            const bool lit = state_.hovered == i;
            if (lit) {
                g.setColour(to_juce(s.selected_background));
                g.fillRect(juce::Rectangle<float>(area.x, top, area.width, row_h));
            }
            const Padding& p = spec_.row_padding;
            g.setColour(to_juce(lit ? s.selected_text : s.text));
            g.drawText(juce::String::fromUTF8(spec_.labels[i].c_str()),
                       juce::Rectangle<float>(area.x + p.left, top + p.top, std::max(area.width - p.horizontal(), 0.0f),
                                              std::max(row_h - p.vertical(), 0.0f)),
                       juce::Justification::centredLeft, false);
        }
        // A menu that scrolls shows where it is with a thin thumb at its right edge.
        const float content = static_cast<float>(n) * row_h;
        if (content > area.height + 0.5f && area.height > 8.0f) {
            const float track = area.height - 8.0f;
            // In an area 108 high with 200 of content the track is 100 and the thumb 54. Scrolled
            // to the end, t is 1 and the thumb stops 4 short of the bottom, as it starts 4 below
            // the top.
            const float thumb = std::max(track * area.height / content, 12.0f);
            const float t = state_.scroll / std::max(content - area.height, 1.0f);
            g.setColour(to_juce(s.text.with_alpha(s.text.a * 0.5f)));
            g.fillRoundedRectangle(area.x + area.width - 5.0f, area.y + 4.0f + (track - thumb) * t, 3.0f, thumb, 1.5f);
        }
    }
    if (s.border_width > 0.0f && s.border.a > 0.0f) fill_quad(g, b, s.radius, {}, std::nullopt, s.border, s.border_width);
}

Status MenuOverlay::on_event(const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) {
    using K = Event::Kind;
    const bool inside = over(layout.bounds, cursor);
    switch (event.kind) {
        case K::cursor_moved: {
            const auto row = row_at(layout, cursor);
            // Moving off the rows leaves the last highlight in place, and a move is reported as
            // ignored even when it changes the highlight.
            if (row && row != state_.hovered) {
                state_.hovered = row;
                shell.request_redraw();
            }
            return Status::ignored;
        }
        case K::button_pressed: {
            if (inside) {
                // Other buttons inside the menu, and a left press on its border, choose nothing
                // and leave it open. Each press is still captured, including the outside one that
                // closes the menu.
                if (event.button == MouseButton::left || event.touch)
                    if (const auto row = row_at(layout, cursor)) {
                        choose_(*row, shell);
                        close_();
                    }
            } else {
                close_();
            }
            shell.request_redraw();
            shell.capture_event();
            return Status::captured;
        }
        case K::wheel_scrolled: {
            if (!inside) return Status::ignored;
            if (std::isfinite(event.wheel_delta.y)) {
                const float before = state_.scroll;
                // One wheel unit moves one row height, and a positive delta scrolls back towards
                // the first row. Inside the menu the wheel is captured even when the list is
                // already at its end.
                state_.scroll =
                    std::clamp(state_.scroll - event.wheel_delta.y * spec_.row_height(), 0.0f, max_scroll(layout));
                if (state_.scroll != before) {
                    // The row under the cursor moved: highlight the one there now.
                    if (const auto row = row_at(layout, cursor)) state_.hovered = row;
                    shell.request_redraw();
                }
            }
            shell.capture_event();
            return Status::captured;
        }
        case K::key_pressed:
            if (event.key != NamedKey::escape) return Status::ignored;
            close_();
            shell.request_redraw();
            shell.capture_event();
            return Status::captured;
        default: return Status::ignored;
    }
}

Interaction MenuOverlay::mouse_interaction(const LayoutNode& layout, Point cursor) const {
    // The border gives idle rather than none, which tells it apart from a point outside the menu.
    if (row_at(layout, cursor)) return Interaction::pointer;
    return over(layout.bounds, cursor) ? Interaction::idle : Interaction::none;
}

bool MenuOverlay::is_over(const LayoutNode& layout, Point cursor) const { return over(layout.bounds, cursor); }

}  // namespace runtime
