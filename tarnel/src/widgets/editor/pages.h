#pragma once
// The page area of the editor's frame: the page the state selects, the summary strip the
// modulation and effects pages show above it, and the modulation source strip under it.
#include "editor_runtime/src/core/widget.h"
#include "wendral/src/modulation/modulated_knob.h"

namespace tarnel::widgets::editor {

struct QvGuiState;

// The page the state shows (`QvGuiState::shown_page`). Every message it publishes is an
// EditorMessage.
runtime::Element page_content(const QvGuiState& state);
runtime::Element main_page(const QvGuiState& state);
runtime::Element modulation_page(const QvGuiState& state);
runtime::Element effects_page(const QvGuiState& state);
// Shown above the modulation and effects pages; none on the main page.
runtime::Element summary_strip(const QvGuiState& state);
// The effect panel's modulation callables over the editor's state, with the editor's message
// as their mapping: every effect knob on a modulation destination becomes a modulated knob and
// every display reads the live modulated value. The effects page hands them to each panel;
// they read the state when called, while the view that made them is built.
wendral::modulation::FxKnobFn fx_knob_fn(const QvGuiState& state);
wendral::modulation::FxLiveValueFn fx_live_value_fn(const QvGuiState& state);

// The modulation source strip, shown under every page.
runtime::Element source_strip(const QvGuiState& state);

}  // namespace tarnel::widgets::editor
