#pragma once
// The main page: the two line panels over the "Mix" card, and the envelope, "Vibrato" and
// "Out" cards below; and the summary of it that the modulation and effects pages show above
// themselves. Both are rebuilt from the editor state and the parameters on every view pass;
// every message they publish is an EditorMessage.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor_runtime/src/core/widget.h"
#include "tarnel/src/params/synth_params.h"
#include "wendral/src/widgets/controls/knob.h"
#include "wendral/src/widgets/controls/segmented.h"

namespace tarnel::widgets::editor {
struct QvGuiState;
}

namespace tarnel::widgets::main_page {

runtime::Element main_page_view(const editor::QvGuiState& state);
runtime::Element summary_strip_view(const editor::QvGuiState& state);

// What the main page works out from the parameters.
// det_oct x 12 + det_note + det_fine / 60.
float detune_semitones(const params::SynthParams& p);
// The line mode plays one line only ("1" or "2").
bool single_line_mode(std::uint8_t mode);
// The line whose envelopes the envelope card edits: the selected one, except that the
// doubled line ("1+1′") plays line 1's.
int envelope_owner_line(std::uint64_t selected_line, std::uint8_t mode);
// "Line 1 · Timbre envelope · DCW", "Line 1′ · ...", "Line 2 · ...".
std::string envelope_card_title(std::uint64_t selected_line, std::uint64_t envelope, std::uint8_t mode);
// "Detune · line 2", "Detune · line 1′", or "Detune · two-line modes only".
std::string_view detune_title(std::uint8_t mode);

// The vibrato preview: 160 samples of the vibrato over its delay, fade-in, rate and depth.
struct VibratoPreviewInputs {
    std::int32_t rate = 54;  // 0..99
    std::int32_t depth = 0;  // 0..99
    std::int32_t delay = 0;  // 0..99
    std::uint8_t wave = 0;   // 0 triangle, 1 falling ramp, 2 rising ramp, 3 square
};
inline constexpr std::size_t k_vibrato_preview_samples = 160;
std::array<float, k_vibrato_preview_samples> vibrato_preview_samples(const VibratoPreviewInputs& in);
VibratoPreviewInputs collect_vibrato_preview(const params::SynthParams& p);

// One cycle (x's fractional part) of a vibrato wave (4 or more reads as 0), -1..1.
float vibrato_icon_plot(std::uint8_t wave, float x);
// A waveform (8 or more reads as 0) at full timbre, -1..1.
float waveform_icon_plot(std::uint8_t wave, float x);
// Icon items for the waves first..end-1 of each kind.
std::vector<wendral::widgets::SegmentItem> vibrato_wave_options(std::uint8_t first, std::uint8_t end);
std::vector<wendral::widgets::SegmentItem> waveform_options(std::uint8_t first, std::uint8_t end);

// Building blocks of the page's cards.
// The caption left of a control, 44 wide, then the control.
runtime::Element labelled_row(std::string_view caption, runtime::Element element);
// Two elements spread evenly over the row.
runtime::Element spread_pair_row(runtime::Element a, runtime::Element b);
// A caption text of the page: "Geist Mono" medium 10.5 in the dim grey.
runtime::Element caption_text(std::string_view text);
// The page's knob: 30 across, its label under the value line, in the accent colour.
std::unique_ptr<wendral::widgets::Knob> page_knob(const karvel::params::IntParameter& param, std::string_view label,
                                                  bool bipolar = false, bool disabled = false);
std::unique_ptr<wendral::widgets::Knob> page_knob(const karvel::params::FloatParameter& param, std::string_view label,
                                                  bool bipolar = false, bool disabled = false);
// A control's gestures, or a modulation view's messages, as the editor's messages.
runtime::Element as_editor_gestures(runtime::Element element);
runtime::Element as_editor_mod(runtime::Element element);

}  // namespace tarnel::widgets::main_page
