#pragma once
// The square pad of an effect panel: one handle sets two parameters of the effect at once,
// the horizontal position the one chosen for X, the vertical position (up is high) the one
// chosen for Y. A press jumps the handle to the pointer; with Shift it stays, and dragging then
// moves the values at a tenth of the pointer's speed. A double click resets both; the wheel
// over the pad changes a third parameter (the effect's mix). The pad shows a grid, the handle
// with its glow, projection lines to the left and bottom edges, both parameters' range ends
// and, while hovered or dragged, a box with both names and values; a modulated position moves
// the handle, joined by a line to a ring at the set position.
//
// A drag edits the two parameters it began on until its release, whatever the pad shows
// meanwhile; a press while a drag is still open (its release was lost) ends that drag first.
#include <optional>
#include <string>

#include "editor_runtime/src/core/click_tracker.h"
#include "editor_runtime/src/core/widget.h"
#include "editor_runtime/src/widgets/raster_cache.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/display_kit/curve_math.h"
#include "wendral/src/widgets/display_kit/handle_kit.h"

namespace wendral::widgets {

struct XyPadState : runtime::WidgetState {
    std::optional<runtime::Click> last_click;
    runtime::Modifiers modifiers;
    bool dragging = false;
    Point last_cursor;
    Point current;  // the X and Y values being dragged, normalized
    // The handle has moved along X / Y since the press (a press off its place jumps it there);
    // an axis it has not moved along keeps its value and publishes nothing.
    Point pressed_at;
    bool moved_x = false;
    bool moved_y = false;
    bool hovered = false;
    HandleGestures gestures;  // the two parameters the drag began on

    struct Key {
        const void* x;
        const void* y;
        runtime::Rect viewport;
        friend bool operator==(const Key&, const Key&) = default;
    };
    runtime::KeyedRasterCache<Key> picture{runtime::WhileMoving::paint_directly};  // background, grid and range labels

    void dropped(runtime::Shell& shell) override {
        gestures.end(shell);
        dragging = false;
    }
};

struct XyPad {
    using State = XyPadState;

    std::optional<float> live_x{};  // the X parameter's modulated position, normalized
    std::optional<float> live_y{};
    runtime::Length width = runtime::Length::fixed(280.0f);
    runtime::Length height = runtime::Length::fixed(280.0f);
    ParamRef x_param;
    ParamRef y_param;
    std::string x_name{};  // shown in the value box ("Cutoff")
    std::string y_name{};
    std::optional<ParamRef> wheel_param{};  // the effect's mix
    runtime::Color color = theme::palette::accent;

    static Plot plot(const Rect& bounds);
    static Point point_of(Point uv, const Plot& p);   // normalized (u, v) to pixels
    static Point values_at(Point px, const Plot& p);  // pixels to normalized, clamped to 0..1
    // The position shown: the modulated one where given, else the set (unmodulated) values.
    Point shown() const;
    Point set_values() const;
    // The value box's rectangle for a handle at (h, i).
    static Rect value_box(float h, float i, float width, const Rect& bounds);

    runtime::SizeHint size_hint() const { return {width, height}; }
    void draw(const State& state, juce::Graphics& g, const Rect& bounds, const runtime::DrawContext& context) const;
    // The kept picture's opaque parts, while it stays (see runtime::Widget::opaque_cover).
    void opaque_cover(const State& state, const Rect& bounds, const runtime::DrawContext& context,
                      runtime::OpaqueCover& cover) const;
    // What the kept picture shows.
    State::Key picture_key(const State& state, const Rect& bounds, const runtime::DrawContext& context) const;
    runtime::Status update(State& state, const runtime::Event& event, const Rect& bounds, Point cursor,
                           runtime::Shell& shell) const;
    runtime::Interaction mouse_interaction(const State& state, const Rect& bounds, Point cursor) const;
};

runtime::Element xy_pad(XyPad pad);

}  // namespace wendral::widgets
