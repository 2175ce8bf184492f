#pragma once
// The page area of the editor's frame: the page the state selects, the summary strip the
// modulation and effects pages show above it, and the modulation source strip under it.
#include "editor_runtime/src/core/widget.h"

namespace tarnel::widgets::editor {

struct QvGuiState;

// Page 0 the main page, 1 the modulation page, any other value the effects page. Every
// message it publishes is an EditorMessage.
runtime::Element page_content(const QvGuiState& state);
runtime::Element main_page(const QvGuiState& state);
runtime::Element modulation_page(const QvGuiState& state);
runtime::Element effects_page(const QvGuiState& state);
// Shown above the modulation and effects pages; none on the main page (nor yet at all).
runtime::Element summary_strip(const QvGuiState& state);
// The modulation source strip, shown under every page.
runtime::Element source_strip(const QvGuiState& state);

}  // namespace tarnel::widgets::editor
