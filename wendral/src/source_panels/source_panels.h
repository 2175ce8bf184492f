#pragma once
// The panels inside the modulation page's cards of the editable sources: the envelope panel
// (the ADSR editor over four knobs) and the LFO panel (the shape view over the shape selector,
// the rate knob with its "Sync" switch and the delay knob), and the "Sync" switch itself,
// which the effect panels put beside their rate and time controls too. Built on every view
// pass from the current parameter values; every control publishes ParamGesture.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor_runtime/src/core/style.h"
#include "editor_runtime/src/core/widget.h"
#include "editor_runtime/src/widgets/button.h"
#include "karvel/src/params/env/adsr_params.h"
#include "karvel/src/params/lfo/lfo_params.h"
#include "wendral/src/widgets/controls/segmented.h"

namespace wendral::source_panels {

// The division a click on "Sync" selects when the rate is free ("1/4"); a click while synced
// selects 0 ("Hz").
inline constexpr std::int32_t k_sync_on_division = 5;
// The tempo at which the panels show a synced rate, whatever the host's tempo.
inline constexpr float k_preview_bpm = 120.0f;

// Whether a sync parameter holds one of the divisions 1..12.
bool is_synced(const karvel::params::EnumParameter& sync);

// The "Sync" switch of a sync parameter: one one-shot per click, to "1/4" when free and to
// "Hz" when synced.
runtime::Element sync_toggle(const karvel::params::EnumParameter& sync);
runtime::ContainerStyle sync_toggle_background();
runtime::ButtonStyle sync_toggle_button_style(bool synced, runtime::ButtonStatus status);

// The rate knob, or with a sync parameter the knob (the division while synced) with its
// "Sync" switch beside it at about the height of the knob's centre.
runtime::Element knob_with_sync(const karvel::params::FloatParameter& rate, const karvel::params::EnumParameter* sync,
                                std::string label, float diameter);

// Icon items of the shape selector for shapes first..end-1 (shape 0 for 6 and above).
std::vector<widgets::SegmentItem> lfo_shape_options(std::uint8_t first, std::uint8_t end);

// The rate the shape view shows: a synced LFO's rate at the preview tempo, else its rate.
float lfo_preview_rate(const karvel::params::lfo::LfoParams& lfo);

runtime::Element lfo_source_panel(const karvel::params::lfo::LfoParams& lfo, runtime::Color colour);
runtime::Element adsr_panel(const karvel::params::env::AdsrParams& env, runtime::Color colour, float editor_height,
                            std::optional<float> knob_diameter = std::nullopt);
runtime::Element env_source_panel(const karvel::params::env::AdsrParams& env, runtime::Color colour);

}  // namespace wendral::source_panels
