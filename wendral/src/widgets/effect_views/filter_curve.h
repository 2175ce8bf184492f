#pragma once
// The filter's display: the magnitude response of the Filter effect's state-variable filter in
// the selected mode over 20 Hz .. 20 kHz (logarithmic) on a +12 .. -48 dB scale, a marker at
// the cutoff and one handle on the curve at the cutoff. Dragging the handle sideways sets the
// cutoff, up and down the resonance (160 px for the whole range, from where the press was);
// a double click resets both. The handle stays inside the plot, drawn and grabbed there, also
// where the response at the cutoff lies above or below it (high resonance, notch).
#include <cstdint>
#include <optional>
#include <vector>

#include "editor_runtime/src/core/widget.h"
#include "editor_runtime/src/widgets/raster_cache.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/display_kit/curve_math.h"
#include "wendral/src/widgets/display_kit/handle_kit.h"

namespace wendral::widgets {

struct FilterCurveState : HandleWidgetState {
    float press_y = 0.0f;          // cursor y at the press
    float press_resonance = 0.0f;  // the resonance's unmodulated normalized value at the press
    struct Key {
        float cutoff, resonance;
        std::uint8_t mode;
        runtime::Color colour;
        friend bool operator==(const Key&, const Key&) = default;
    };
    runtime::KeyedRasterCache<Key> picture{runtime::WhileMoving::paint_directly};  // everything but the handle
};

struct FilterCurve {
    using State = FilterCurveState;

    runtime::Length width = runtime::Length::fill();
    runtime::Length height = runtime::Length::fill();
    std::optional<ParamRef> cutoff_param{};     // "Filter Cutoff"; none: display only
    std::optional<ParamRef> resonance_param{};  // "Filter Resonance"
    runtime::Color colour = theme::palette::accent;
    float cutoff = 2000.0f;  // Hz, as shown (the live modulated value)
    float resonance = 0.2f;  // 0..1
    std::uint8_t mode = 0;   // 0 Lowpass, 1 Highpass, 2 Bandpass, 3 Notch

    // The response's level in dB at a frequency for the shown settings (limited to their ranges).
    float level_at(float hz) const;
    // y of a level on the plot's +12 (top) .. -48 dB (bottom) scale, not clamped.
    static float level_y(float db, const Plot& plot);
    // One point per whole pixel column, y clamped to the plot.
    std::vector<Point> curve(const Plot& plot) const;
    // x of the cutoff, and the handle: on the curve at the cutoff, clamped to the plot.
    float cutoff_x(const Plot& plot) const;
    Point handle(const Plot& plot) const;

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
        return handle_interaction(state.handles);
    }
};

runtime::Element filter_curve(FilterCurve view);

}  // namespace wendral::widgets
