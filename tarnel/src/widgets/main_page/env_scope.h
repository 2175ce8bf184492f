#pragma once
// The small scope of one 8-step envelope in a line panel's tab: the envelope's stages as a
// filled curve on a square-root time axis (short steps stay visible next to long ones), a
// dashed mark at the sustain point, and a line at the level of the sounding voice. Read-only.
// Stage times follow the engine's own rate law, so the picture keeps the proportions heard.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "editor_runtime/src/core/widget.h"
#include "editor_runtime/src/widgets/raster_cache.h"

namespace tarnel::widgets::main_page {

// The three envelopes of a line, in feed order.
enum class EnvKind : std::uint8_t { pitch = 0, timbre = 1, amplitude = 2 };

struct EnvScope {
    struct Stage {
        float rate = 0.0f;   // the step's rate parameter, 0..99 (amplitude 0..106)
        float level = 0.0f;  // the step's level parameter, 0..99 (pitch 0..123)
        friend bool operator==(const Stage&, const Stage&) = default;
    };

    // The sounding voice's output of this envelope, 0..1 of the feed's scale (pitch levels
    // over 123, the others over 99); none while no voice sounds.
    std::optional<float> live_level;
    // When set, the live level is read from here as the live line is drawn, so the line follows
    // the voice without the view being built again.
    std::function<std::optional<float>()> live_source;
    runtime::Length width = runtime::Length::fill();
    runtime::Length height = runtime::Length::fill();
    std::array<Stage, 8> stages{};
    std::uint8_t sustain_step = 0;  // 0..7
    std::uint8_t end_step = 0;      // 0..7, not below the sustain step
    bool dimmed = false;
    EnvKind kind = EnvKind::timbre;

    // A stage end on the curve: seconds from the note's start and the level reached.
    struct Point {
        float time = 0.0f;
        float level = 0.0f;
    };
    // The start (0, 0), then one point per played stage (up to the end step).
    std::vector<Point> points() const;
    // Index into points() of the sustain point, none when the sustain step is not played.
    std::optional<std::size_t> sustain_point() const;
    // A pitch envelope that stays at 0 all along, which the scope marks "flat".
    bool flat() const;
    // The level that fills the height: 99, or for pitch the curve's own peak (at least 1).
    float level_scale() const;

    // Where things go inside the bounds.
    struct Plot {
        float left, width, bottom, height;
        float duration;  // seconds the width stands for
        float scale;     // level_scale()
        float x_at(float time) const;
        float y_at(float level) const;
    };
    Plot plot(const runtime::Rect& bounds) const;
    // The live line's y: the feed's level brought to the curve's own scale, so that a voice
    // at a stage's level sits on that stage. None without a live level.
    std::optional<float> live_y(const runtime::Rect& bounds) const;

    struct State : runtime::WidgetState {
        struct Key {
            std::array<Stage, 8> stages;
            std::uint8_t sustain_step, end_step, kind;
            bool dimmed;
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
    // The still picture (background, fill, curve, sustain mark), then the live line over it.
    void render_still(juce::Graphics& g, const runtime::Rect& bounds, const runtime::Rect& clip) const;
    void render_live(juce::Graphics& g, const runtime::Rect& bounds) const;
};

runtime::Element env_scope(EnvScope scope);

}  // namespace tarnel::widgets::main_page
