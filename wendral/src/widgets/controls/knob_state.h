#pragma once
// The knob's state in the widget tree, and the pieces of its drawing the benchmarks and tests
// reach. Only the knob's own sources and tests include this header (it pulls in the canvas).
#include <optional>

#include "editor_runtime/src/core/click_tracker.h"
#include "editor_runtime/src/widgets/geometry_cache.h"
#include "wendral/src/gestures/open_gesture.h"
#include "wendral/src/widgets/controls/hidden_drag.h"
#include "wendral/src/widgets/controls/knob.h"

namespace wendral::widgets {

// The standing part of the modulation overlay: the routes' range arc and the outline ring.
struct KnobOverlayKey {
    bool range = false;
    float lo = 0.0f, hi = 0.0f;  // ordered, finite, unclamped
    runtime::Color range_color;
    float width = 2.0f;
    std::optional<runtime::Color> ring;  // solid, or dashed
    bool dashed = false;
    friend bool operator==(const KnobOverlayKey&, const KnobOverlayKey&) = default;
};

// The inputs the cached face was drawn with. The overlay's standing part is recorded with the
// face (one picture to copy per frame); the live value is drawn over it afresh.
struct KnobFaceKey {
    runtime::Color color;
    float value = 0.0f;  // normalized, clamped to 0..1
    bool hot = false;
    bool active = false;
    bool disabled = false;
    bool bipolar = false;
    std::optional<KnobOverlayKey> overlay;
    runtime::Color track = theme::palette::hairline;
    friend bool operator==(const KnobFaceKey&, const KnobFaceKey&) = default;
};

struct KnobState : runtime::WidgetState {
    std::optional<runtime::Click> last_click;
    // Value drag: the hidden-cursor record, the value reached (unsnapped) and the gesture it
    // began, which is the one it ends whatever happens to the knob meanwhile.
    HiddenDrag value_drag;
    float drag_value = 0.0f;
    gestures::OpenGesture value_gesture;
    // Armed press: pending from the press until it turns into a click or a drag.
    HiddenDrag armed_press;
    float armed_travel = 0.0f;
    // Ring drag (also the drag an armed press turns into); `ring_gesture` holds the amount
    // parameter it began on exactly while it runs.
    HiddenDrag ring_drag;
    float ring_value = 0.0f;
    gestures::OpenGesture ring_gesture;

    runtime::GeometryCache face_cache;
    mutable std::optional<KnobFaceKey> face_key;

    runtime::Modifiers modifiers;
    float wheel_sum = 0.0f;  // normalized wheel movement not yet turned into a change
    bool ring_hover = false;
    bool hover = false;

    bool dragging() const { return !value_drag.is_idle(); }
    bool ring_dragging() const { return ring_gesture.active(); }
    bool armed_pending() const { return !armed_press.is_idle(); }

    // Ends whatever runs: the value and ring drags publish their End, a pending armed press is
    // dropped without publishing; every hidden cursor is shown again.
    void end_interactions(runtime::Shell& shell);
    // The knob left the view or the editor closed.
    void dropped(runtime::Shell& shell) override { end_interactions(shell); }
};

// Records the face (track, value arc, well, shadow, face, rim, pointer) of a knob of radius r
// centred on (cx, cy) into `frame`, with the overlay's standing part when the key has one.
void build_knob_face(runtime::Frame& frame, const KnobFaceKey& key, float cx, float cy, float r);

// Draws a knob within `bounds`: the face (from the state's cache, or recorded afresh when
// `cache_face` is false, as the benchmarks compare), the modulation overlay and the texts.
void draw_knob(const Knob& knob, const KnobState& state, juce::Graphics& g, const runtime::Rect& bounds,
               const runtime::DrawContext& context, bool cache_face);

}  // namespace wendral::widgets
