#pragma once
// The editor window as the engine and the GUI adapter share it: the base logical size, the
// window's remembered logical size, the scale factor (the persisted zoom) and whether the
// window currently exists.
#include <atomic>
#include <cstdint>
#include <memory>

namespace tarnel::engine {

struct EditorWindowState {
    static constexpr std::uint32_t k_logical_width = 1100;
    static constexpr std::uint32_t k_logical_height = 700;

    const std::uint32_t logical_width = k_logical_width;
    const std::uint32_t logical_height = k_logical_height;
    // [main] Set from the zoom when the editor is created and by the zoom picker.
    std::atomic<float> scale_factor{1.0f};
    // [main] The window's logical size as the editor last remembered it (the host may resize
    // the window); the window reopens at this size times the scale factor.
    std::atomic<double> width{k_logical_width};
    std::atomic<double> height{k_logical_height};
    // [main] Set by the GUI adapter while the window exists; [audio] read once per block.
    std::atomic<bool> open{false};
};

// A new shared state: 1100 x 700 logical pixels, scale 1.0, window closed.
inline std::shared_ptr<EditorWindowState> editor_window_state() { return std::make_shared<EditorWindowState>(); }

}  // namespace tarnel::engine
