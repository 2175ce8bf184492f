#pragma once
// The flanger's display: the comb filter that its modulated delay line makes, on a linear
// 0 .. 10 kHz axis and a +18 .. -36 dB scale: the two ends of the sweep, the right channel's
// comb now and, filled, the left channel's, a legend and the current notch spacing. It moves
// with the flanger's LFO from the moment the display appeared, whenever the editor redraws;
// it takes no input. The comb is the flanger's own (delay, damped feedback, mix) at 48 kHz.
#include <string>
#include <utility>
#include <vector>

#include "editor_runtime/src/core/widget.h"
#include "editor_runtime/src/widgets/raster_cache.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/display_kit/curve_math.h"
#include "wendral/src/widgets/display_kit/lfo_clock.h"

namespace wendral::widgets {

struct CombView {
    runtime::Length width = runtime::Length::fill();
    runtime::Length height = runtime::Length::fill();
    float rate = 0.25f;     // Hz (the synced rate when synced)
    float depth = 2.0f;     // ms, half the sweep
    float delay = 3.0f;     // ms, the centre
    float feedback = 0.5f;  // -0.95..0.95
    float mix = 0.5f;       // 0..1
    float phase = 0.5f;     // turns the right LFO runs ahead (degrees / 360)
    float damp = 20000.0f;  // Hz in the feedback path; 20000 and above: none
    bool triangle = false;
    runtime::Color left_colour = theme::palette::accent;
    runtime::Color right_colour = theme::palette::second_channel;

    // Every value limited to its parameter's range.
    CombView clamped() const;

    // The plot: 38 px in from the left for the level labels, 22 px down for the legend, room
    // for the frequency labels below.
    static Plot plot(const Rect& bounds);
    // The comb at a delay in samples, one point every second column 0..floor(W), on the
    // display's scale (deep notches on the bottom edge). Expects clamped values.
    std::vector<Point> comb_curve(const Plot& p, float delay_samples) const;
    // The left and right delays in samples at `t` seconds (at least one sample each).
    std::pair<float, float> delays_at(double t) const;

    struct State : runtime::WidgetState {
        AnimationClock clock;
        struct Key {
            float depth, delay, feedback, mix, damp;
            runtime::Rect viewport;
            friend bool operator==(const Key&, const Key&) = default;
        };
        // Grid, labels, legend and the sweep's ends
        runtime::KeyedRasterCache<Key> picture{runtime::WhileMoving::paint_directly};
    };

    runtime::SizeHint size_hint() const { return {width, height}; }
    void draw(const State& state, juce::Graphics& g, const Rect& bounds, const runtime::DrawContext& context) const;
    // The kept picture's opaque parts, while it stays (see runtime::Widget::opaque_cover).
    void opaque_cover(const State& state, const Rect& bounds, const runtime::DrawContext& context,
                      runtime::OpaqueCover& cover) const;
    // What the kept picture shows.
    State::Key picture_key(const State& state, const Rect& bounds, const runtime::DrawContext& context) const;
    // The same at a given time since the display appeared.
    void draw_at(double t, const State& state, juce::Graphics& g, const Rect& bounds,
                 const runtime::DrawContext& context) const;
};

// The notch-spacing text for the left delay in samples, or the dry note at mix 0.
std::string comb_legend(float mix, float left_delay_samples);

runtime::Element comb_view(CombView view);

}  // namespace wendral::widgets
