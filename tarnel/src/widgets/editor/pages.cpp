#include "tarnel/src/widgets/editor/pages.h"

#include "editor_runtime/src/layout/container.h"
#include "tarnel/src/widgets/editor/qv_gui.h"
#include "wendral/src/panels/panel_kit.h"

namespace tarnel::widgets::editor {

using runtime::Length;

namespace {

// An empty card standing in for a page whose controls are not built yet.
runtime::Element placeholder(std::string_view title) {
    auto card = wendral::panels::panel_card(title, nullptr, runtime::space(Length::fill(), Length::fill()));
    card->width(Length::fill()).height(Length::fill());
    return card;
}

}  // namespace

runtime::Element page_content(const QvGuiState& state) {
    if (state.page == 0) return main_page(state);
    if (state.page == 1) return modulation_page(state);
    return effects_page(state);
}

runtime::Element main_page(const QvGuiState&) { return placeholder("Main"); }
runtime::Element modulation_page(const QvGuiState&) { return placeholder("Modulation"); }
runtime::Element effects_page(const QvGuiState&) { return placeholder("Effects"); }
runtime::Element summary_strip(const QvGuiState&) { return nullptr; }
runtime::Element source_strip(const QvGuiState&) { return nullptr; }

}  // namespace tarnel::widgets::editor
