#pragma once
// The chorus's display: a scrolling history of each voice's delay over the last three
// seconds on a 0 .. 40 ms axis, with the centre delay, the range of the random drift, the
// voice count and, when the wet signal is filtered, an inset with the wet-tone response. The
// voices blend from the first colour to the second across the spread. It moves from the
// moment the display appeared, whenever the editor redraws; it takes no input.
#include <cstdint>
#include <vector>

#include "editor_runtime/src/core/widget.h"
#include "editor_runtime/src/widgets/raster_cache.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/display_kit/curve_math.h"
#include "wendral/src/widgets/display_kit/lfo_clock.h"

namespace wendral::widgets {

struct ChorusView {
    runtime::Length width = runtime::Length::fill();
    runtime::Length height = runtime::Length::fill();
    float rate = 0.6f;      // Hz (the synced rate when synced)
    float depth = 4.0f;     // ms
    float delay = 12.0f;    // ms
    float mix = 0.0f;       // carried with the settings; not drawn
    float spread = 1.0f;    // 0..1
    float phase = 0.25f;    // turns between neighbouring voices (degrees / 360)
    float tone = 20000.0f;  // Hz; 20000 and above: no filter
    float drift = 0.0f;     // 0..1
    std::uint8_t voices = 2;
    bool triangle = false;
    runtime::Color first_colour = theme::palette::accent;
    runtime::Color second_colour = theme::palette::second_channel;

    // Every value limited to its parameter's range.
    ChorusView clamped() const;

    static Plot plot(const Rect& bounds);
    // y of a delay in milliseconds (0 ms at the bottom, 40 ms at the top; not clamped).
    static float delay_y(float ms, const Plot& p);
    int shown_voices() const;       // 1..4
    float effective_depth() const;  // the swing, never below one sample of delay (as the chorus)
    float drift_range() const;      // ms either side of the centre, within what the swing leaves
    // Voice k's delay over the last three seconds at `t`, one point every 3 px, "now" on the right.
    std::vector<Point> voice_trace(double t, const Plot& p, int k) const;
    runtime::Color voice_colour(int k) const;

    struct State : runtime::WidgetState {
        AnimationClock clock;
        struct Key {
            float delay, drift_range, tone;
            int voices;
            runtime::Color first_colour;
            runtime::Rect viewport;
            friend bool operator==(const Key&, const Key&) = default;
        };
        // Grid, captions, drift band, centre line
        runtime::KeyedRasterCache<Key> under{runtime::WhileMoving::paint_directly};
        // The wet-tone inset above the traces
        runtime::KeyedRasterCache<Key> over{runtime::WhileMoving::paint_directly};
    };

    runtime::SizeHint size_hint() const { return {width, height}; }
    void draw(const State& state, juce::Graphics& g, const Rect& bounds, const runtime::DrawContext& context) const;
    // The kept picture's opaque parts, while it stays (see runtime::Widget::opaque_cover).
    void opaque_cover(const State& state, const Rect& bounds, const runtime::DrawContext& context,
                      runtime::OpaqueCover& cover) const;
    // What the kept picture shows.
    State::Key picture_key(const State& state, const Rect& bounds, const runtime::DrawContext& context) const;
    void draw_at(double t, const State& state, juce::Graphics& g, const Rect& bounds,
                 const runtime::DrawContext& context) const;
};

runtime::Element chorus_view(ChorusView view);

}  // namespace wendral::widgets
