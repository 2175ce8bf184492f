#pragma once
// A few cycles of an LFO's waveform as a filled trace over a dark panel; the faster the LFO,
// the more cycles (2 at 0.5 Hz and below, 8 from 32 Hz). Dragging sideways with the cursor
// hidden changes the rate: the free rate in Hz (moving right slows it), or while the LFO is
// tempo-synced the division (moving right shortens it). The wheel steps the same value and a
// double click resets the free rate. Edits leave as ParamGesture messages only.
#include <cstdint>
#include <optional>

#include "editor_runtime/src/core/click_tracker.h"
#include "editor_runtime/src/core/widget.h"
#include "editor_runtime/src/widgets/raster_cache.h"
#include "karvel/src/params/model/enum_parameter.h"
#include "karvel/src/params/model/float_parameter.h"
#include "wendral/src/gestures/open_gesture.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/controls/hidden_drag.h"

namespace wendral::widgets {

// One value of shape 0..5 (sine, triangle, saw, reverse saw, square, sample-and-hold) at phase
// p in cycle k. Sample-and-hold holds one hashed value per cycle, the same on every redraw.
float lfo_view_shape_value(std::uint8_t shape, float p, float cycle);
// The cycles shown at a rate in Hz: log2(rate) + 3 held to 2..8 (a rate that is not a number
// or below 0.05 Hz counts as 0.05).
float lfo_view_cycles(float rate);

// Publishes one one-shot on the sync parameter for the division at `index` held to 1..12 and
// truncated, only when it differs from the current one (an index outside 1..12 counts as the
// free rate). An index that is not a number publishes nothing: it never turns sync off.
void set_sync_division(runtime::Shell& shell, const karvel::params::EnumParameter& sync, float index);

// What the picture of the shape shows; a new value paints it anew.
struct LfoPictureKey {
    float rate = 0.0f;
    float depth = 0.0f;
    float polarity = 0.0f;
    std::uint8_t shape = 0;
    runtime::Color color;
    friend bool operator==(const LfoPictureKey&, const LfoPictureKey&) = default;
};

struct LfoViewState : runtime::WidgetState {
    HiddenDrag drag;
    float accumulator = 0.0f;            // normalized rate (free) or fractional division (synced)
    bool drag_synced = false;            // what the running drag edits, fixed at its press
    gestures::OpenGesture rate_gesture;  // the free-rate drag's gesture
    float wheel_lines = 0.0f;            // synced wheel movement not yet turned into a division step
    std::optional<runtime::Click> last_click;
    runtime::Modifiers modifiers;
    runtime::KeyedRasterCache<LfoPictureKey> picture{runtime::WhileMoving::paint_directly};

    void end_drag(runtime::Shell& shell);
    void dropped(runtime::Shell& shell) override { end_drag(shell); }
};

class LfoShapeView final : public runtime::Widget {
public:
    runtime::Length width = runtime::Length::fill();
    runtime::Length height = runtime::Length::fixed(64.0f);
    runtime::Color color = theme::palette::accent;
    // Without a rate parameter the view only draws.
    const karvel::params::FloatParameter* rate_param = nullptr;
    const karvel::params::EnumParameter* sync_param = nullptr;
    float rate = 1.0f;      // Hz shown
    float depth = 1.0f;     // amplitude, held to 0..1 when drawn
    float polarity = 0.0f;  // negative draws the shape upside down
    std::uint8_t shape = 0;

    // Synced while a sync parameter is given and its division is 1..12.
    bool synced() const;

    runtime::SizeHint size() const override { return {width, height}; }
    runtime::LayoutNode layout(runtime::Tree& tree, const runtime::Limits& limits) override;
    void draw(const runtime::Tree& tree, juce::Graphics& g, const runtime::LayoutNode& layout,
              const runtime::DrawContext& context) const override;
    // The kept picture's opaque parts, while it stays.
    void opaque_cover(const runtime::Tree& tree, const runtime::LayoutNode& layout, const runtime::DrawContext& context,
                      runtime::OpaqueCover& cover) const override;
    // What the kept picture shows.
    LfoPictureKey picture_key() const;
    // Keyed by the rate parameter, so a view rebound to another LFO starts afresh.
    runtime::Tag tag() const override;
    std::unique_ptr<runtime::WidgetState> state() const override;
    runtime::Status on_event(runtime::Tree& tree, const runtime::Event& event, const runtime::LayoutNode& layout,
                             runtime::Point cursor, runtime::Shell& shell) override;
    runtime::Interaction mouse_interaction(const runtime::Tree& tree, const runtime::LayoutNode& layout,
                                           runtime::Point cursor) const override;
};

}  // namespace wendral::widgets
