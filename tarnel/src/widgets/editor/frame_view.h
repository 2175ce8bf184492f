#pragma once
// The frame every page shares: the header (title, preset header, page tabs, oscilloscope,
// zoom picker) and the body (the page area, or the preset browser while it is open, and the
// footer keyboard).
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor_runtime/src/core/widget.h"
#include "karvel/src/feeds/osc_buffer.h"
#include "tarnel/src/widgets/editor/editor_message.h"
#include "wendral/src/widgets/signal_views/scope_view.h"

namespace tarnel::widgets::editor {

struct QvGuiState;

using AppWrapper = std::function<EditorMessage(AppMsg)>;

struct PageTabs {
    std::vector<std::string_view> labels;
    std::uint64_t selected = 0;  // no tab is marked when past the last
    std::function<EditorMessage(std::uint64_t)> message;
};

struct HeaderInputs {
    std::string title;
    std::optional<std::string> subtitle;
    float title_width = 200.0f;
    std::optional<PageTabs> tabs;
    float tabs_width = 200.0f;
    float preset_header_width = 300.0f;
    std::shared_ptr<const karvel::OscBuffer> scope;
    // The window the trace draws, when its owner copies the ring (instead of `scope`).
    std::shared_ptr<const wendral::widgets::ScopeWindow> shown_scope;
};

// Elements whose messages are EditorMessage already; the optional ones may be null.
struct BodyInputs {
    runtime::Element header;
    runtime::Element page;
    runtime::Element summary_strip;
    runtime::Element source_strip;
};

// The header row, 52 high.
runtime::Element view_header(const QvGuiState& state, HeaderInputs inputs, std::size_t current_preset, bool edited,
                             const AppWrapper& wrap);
// The window's whole content.
runtime::Element view_body(const QvGuiState& state, BodyInputs inputs, std::size_t current_preset, const AppWrapper& wrap);

inline constexpr std::array<float, 5> k_zoom_options = {0.5f, 0.75f, 0.9f, 1.0f, 1.25f};
// A pick list over the zoom options marking the one equal to `scale_factor`; it publishes AppMsg.
runtime::Element zoom_picker(float scale_factor);
// "50%" .. "125%".
std::string zoom_label(float option);
AppMsg zoom_message(float option);

}  // namespace tarnel::widgets::editor
