#pragma once
// The rotary speaker's display: a top view of the speaker with its horn and drum, the wall
// behind it and the two microphones in front, at the microphone distance and half the spread
// angle either side of the axis; with the rotor phases, the two rotor arms. Either microphone
// is a handle: dragging it sets the distance (from its distance to the speaker's centre) and
// the spread (twice its angle off the axis); a double click resets both. The picture is
// scaled to fit, and the scale holds still while a drag lasts.
#include <optional>
#include <utility>
#include <vector>

#include "editor_runtime/src/core/widget.h"
#include "editor_runtime/src/widgets/raster_cache.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/display_kit/curve_math.h"
#include "wendral/src/widgets/display_kit/handle_kit.h"

namespace wendral::widgets {

// Where the scene lands in the widget: its centre in pixels, pixels per metre, and the half
// height of the scene in metres.
struct RotaryGeometry {
    float cx = 0.0f;
    float cy = 0.0f;
    float scale = 1.0f;
    float half_height = 0.27f;
    friend bool operator==(const RotaryGeometry&, const RotaryGeometry&) = default;
};

struct RotaryState : HandleWidgetState {
    bool frozen = false;
    RotaryGeometry frozen_geometry;
    struct Key {
        RotaryGeometry geometry;
        friend bool operator==(const Key&, const Key&) = default;
    };
    runtime::KeyedRasterCache<Key> picture{runtime::WhileMoving::paint_directly};  // background and wall
};

struct RotaryView {
    using State = RotaryState;

    std::optional<ParamRef> distance_param{};  // "Rotary Distance", metres
    std::optional<ParamRef> spread_param{};    // "Rotary Spread", degrees
    runtime::Color color = theme::palette::accent;
    runtime::Length width = runtime::Length::fill();
    runtime::Length height = runtime::Length::fill();
    float distance = 0.6f;                                  // metres, 0.4..2
    float spread = 120.0f;                                  // degrees, 0..180
    std::optional<std::pair<float, float>> rotor_phases{};  // horn and drum, in turns

    bool interactive() const { return distance_param && spread_param; }
    // The fitted geometry for the bounds (used unless a drag froze it).
    RotaryGeometry fit(const Rect& bounds) const;
    // The two microphones: 0 below the axis, 1 above; what is drawn and what presses hit.
    std::vector<Point> microphones(const RotaryGeometry& g, const Rect& bounds) const;

    runtime::SizeHint size_hint() const { return {width, height}; }
    void draw(const State& state, juce::Graphics& g, const Rect& bounds, const runtime::DrawContext& context) const;
    // The kept picture's opaque parts, while it stays (see runtime::Widget::opaque_cover).
    void opaque_cover(const State& state, const Rect& bounds, const runtime::DrawContext& context,
                      runtime::OpaqueCover& cover) const;
    // What the kept picture shows.
    State::Key picture_key(const State& state, const Rect& bounds, const runtime::DrawContext& context) const;
    runtime::Status update(State& state, const runtime::Event& event, const Rect& bounds, Point cursor,
                           runtime::Shell& shell) const;
    runtime::Interaction mouse_interaction(const State& state, const Rect&, Point) const {
        return interactive() ? handle_interaction(state.handles) : runtime::Interaction::none;
    }
};

runtime::Element rotary_view(RotaryView view);

}  // namespace wendral::widgets
