#pragma once
// The Mix card's signal-flow picture: a row for line 1 and one for the second line (through a
// box holding the detune between them) joining at a round node that shows how they combine
// (a single line, their sum, their ring modulation; noise noted above it), and a line on to
// "OUT". A line that does not sound in the chosen mode is drawn faint. Read-only.
#include <cstdint>
#include <string>

#include "editor_runtime/src/core/widget.h"
#include "editor_runtime/src/widgets/raster_cache.h"

namespace tarnel::widgets::main_page {

struct LineMixDiagram {
    runtime::Length width = runtime::Length::fill();
    runtime::Length height = runtime::Length::fixed(80.0f);
    float detune = 0.0f;          // the second line's offset in semitones
    std::uint8_t modulation = 0;  // 0 none, 1 ring, 2 noise
    std::uint8_t line_mode = 0;   // 0 "1", 1 "2", 2 "1+2′", 3 "1+1′"

    // Values out of range read as 0; the modulation counts only where both lines sound.
    std::uint8_t mode() const { return line_mode < 4 ? line_mode : 0; }
    std::uint8_t shown_modulation() const { return mode() >= 2 && modulation <= 2 ? modulation : 0; }
    bool line1_sounds() const { return mode() != 1; }
    bool line2_sounds() const { return mode() != 0; }
    // "·" for a single line, "×" for ring modulation, "+" otherwise.
    std::string node_symbol() const;
    // "LINE 1′" in the doubled mode, else "LINE 2".
    std::string second_label() const;

    struct State : runtime::WidgetState {
        struct Key {
            float detune;
            std::uint8_t modulation, line_mode;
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
    void render(juce::Graphics& g, const runtime::Rect& bounds, const runtime::Rect& clip) const;
};

// The detune as the box shows it: a sign always, two decimals when it has a fraction
// ("+7.05", "-0.50"), none otherwise ("+7", "-12", "+0").
std::string detune_text(float semitones);

runtime::Element line_mix_diagram(LineMixDiagram diagram);

}  // namespace tarnel::widgets::main_page
