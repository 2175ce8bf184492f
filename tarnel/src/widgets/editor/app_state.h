#pragma once
// The application-level part of the editor's state: the preset browser, a preset load the
// parameters may not show yet, the held-note snapshot, and the shared objects the update
// reaches (host GUI context, window state, note queue, persisted zoom).
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "editor_runtime/src/core/geometry.h"
#include "editor_runtime/src/core/task.h"
#include "karvel/src/preset_browser/preset_browser_state.h"
#include "tarnel/src/engine/editor_window_state.h"
#include "tarnel/src/notes/gui_note_queue.h"
#include "tarnel/src/widgets/editor/editor_message.h"
#include "wendral/src/gestures/apply.h"

namespace tarnel::widgets::editor {

// What the window adapter hands the editor when it opens.
struct EditorContext {
    wendral::gestures::HostGui* host_gui = nullptr;  // outlives the window; none in a headless view
    std::function<runtime::Size()> window_size;      // the window's current logical size
    std::shared_ptr<engine::EditorWindowState> window_state;
};

// A preset load the "Preset" parameter may not show yet: the host passes the change back
// later. Dropped once the parameter shows it, or after `countdown` more refreshes.
struct PendingLoad {
    std::uint64_t index = 0;
    std::uint8_t countdown = 0;
};

// What remains for the editor's update after AppState::update.
struct AppUpdate {
    struct Nothing {};
    struct RecomputeEdited {};
    struct Load {
        std::size_t index;
    };
    std::variant<Nothing, RecomputeEdited, Load> then = Nothing{};
    runtime::Task task;
};

struct AppState {
    static constexpr std::uint8_t k_pending_refreshes = 30;
    static constexpr float k_note_velocity = 0.7f;

    karvel::preset_browser::PresetBrowserState browser;
    std::optional<PendingLoad> pending_load;
    std::array<bool, 128> held_notes{};  // the sounding notes at the last refresh
    EditorContext context;
    std::shared_ptr<notes::GuiNoteQueue> note_queue;
    std::shared_ptr<std::atomic<float>> zoom;  // persisted as "ui-zoom"

    // A closed browser over `all_presets`, grouped by category.
    static AppState create(EditorContext context, std::shared_ptr<notes::GuiNoteQueue> note_queue,
                           std::shared_ptr<std::atomic<float>> zoom, const std::vector<std::size_t>& all_presets);

    // `current`: the "Preset" parameter's value clamped to the bank.
    AppUpdate update(AppMsg message, std::size_t current);

    // The index the browser counts as current: a pending load's, else `current`.
    std::size_t browser_current(std::size_t current) const;
};

}  // namespace tarnel::widgets::editor
