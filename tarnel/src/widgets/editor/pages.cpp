/*
 * Builds the parts of the page area from the editor's state, with shown_page deciding the page,
 * whether there is a summary strip and which form the source strip takes. The elements made here
 * are rebuilt from the state on each call. Messages of the shared panels are turned into
 * EditorMessage either by mapping the whole element or by callables handed to the panel.
 */
#include "tarnel/src/widgets/editor/pages.h"

#include "editor_runtime/src/core/map.h"
#include "editor_runtime/src/layout/container.h"
#include "tarnel/src/widgets/editor/qv_gui.h"
#include "tarnel/src/widgets/main_page/main_page.h"
#include "wendral/src/fx_rack/fx_rack_view.h"
#include "wendral/src/modulation/modulation_panel.h"
#include "wendral/src/modulation/source_strip.h"
#include "wendral/src/panels/panel_kit.h"

namespace tarnel::widgets::editor {

using runtime::Length;

runtime::Element page_content(const QvGuiState& state) {
    switch (state.shown_page()) {
        case Page::main: return main_page(state);
        case Page::modulation: return modulation_page(state);
        // Leaves the switch for the return below it, which serves this page and gives every path a
        // result.
        case Page::effects: break;
    }
    return effects_page(state);
}

runtime::Element main_page(const QvGuiState& state) { return widgets::main_page::main_page_view(state); }
runtime::Element modulation_page(const QvGuiState& state) {
    const auto& p = *state.handles.params;
    const wendral::modulation::ModulationPanelInputs inputs{p.env1,      p.env2,     p.lfo1,    p.lfo2,
                                                            p.mod_slots, p.bend_rng, p.velocity};
    return runtime::map<wendral::modulation::ModMsg>(wendral::modulation::modulation_panel(state.mod, inputs),
                                                     &EditorMessage::from_mod);
}
runtime::Element effects_page(const QvGuiState& state) {
    const wendral::panels::EffectPanelContext context{fx_knob_fn(state), fx_live_value_fn(state)};
    // The chain publishes two kinds of message, FxRackMsg and ParamGesture, so it takes one
    // wrapping callable for each instead of a single map around the element.
    return wendral::fx_rack::fx_chain_view(
        state.rack, state.handles.params->fx,
        [](wendral::fx_rack::FxRackMsg m) { return std::any(EditorMessage::from_fx_rack(std::move(m))); }, context,
        [](wendral::gestures::ParamGesture g) { return std::any(EditorMessage::from_gesture(g)); });
}
runtime::Element summary_strip(const QvGuiState& state) {
    // Null stands for no strip; view_body tests for it before pushing.
    return state.shown_page() == Page::main ? nullptr : widgets::main_page::summary_strip_view(state);
}
wendral::modulation::FxKnobFn fx_knob_fn(const QvGuiState& state) {
    const auto& p = *state.handles.params;
    return wendral::modulation::fx_knob_fn({state.mod, p.mod_slots, p.fx, [](wendral::modulation::ModMsg m) {
                                                return std::any(EditorMessage::from_mod(std::move(m)));
                                            }});
}

wendral::modulation::FxLiveValueFn fx_live_value_fn(const QvGuiState& state) {
    const auto& p = *state.handles.params;
    // The braces fill the fields by position, and the effects come before the slots here, the
    // reverse of fx_knob_fn.
    return wendral::modulation::fx_live_value_fn({state.mod, p.fx, p.mod_slots});
}

runtime::Element source_strip(const QvGuiState& state) {
    using wendral::modulation::StripPage;
    // The strip only tells the modulation page from the rest, so main and effects both give
    // `other`.
    const StripPage page = state.shown_page() == Page::modulation ? StripPage::modulation : StripPage::other;
    return runtime::map<wendral::modulation::ModMsg>(
        wendral::modulation::mod_strip(state.mod, state.handles.params->mod_slots, page), &EditorMessage::from_mod);
}

}  // namespace tarnel::widgets::editor
