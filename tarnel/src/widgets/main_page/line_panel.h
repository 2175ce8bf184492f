#pragma once
// A phase-distortion line's panel on the main page: its title and modulation targets, the
// two waveform selectors with the wave B switch, the wave preview at the current timbre, and
// three envelope tabs with a scope each; a tab selects that line's envelope for the main
// page's envelope card. How the lines combine changes the title, the notes, what is dimmed and
// whose envelopes the panel shows (the doubled line shows line 1's). The modulation and
// effects pages show a compact header of each line instead.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "editor_runtime/src/core/widget.h"
#include "tarnel/src/engine/envelope_positions_feed.h"
#include "tarnel/src/params/synth_params.h"
#include "tarnel/src/widgets/main_page/env_scope.h"
#include "tarnel/src/widgets/main_page/wave_preview.h"

namespace tarnel::widgets::editor {
struct QvGuiState;
}

namespace tarnel::widgets::main_page {

// The line-select value as the views read it: 0 "1", 1 "2", 2 "1+2′", 3 "1+1′"; anything
// else counts as 0.
std::uint8_t line_mode(const params::SynthParams& p);
// Line and envelope names of the tabs and the envelope card: "Pitch", "Timbre", "Amp" and
// their chips "DCO", "DCW", "DCA".
std::string_view envelope_name(std::uint64_t envelope);
std::string_view envelope_chip(std::uint64_t envelope);
// Line 1's envelope group of a kind, or line 2's.
const params::QvEnvelopeParams& envelope_group(const params::SynthParams& p, int line, std::uint64_t envelope);
// The feed's level of a line's envelope (NaN without a feed or while no voice sounds) and
// the stage it is in.
float feed_level(const engine::EnvelopePositionsFeed* feed, int line, std::uint64_t envelope);
float feed_stage(const engine::EnvelopePositionsFeed* feed, int line, std::uint64_t envelope);
// The same level read when called: what a moving part reads as it draws. Empty without a feed.
std::function<float()> feed_level_source(std::shared_ptr<const engine::EnvelopePositionsFeed> feed, int line,
                                         std::uint64_t envelope);

// What the line mode makes of a line's panel.
struct LineRole {
    std::string title;                     // "Line 1", "Line 2", or "Line 1′" for the doubled line
    std::optional<std::string_view> note;  // why the line is silent, or how it relates to line 1
    bool muted = false;                    // the line does not sound
    bool inherits_envelopes = false;       // the line plays line 1's envelopes
    int envelope_owner = 0;                // whose envelopes the panel shows
};
LineRole line_role(std::uint8_t mode, int line);

// The wave preview of a line: its own waves, the timbre level of its sounding voice, or
// without one the level the owner's timbre envelope sustains at.
WaveShapePreview wave_preview_record(const params::SynthParams& p, const engine::EnvelopePositionsFeed* feed, int line);
// The scope of one of a line's envelope tabs: the owner's stages, the line's own live level.
EnvScope env_scope_record(const params::SynthParams& p, const engine::EnvelopePositionsFeed* feed, int line,
                          std::uint64_t envelope);

// The panel and the compact header; every message they publish is an EditorMessage.
runtime::Element line_panel(const editor::QvGuiState& state, int line);
runtime::Element line_header(const editor::QvGuiState& state, int line);

}  // namespace tarnel::widgets::main_page
