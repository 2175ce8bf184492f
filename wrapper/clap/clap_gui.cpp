// The gui extension and the editor's event loop on the host's main thread, and the editor's
// gestures on their way to the host.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "clap/ext/gui.h"
#include "clap/ext/timer-support.h"
#include "wrapper/clap/clap_entry.h"
#include "wrapper/clap/clap_plugin_base.h"
#include "wrapper/clap/clap_values.h"
#include "wrapper/core/param_access.h"

namespace wrapper::clap {

// The editor's frame timer with the host, in milliseconds.
constexpr uint32_t k_editor_frame_ms = 16;

// Forwarded to the editor view; offered only when the instrument has an editor.
struct GuiExtension {
#ifdef _WIN32
    static constexpr const char* k_gui_api = CLAP_WINDOW_API_WIN32;
#else
    static constexpr const char* k_gui_api = CLAP_WINDOW_API_X11;
#endif
    static bool CLAP_ABI gui_is_api_supported(const clap_plugin_t*, const char* api, bool floating) {
        // Only embedding into a host window is offered, so a floating request fails even for the
        // right window system.
        return api && !floating && std::strcmp(api, k_gui_api) == 0;
    }
    static bool CLAP_ABI gui_get_preferred_api(const clap_plugin_t*, const char** api, bool* floating) {
        // Both results are written or neither is, so the host does not see half an answer.
        if (!api || !floating) return false;
        *api = k_gui_api;
        *floating = false;
        return true;
    }
    static bool CLAP_ABI gui_create(const clap_plugin_t* p, const char* api, bool floating) {
        // Nothing is built here: the editor object exists since init, and its window opens in
        // gui_set_parent. This only confirms that the requested kind of window can be had.
        return ClapPlugin::from(p).editor_ && gui_is_api_supported(p, api, floating);
    }
    static void CLAP_ABI gui_destroy(const clap_plugin_t* p) {
        ClapPlugin& s = ClapPlugin::from(p);
        // The loop stops before the window closes, so the host's timer and descriptors no longer
        // point at a closing editor. The editor object stays, and with the flag cleared a later
        // gui_set_parent can open it again.
        s.stop_editor_loop();
        if (s.editor_ && s.editor_open_) s.editor_->close();
        s.editor_open_ = false;
    }
    static bool CLAP_ABI gui_set_scale(const clap_plugin_t* p, double scale) {
        ClapPlugin& s = ClapPlugin::from(p);
        // The checks run left to right, so the editor sees only finite scales above zero; its own
        // answer decides the rest.
        return s.editor_ && std::isfinite(scale) && scale > 0.0 && s.editor_->set_scale(scale);
    }
    static bool CLAP_ABI gui_get_size(const clap_plugin_t* p, uint32_t* w, uint32_t* h) {
        ClapPlugin& s = ClapPlugin::from(p);
        if (!s.editor_ || !w || !h) return false;
        s.editor_->size(*w, *h);
        return true;
    }
    static bool CLAP_ABI gui_can_resize(const clap_plugin_t* p) {
        ClapPlugin& s = ClapPlugin::from(p);
        // Tells the host whether to offer resizing at all; gui_get_resize_hints fails in the same
        // case.
        return s.editor_ && s.editor_->resize_hints().resizable;
    }
    static bool CLAP_ABI gui_get_resize_hints(const clap_plugin_t* p, clap_gui_resize_hints_t* hints) {
        ClapPlugin& s = ClapPlugin::from(p);
        if (!s.editor_ || !hints) return false;
        const ResizeHints r = s.editor_->resize_hints();
        if (!r.resizable) return false;
        hints->can_resize_horizontally = true;
        hints->can_resize_vertically = true;
        // The ratio counts only when both sides are positive; a zero on either side lets width and
        // height change independently.
        hints->preserve_aspect_ratio = r.aspect_width > 0 && r.aspect_height > 0;
        hints->aspect_ratio_width = r.aspect_width;
        hints->aspect_ratio_height = r.aspect_height;
        return true;
    }
    static bool CLAP_ABI gui_adjust_size(const clap_plugin_t* p, uint32_t* w, uint32_t* h) {
        ClapPlugin& s = ClapPlugin::from(p);
        if (!s.editor_ || !w || !h) return false;
        s.editor_->adjust_size(*w, *h);
        return true;
    }
    static bool CLAP_ABI gui_set_size(const clap_plugin_t* p, uint32_t w, uint32_t h) {
        ClapPlugin& s = ClapPlugin::from(p);
        return s.editor_ && s.editor_->set_size(w, h);
    }
    static bool CLAP_ABI gui_set_parent(const clap_plugin_t* p, const clap_window_t* window) {
        ClapPlugin& s = ClapPlugin::from(p);
        // A second parent is refused while the window is open: the host has to call gui_destroy
        // first, which clears the flag.
        if (!s.editor_ || !window || s.editor_open_) return false;
        ParentWindow parent;
#ifdef _WIN32
        // The window handle is a union in CLAP, so the member read must match the API that
        // gui_is_api_supported accepted on this platform.
        parent.kind = ParentWindow::Kind::win32;
        parent.handle = window->win32;
#else
        parent.kind = ParentWindow::Kind::x11;
        parent.x11_window = window->x11;
#endif
        s.editor_open_ = s.editor_->open(parent);
        // The loop starts only after a successful open, because it asks the editor for the
        // descriptors to watch and its callbacks ignore a closed editor.
        if (s.editor_open_) s.start_editor_loop();
        return s.editor_open_;
    }

