#pragma once
// The distortion's display: what the effect does with its current settings, in four panes:
// the shaper's transfer curve, a two-cycle sine before and after the shaper, the first fifteen
// harmonics of the shaped sine as the tone stage weighs them (the even ones in cyan once a bias
// makes them), and the responses of the low cut, the tone and presence stages and, when some
// of the low band is kept clean, the clean lows. It takes no input. Responses at 48 kHz.
#include <cstdint>

#include "editor_runtime/src/core/widget.h"
#include "editor_runtime/src/widgets/raster_cache.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/display_kit/curve_math.h"

namespace wendral::widgets {

struct DistortionView {
    runtime::Length width = runtime::Length::fill();
    runtime::Length height = runtime::Length::fill();
    float drive = 1.0f;        // "Dist Drive", 1..20
    float tone = 0.5f;         // "Dist Tone", 0..1 (the modulated value when the matrix moves it)
    float mix = 0.0f;          // carried with the settings; not drawn
    float bias = 0.0f;         // "Dist Bias", -1..1
    float low_cut = 20.0f;     // Hz
    float presence = 0.0f;     // dB
    float crossover = 150.0f;  // Hz
    float keep = 0.0f;         // the low band kept clean, 0..1
    std::uint8_t shape = 0;    // 0 Soft, 1 Hard, 2 Fold
    runtime::Color colour = theme::palette::accent;

    // Every value limited to its parameter's range, the shape to 0..2.
    DistortionView clamped() const;

    struct State : runtime::WidgetState {
        struct Key {
            float drive, tone, bias, low_cut, presence, crossover, keep;
            std::uint8_t shape;
            runtime::Color colour;
            runtime::Rect viewport;
            friend bool operator==(const Key&, const Key&) = default;
        };
        runtime::KeyedRasterCache<Key> picture{runtime::WhileMoving::paint_directly};
    };

    runtime::SizeHint size_hint() const { return {width, height}; }
    void draw(const State& state, juce::Graphics& g, const Rect& bounds, const runtime::DrawContext& context) const;
    // The kept picture's opaque parts, while it stays (see runtime::Widget::opaque_cover).
    void opaque_cover(const State& state, const Rect& bounds, const runtime::DrawContext& context,
                      runtime::OpaqueCover& cover) const;
    // What the kept picture shows.
    State::Key picture_key(const State& state, const Rect& bounds, const runtime::DrawContext& context) const;
};

runtime::Element distortion_view(DistortionView view);

}  // namespace wendral::widgets
