#pragma once
// The line panel's wave preview: two cycles of the line's waveform (or of waveform A, then
// B, when the two alternate) through the phase-distortion transfer at the current timbre
// depth, over the undistorted form (dashed) and the fully distorted one (faint), with the
// waves' names and the depth. Read-only; every wave drawing of the editor uses the same shape
// function, the engine's own transfer, so the pictures show what is heard.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "editor_runtime/src/core/widget.h"
#include "editor_runtime/src/widgets/raster_cache.h"

namespace tarnel::widgets::main_page {

// `wave_b` of a preview whose second waveform is switched off.
inline constexpr std::uint8_t k_no_second_wave = 255;
// Points of the two-cycle preview: 0..192.
inline constexpr int k_preview_points = 193;

// The transfer of waveform `wave` (0..7; any other value draws Saw, as the engine plays it)
// at `phase` (its fractional part) and timbre `amount`: -1..1, starting every cycle at -1.
float phase_distortion_shape(std::uint8_t wave, float phase, float amount);

struct WaveShapePreview {
    runtime::Length width = runtime::Length::fill();
    runtime::Length height = runtime::Length::fill();
    float amount = 0.0f;     // timbre depth of the main curve, 0..1
    bool live = false;       // the amount is the sounding voice's, not the sustain level's
    float sustained = 0.0f;  // the sustain level's amount, shown while no voice sounds
    // When set, the sounding voice's amount (NaN: none) is read from here as the current wave
    // is drawn, so the wave follows the voice without the view being built again.
    std::function<float()> live_source;
    bool dimmed = false;  // the line does not sound in the current line mode
    std::uint8_t wave_a = 0;
    std::uint8_t wave_b = k_no_second_wave;

    // Where the curves go inside the bounds.
    struct Plot {
        float x0, width, centre, half_height;
        static Plot of(const runtime::Rect& bounds);
    };
    // Point i (0..192) of the preview at `amount`: waveform A over the first cycle, B (or A
    // again) over the second.
    runtime::Point point(const Plot& plot, int i, float at_amount) const;
    // "Saw", or "Saw + Square" while B alternates with A.
    std::string name_text() const;
    // Takes the voice's amount from the live source, else the sustain level's.
    void follow(float live_amount);
    // Everything render_current draws from, within `b` clipped to `clip`.
    std::uint64_t current_inputs(const runtime::Rect& b, const runtime::Rect& clip) const;
    // "TIMBRE 64" for a live amount, "TIMBRE 64 · SUSTAIN" otherwise.
    std::string depth_text() const;

    struct State : runtime::WidgetState {
        // The picture holds what the amount does not move: it is kept while a voice plays.
        struct Key {
            bool dimmed;
            std::uint8_t wave_a, wave_b;
            runtime::Rect viewport;
            friend bool operator==(const Key&, const Key&) = default;
        };
        runtime::KeyedRasterCache<Key> picture;
    };
    runtime::SizeHint size_hint() const { return {width, height}; }
    void draw(const State& state, juce::Graphics& g, const runtime::Rect& bounds, const runtime::DrawContext& context) const;
    // The still picture's opaque parts, while it is kept.
    void opaque_cover(const State& state, const runtime::Rect& bounds, const runtime::DrawContext& context,
                      runtime::OpaqueCover& cover) const {
        state.picture.opaque_cover(bounds, picture_key(context), cover);
    }
    // What the kept picture shows.
    State::Key picture_key(const runtime::DrawContext& context) const;
    // The whole picture, straight into `g`: what the amount does not move (panel, centre line,
    // divider, the undistorted and the fully distorted wave, the names), then the wave at the
    // amount and the depth.
    void render(juce::Graphics& g, const runtime::Rect& bounds, const runtime::Rect& clip) const;
    void render_still(juce::Graphics& g, const runtime::Rect& bounds, const runtime::Rect& clip) const;
    void render_current(juce::Graphics& g, const runtime::Rect& bounds, const runtime::Rect& clip) const;
};

runtime::Element wave_shape_preview(WaveShapePreview preview);

}  // namespace tarnel::widgets::main_page