    static void CLAP_ABI timer_on_timer(const clap_plugin_t* p, clap_id id) {
        ClapPlugin& s = ClapPlugin::from(p);
        // The id test ignores ticks of a timer that is not the current one, and the open test
        // ignores a tick that arrives after the window closed.
        if (s.editor_ && s.editor_open_ && id == s.editor_timer_) s.editor_->idle();
    }
    // The flags go unused since start_editor_loop registers for reading alone.
    static void CLAP_ABI posix_fd_on_fd(const clap_plugin_t* p, int fd, clap_posix_fd_flags_t) {
        ClapPlugin& s = ClapPlugin::from(p);
        if (s.editor_ && s.editor_open_) s.editor_->on_fd(fd);
    }
    // Transient windows and titles concern floating windows, which gui_is_api_supported turns
    // down.
    static bool CLAP_ABI gui_set_transient(const clap_plugin_t*, const clap_window_t*) { return false; }
    static void CLAP_ABI gui_suggest_title(const clap_plugin_t*, const char*) {}
    // Showing and hiding leave the editor as it is and answer only whether its window is open.
    static bool CLAP_ABI gui_show(const clap_plugin_t* p) { return ClapPlugin::from(p).editor_open_; }
    static bool CLAP_ABI gui_hide(const clap_plugin_t* p) { return ClapPlugin::from(p).editor_open_; }

