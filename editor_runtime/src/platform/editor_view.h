#pragma once
// The editor window as a plug-in host sees it. The editor implements this; a format wrapper
// (the CLAP gui extension, the VST3 plug view) forwards the host's calls to it on the host's
// GUI thread.
#include <cstdint>
#include <functional>
#include <vector>

namespace runtime {

// A native parent window handle: HWND on Windows, an X11 window id on Linux.
struct ParentWindow {
    enum class Kind : std::uint8_t { win32, x11 };
    Kind kind = Kind::x11;
    void* handle = nullptr;        // win32
    std::uint64_t x11_window = 0;  // x11
};

// How the host may resize the window by dragging or by its own layout.
struct ResizeHints {
    bool resizable = false;
    // The aspect the window keeps; 0 and 0 when it is free.
    std::uint32_t aspect_width = 0;
    std::uint32_t aspect_height = 0;
};

// Asks the host to give the window this size in physical pixels; true when the host agreed.
using ResizeRequest = std::function<bool(std::uint32_t width, std::uint32_t height)>;

class EditorView {
public:
    virtual ~EditorView() = default;

    // Logical size of the window in physical pixels at the current scale.
    virtual void size(std::uint32_t& width, std::uint32_t& height) const = 0;

    // Opens the editor as a child of `parent`. Returns false when that failed; the view then
    // stays closed. Called at most once between two close() calls.
    virtual bool open(const ParentWindow& parent) = 0;

    // Closes the window; a closed view may be opened again.
    virtual void close() = 0;

    // The host's display scale (1.0 = 96 dpi). Returns false when the editor ignores it.
    virtual bool set_scale(double scale) { return false; }

    // Host-driven resizing, in physical pixels. adjust_size turns a size the host proposes into
    // the nearest one the window accepts; set_size gives the window its new size, adjusted the
    // same way (also while closed: the next open uses it), and returns false when the window
    // cannot take it.
    virtual ResizeHints resize_hints() const { return {}; }
    virtual void adjust_size(std::uint32_t& width, std::uint32_t& height) const { size(width, height); }
    virtual bool set_size(std::uint32_t width, std::uint32_t height) {
        std::uint32_t w = 0, h = 0;
        size(w, h);
        return w == width && h == height;
    }
    // How the window asks the host for another size when its own scale changes (a new zoom or
    // display scale); the wrapper installs it and clears it with an empty function. Without
    // one the window resizes itself.
    // NOLINTNEXTLINE(performance-unnecessary-value-param): by value, so an override can keep it
    virtual void set_resize_request(ResizeRequest request) {}

    // Linux: the host's GUI thread calls this about once per frame while the view is open
    // (from its run loop's timer), so the editor can run its event loop there.
    virtual void idle() {}
    // Linux: descriptors the editor's event loop waits on; the host may watch them and call
    // on_fd when one is readable (idle() polls them as well).
    virtual std::vector<int> event_fds() const { return {}; }
    virtual void on_fd(int fd) {}
};

}  // namespace runtime
