#pragma once
// The editor window as the format wrappers see it: a child window of the host's window
// (X11 window or HWND) showing one Application, sized 1100 x 700 logical pixels times the
// zoom, times the host's display scale. Several can be open at once; each open builds a
// fresh Application and each close drops it with its widget states.
#include <atomic>
#include <functional>
#include <memory>

#include "editor_runtime/src/core/application.h"
#include "editor_runtime/src/platform/editor_view.h"

namespace runtime {

struct EditorWindowConfig {
    // The size the views are laid out for; the window opens at it.
    Size logical{1100.0f, 700.0f};
    // How far the host may enlarge the window: from `logical` up to `logical` times this, at
    // the same aspect. 1 keeps the size fixed.
    float max_growth = 1.0f;
    // The zoom (the window's own scale factor), read when the window opens and after updates.
    std::function<float()> zoom = [] { return 1.0f; };
    // Told the zoom the window keeps when the host refused the size a new zoom (or display
    // scale) asked for and that zoom would squeeze the views below `logical`.
    std::function<void(float)> keep_zoom = [](float) {};
    // Told when the window appears and disappears.
    std::function<void(bool)> set_open = [](bool) {};
    // Set by the audio thread after each processed block; becomes one refresh per frame.
    std::shared_ptr<std::atomic<bool>> data_changed;
    // Makes the application for one opening of the window.
    std::function<std::unique_ptr<Application>()> make_application;
    // The window's current logical size, kept up to date by the window for the application.
    std::shared_ptr<Size> current_size;
};

class EditorWindow : public runtime::EditorView {
public:
    explicit EditorWindow(EditorWindowConfig config);
    ~EditorWindow() override;

    void size(std::uint32_t& width, std::uint32_t& height) const override;
    bool open(const runtime::ParentWindow& parent) override;
    void close() override;
    bool set_scale(double scale) override;
    runtime::ResizeHints resize_hints() const override;
    void adjust_size(std::uint32_t& width, std::uint32_t& height) const override;
    bool set_size(std::uint32_t width, std::uint32_t height) override;
    void set_resize_request(runtime::ResizeRequest request) override { request_resize_ = std::move(request); }
    void idle() override;
    std::vector<int> event_fds() const override;
    void on_fd(int fd) override;

    bool is_open() const { return component_ != nullptr; }
    // The logical size the views are laid out in: the pixel size over zoom times display scale.
    Size logical_size() const { return logical_; }
    // The zoom the open window draws at.
    float drawn_zoom() const { return drawn_zoom_; }
    // The window's current content as pixels (tests); empty when closed.
    bool snapshot_argb(std::vector<std::uint32_t>& pixels, int& width, int& height);

    // The largest window in physical pixels, a 5K screen: whatever display scale, zoom and
    // size the host asks for, the window fits it at its aspect. A first paint of the whole
    // window costs in proportion to its pixels; at this size it stays under a quarter second,
    // at an 8K screen it takes twice that.
    static constexpr std::uint32_t k_max_width = 5120;
    static constexpr std::uint32_t k_max_height = 2880;
    // The display scales the window takes.
    static constexpr double k_min_host_scale = 0.25;
    static constexpr double k_max_host_scale = 8.0;

private:
    class Component;
    float zoom() const;
    // Pixels per logical pixel: the zoom (the drawn one while open) times the display scale,
    // at most the ratio that fits the base size into the largest window.
    double pixel_ratio() const;
    double ratio_for(float zoom) const;
    double max_ratio() const;
    // Physical pixels for a logical size; past the largest window both sides shrink by one factor.
    void pixels_for(Size logical, double ratio, std::uint32_t& width, std::uint32_t& height) const;
    // The zoom or the display scale changed while open: ask the host for the matching size.
    // Refused, the window keeps the zoom's largest value that still lays the views out at
    // least at `logical` in the pixels it has.
    void follow_scale(float zoom, double host_scale);
    float fitting_zoom(float zoom) const;
    // The window takes this pixel size; the logical size follows.
    void apply_pixels(std::uint32_t width, std::uint32_t height);
    void set_logical(Size logical);

    EditorWindowConfig config_;
    double host_scale_ = 1.0;
    float drawn_zoom_ = 1.0f;               // the zoom the open window draws at
    float asked_zoom_ = 1.0f;               // the zoom last followed (the drawn one unless the host refused)
    Size wanted_;                           // the logical size the window asks for: the base, or what the host last gave
    Size logical_;                          // the logical size the views are laid out in (follows a refused request)
    std::uint32_t width_ = 0, height_ = 0;  // pixel size while open
    runtime::ResizeRequest request_resize_;
    std::uint32_t host_sizes_ = 0;  // counts host set_size calls (one may arrive inside a request)
    std::unique_ptr<class GuiSession> session_;
    std::unique_ptr<Component> component_;
};

}  // namespace runtime
