#pragma once
// The editor window as the format wrappers see it: a child window of the host's window
// (X11 window or HWND) showing one Application, sized 1100 x 700 logical pixels times the
// zoom, times the host's display scale. Several can be open at once; each open builds a
// fresh Application and each close drops it with its widget states.
#include <atomic>
#include <functional>
#include <memory>

#include "editor_runtime/src/application.h"
#include "wrapper/core/editor_view.h"

namespace runtime {

struct EditorWindowConfig {
    Size logical{1100.0f, 700.0f};
    // The zoom (the window's own scale factor), read when the window opens and after updates.
    std::function<float()> zoom = [] { return 1.0f; };
    // Told when the window appears and disappears.
    std::function<void(bool)> set_open = [](bool) {};
    // Set by the audio thread after each processed block; becomes one refresh per frame.
    std::shared_ptr<std::atomic<bool>> data_changed;
    // Makes the application for one opening of the window.
    std::function<std::unique_ptr<Application>()> make_application;
};

class EditorWindow : public wrapper::EditorView {
public:
    explicit EditorWindow(EditorWindowConfig config);
    ~EditorWindow() override;

    void size(std::uint32_t& width, std::uint32_t& height) const override;
    bool open(const wrapper::ParentWindow& parent) override;
    void close() override;
    bool set_scale(double scale) override;
    void idle() override;
    std::vector<int> event_fds() const override;
    void on_fd(int fd) override;

    bool is_open() const { return component_ != nullptr; }
    // The window's current content as pixels (tests); empty when closed.
    bool snapshot_argb(std::vector<std::uint32_t>& pixels, int& width, int& height);

private:
    class Component;
    float zoom() const;

    EditorWindowConfig config_;
    double host_scale_ = 1.0;
    std::unique_ptr<class GuiSession> session_;
    std::unique_ptr<Component> component_;
};

}  // namespace runtime