    // These tables are static and hold no instance data, so one copy serves all plug-in objects;
    // each callback finds its own object from the plug-in pointer. The entries expect the main
    // thread and log what escapes.
    static constexpr clap_plugin_timer_support_t k_timer = {entry<"timer_on_timer", &timer_on_timer>};
    static constexpr clap_plugin_posix_fd_support_t k_posix_fd = {entry<"posix_fd_on_fd", &posix_fd_on_fd>};
    // The order must match the fields of clap_plugin_gui_t: many of these callbacks have different
    // signatures, but gui_show and gui_hide could be swapped without a compile error.
    static constexpr clap_plugin_gui_t k_gui = {entry<"gui_is_api_supported", &gui_is_api_supported, false>,
                                                entry<"gui_get_preferred_api", &gui_get_preferred_api, false>,
                                                entry<"gui_create", &gui_create, false>,
                                                entry<"gui_destroy", &gui_destroy>,
                                                entry<"gui_set_scale", &gui_set_scale, false>,
                                                entry<"gui_get_size", &gui_get_size, false>,
                                                entry<"gui_can_resize", &gui_can_resize, false>,
                                                entry<"gui_get_resize_hints", &gui_get_resize_hints, false>,
                                                entry<"gui_adjust_size", &gui_adjust_size, false>,
                                                entry<"gui_set_size", &gui_set_size, false>,
                                                entry<"gui_set_parent", &gui_set_parent, false>,
                                                entry<"gui_set_transient", &gui_set_transient, false>,
                                                entry<"gui_suggest_title", &gui_suggest_title>,
                                                entry<"gui_show", &gui_show, false>,
                                                entry<"gui_hide", &gui_hide, false>};
};

const clap_plugin_gui_t* gui_extension() { return &GuiExtension::k_gui; }
const clap_plugin_timer_support_t* timer_extension() { return &GuiExtension::k_timer; }
const clap_plugin_posix_fd_support_t* posix_fd_extension() { return &GuiExtension::k_posix_fd; }

// The editor's event loop runs on the host's main thread: a frame timer and, where the host
// watches file descriptors, the editor's display connection.
void ClapPlugin::start_editor_loop() {
    // The timer is optional. The id is kept only when the host accepts the registration, so
    // editor_timer_ stays invalid otherwise and stop_editor_loop has nothing to unregister.
    if (host_timer_ && host_timer_->register_timer) {
        clap_id id = CLAP_INVALID_ID;
        if (host_timer_->register_timer(host_, k_editor_frame_ms, &id)) editor_timer_ = id;
    }
    if (host_fd_ && host_fd_->register_fd) {
        try {
            // Negative descriptors and those the host refuses are left out of editor_fds_, the
            // list that stop_editor_loop later unregisters.
            for (int fd : editor_->event_fds())
                if (fd >= 0 && host_fd_->register_fd(host_, fd, CLAP_POSIX_FD_READ)) editor_fds_.push_back(fd);
        } catch (...) {
            // Without descriptors the frame timer still polls the editor's connection.
        }
    }
}
// May run more than once, as when the host calls gui_destroy and then destroy: the invalid timer
// id and the empty list make a second run do nothing.
void ClapPlugin::stop_editor_loop() {
    if (editor_timer_ != CLAP_INVALID_ID && host_timer_ && host_timer_->unregister_timer)
        host_timer_->unregister_timer(host_, editor_timer_);
    editor_timer_ = CLAP_INVALID_ID;
    if (host_fd_ && host_fd_->unregister_fd)
        for (int fd : editor_fds_) host_fd_->unregister_fd(host_, fd);
    editor_fds_.clear();
}

// Shared path of the three gesture calls. It turns the parameter's text id into a table index,
// queues the gesture, and asks the host for a flush; an unknown id or a missing instance drops the
// call.
void ClapGuiContext::push(Gesture::Type type, const std::string& param, float normalized) {
    Instance* inst = owner_.instance();
    if (!inst) return;
    const std::int64_t index = inst->params().index_of_id(param);
    if (index < 0) return;
    const auto i = static_cast<std::uint32_t>(index);
    GestureQueue& gestures = owner_.gestures();
    switch (type) {
        case Gesture::Type::begin: gestures.begin(i); break;
        case Gesture::Type::value:
            // The instance takes the value at once, so an editor change works without waiting for
            // the host to send it back; the queue then carries the same value to the host.
            inst->set_param_normalized(i, normalized);
            gestures.value(i, normalized);
            break;
        case Gesture::Type::end: gestures.end(i); break;
    }
    // The queue is emptied by whichever comes next, params_flush or a process call, as both go
    // through send_gestures.
    if (owner_.host_params()) owner_.host_params()->request_flush(owner_.host());
}
// The value is unused for begin and end, so zero just fills the argument.
void ClapGuiContext::begin_gesture(const std::string& param) { push(Gesture::Type::begin, param, 0.0f); }
void ClapGuiContext::set_normalized(const std::string& param, float normalized) {
    // A non-finite value is dropped alone; the begin and end around it still pass, so the host
    // sees a complete gesture.
    if (std::isfinite(normalized)) push(Gesture::Type::value, param, normalized);
}
void ClapGuiContext::end_gesture(const std::string& param) { push(Gesture::Type::end, param, 0.0f); }

}  // namespace wrapper::clap
