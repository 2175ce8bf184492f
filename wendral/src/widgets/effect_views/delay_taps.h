#pragma once
// The delay's display: the echo pattern that the time and feedback make (bars on a 48 dB
// scale at the level each echo leaves the line before the loop filter, later echoes turning
// blue the narrower the loop filter) and, below it, the response of the filter inside the
// feedback loop once and after three passes. One handle on the first echo's bar, at the level
// the next echo gets, sets time (sideways) and feedback (up and down) while the time is free;
// two handles on the loop curve set the loop's low cut and high cut. A running drag keeps the
// parameters it began on; when the handle set changes under it (the host switches Delay Sync)
// it ends.
#include <optional>
#include <utility>
#include <vector>

#include "editor_runtime/src/core/widget.h"
#include "editor_runtime/src/widgets/raster_cache.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/display_kit/curve_math.h"
#include "wendral/src/widgets/display_kit/handle_kit.h"

namespace wendral::widgets {

struct DelayTapsState : HandleWidgetState {
    struct Key {
        float time, feedback, low_cut, high_cut;
        bool echo, loop;
        runtime::Color colour;
        runtime::Rect viewport;
        friend bool operator==(const Key&, const Key&) = default;
    };
    runtime::KeyedRasterCache<Key> picture{runtime::WhileMoving::paint_directly};  // everything but the handles
};

struct DelayTaps {
    using State = DelayTapsState;
    using ParamPair = std::pair<ParamRef, ParamRef>;

    runtime::Length width = runtime::Length::fill();
    runtime::Length height = runtime::Length::fill();
    std::optional<ParamPair> echo_params{};  // "Delay Time", "Delay Feedback"; only while the time is free
    std::optional<ParamPair> loop_params{};  // "Delay Low Cut", "Delay High Cut"
    runtime::Color colour = theme::palette::accent;
    float time = 0.3f;       // s, as the panel shows it (a synced time at 120 beats per minute)
    float feedback = 0.35f;  // 0..0.95

    // The plot and its panes for the bounds.
    struct Geometry {
        Plot plot;
        float upper_height = 1.0f;  // hu
        float base = 0.0f;          // yb, the upper pane's base line
        float lower_top = 0.0f;     // yl
        float lower_height = 1.0f;  // hl
        float span = 2.0f;          // T, seconds across the plot
    };
    Geometry geometry(const Rect& bounds) const;

    // The handle points in index order: the echo point (with echo_params), then the low-cut and
    // high-cut loop points (with loop_params); what is drawn and what presses are tested against.
    std::vector<Point> handles(const Rect& bounds) const;
    // The parameters of a handle: time then feedback for the echo point, one cut for a loop point.
    HandleParams handle_params(std::size_t index) const;

    // The taps that are drawn: time 0 at full level, then each echo until it passes the plot's
    // right edge, falls below the 48 dB scale or the 64th bar is reached. Points are bar tops.
    std::vector<Point> taps(const Geometry& g) const;
    // The level of tap j before the loop filter: the dry signal and the first echo at 1 (the
    // line plays what went in), then each later echo one more feedback pass down.
    float tap_level(int j) const;
    // The fade of later echoes toward blue: 0.12, more the narrower the loop band.
    float fade_factor() const;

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

private:
    float shown_time() const;
    float shown_feedback() const;
    std::pair<float, float> loop_cuts() const;  // current low cut and high cut, in their ranges
};

// The level scale of the taps: 1 + 20 log10(g) / 48 limited to 0..1 (0 for a level of 0).
float delay_tap_scale(float level);

runtime::Element delay_taps(DelayTaps taps);

}  // namespace wendral::widgets
