#pragma once
// The editor application: its state, messages, update and view. This is the shell the pages
// are built into: the window, the theme and the page frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <variant>

#include "editor_runtime/src/core/application.h"
#include "wendral/src/gestures/apply.h"
#include "wendral/src/gestures/param_gesture.h"

namespace tarnel::widgets::editor {

// The logical size the editor's views are laid out for; a larger window raises the UI scale.
inline constexpr float k_base_width = 1100.0f;
inline constexpr float k_base_height = 700.0f;

// Application-level messages.
struct AppMsg {
    enum class Kind : std::uint8_t { refresh, window_resized, set_page, set_zoom };
    Kind kind = Kind::refresh;
    float value = 0.0f;  // page index or zoom

    static AppMsg refresh() { return {Kind::refresh, 0.0f}; }
    static AppMsg window_resized() { return {Kind::window_resized, 0.0f}; }
    static AppMsg set_page(int page) { return {Kind::set_page, static_cast<float>(page)}; }
    static AppMsg set_zoom(float zoom) { return {Kind::set_zoom, zoom}; }
};

using EditorMessage = std::variant<wendral::gestures::ParamGesture, AppMsg>;

// What the editor gets from the instance when its window opens.
struct EditorEnvironment {
    wendral::gestures::HostGui* host_gui = nullptr;  // outlives every open window
    // The persisted zoom ("ui-zoom") and the window's scale factor.
    std::function<float()> zoom = [] { return 1.0f; };
    std::function<void(float)> set_zoom = [](float) {};
    // The window's current logical size, and the window state's record of it (the window
    // reopens at the remembered size).
    std::function<runtime::Size()> window_size;
    std::function<void(runtime::Size)> remember_size = [](runtime::Size) {};
};

// The page shown when the editor opens: SYNTH_PAGE 0 main, 1 modulation, any other number
// effects; absent or unparsable means 0.
int start_page_from(const char* value);

struct AppState {
    int page = 0;
    float zoom = 1.0f;
    std::uint32_t refreshes = 0;
};

class QvGui : public runtime::TypedApplication<EditorMessage> {
public:
    explicit QvGui(EditorEnvironment env);

    runtime::Element view(runtime::Size window) override;
    void update_message(EditorMessage message) override;
    std::vector<runtime::Listener> subscription() override;
    float scale_factor() const override { return state_.zoom; }

    const AppState& state() const { return state_; }

private:
    runtime::Element build_view();

    EditorEnvironment env_;
    AppState state_;
};

}  // namespace tarnel::widgets::editor
