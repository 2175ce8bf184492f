/*
 * Turns editor messages into changes of the application state and tells the caller what is left to
 * do. State the editor owns (browser, pending load, held notes) changes in place, while window
 * size, zoom and note events go out through shared objects, each used only when present. A preset
 * load is merely requested here: its index is remembered as pending, and later refreshes compare
 * it with the parameter's value until the two agree or the wait runs out.
 */
#include "tarnel/src/widgets/editor/app_state.h"

#include <cmath>
#include <string>
#include <type_traits>

#include "tarnel/src/presets/factory_preset_catalog.h"

namespace tarnel::widgets::editor {

namespace msg = karvel::preset_browser::msg;

AppMsg AppMsg::browser(karvel::preset_browser::PresetBrowserMsg message, bool key_repeat) {
    AppMsg out;
    out.value.emplace<PresetBrowser>(PresetBrowser{std::move(message), key_repeat});
    return out;
}

AppState AppState::create(EditorContext context, std::shared_ptr<notes::GuiNoteQueue> note_queue,
                          std::shared_ptr<std::atomic<float>> zoom, const std::vector<std::size_t>& all_presets) {
    AppState s;
    s.browser.all_presets =
        karvel::preset_browser::presets_by_category(all_presets, tarnel::presets::FactoryPresetCatalog{});
    s.context = std::move(context);
    s.note_queue = std::move(note_queue);
    s.zoom = std::move(zoom);
    return s;
}

// With the parameter still at 4 and a load of 7 pending, this gives 7, so a further browser
// message works from the preset just chosen and not from the old one.
std::size_t AppState::browser_current(std::size_t current) const {
    return pending_load ? static_cast<std::size_t>(pending_load->index) : current;
}

AppUpdate AppState::update(AppMsg message, std::size_t current) {
    AppUpdate out;
    std::visit(
        [&](auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, AppMsg::Refresh>) {
                if (pending_load) {
                    // The countdown is tested before it is lowered, so it can't wrap below 0:
                    // starting from 30, thirty refreshes without a match bring it to 0 and the
                    // next one drops the load.
                    if (pending_load->index == current || pending_load->countdown == 0)
                        pending_load.reset();
                    else
                        --pending_load->countdown;
                }
                // Without a queue the snapshot keeps its initial state, no note held.
                if (note_queue) held_notes = note_queue->unpack_held_notes();
                out.then = AppUpdate::RecomputeEdited{};
            } else if constexpr (std::is_same_v<M, AppMsg::WindowResized>) {
                if (context.window_state && context.window_size) {
                    const runtime::Size size = context.window_size();
                    context.window_state->width.store(size.width, std::memory_order_relaxed);
                    context.window_state->height.store(size.height, std::memory_order_relaxed);
                }
            } else if constexpr (std::is_same_v<M, AppMsg::SetZoom>) {
                // The picker offers positive zooms only; anything else changes nothing.
                if (std::isfinite(m.zoom) && m.zoom > 0.0f) {
                    // Both copies take the same value, so the window's scale and the persisted
                    // zoom stay in step.
                    if (context.window_state) context.window_state->scale_factor.store(m.zoom, std::memory_order_relaxed);
                    if (zoom) zoom->store(m.zoom, std::memory_order_relaxed);
                }
            } else if constexpr (std::is_same_v<M, AppMsg::PresetBrowser>) {
                const auto answer =
                    browser.update(std::move(m.message), browser_current(current), tarnel::presets::FactoryPresetCatalog{});
                if (answer.load) {
                    // A newer load replaces one still pending and starts the countdown afresh.
                    pending_load = PendingLoad{*answer.load, k_pending_refreshes};
                    out.then = AppUpdate::Load{*answer.load};
                }
                if (answer.task == karvel::preset_browser::BrowserTask::FocusSearch)
                    out.task = runtime::Task::focus(std::string(karvel::preset_browser::k_search_field_id));
            } else if constexpr (std::is_same_v<M, AppMsg::NoteOn>) {
                // The bound matches the 128 entries of held_notes; a higher note is dropped.
                if (note_queue && m.note < 128) note_queue->push(notes::GuiNoteEvent::note_on(m.note, k_note_velocity));
            } else if constexpr (std::is_same_v<M, AppMsg::NoteOff>) {
                if (note_queue && m.note < 128) note_queue->push(notes::GuiNoteEvent::note_off(m.note));
            }
        },
        message.value);
    return out;
}

}  // namespace tarnel::widgets::editor
