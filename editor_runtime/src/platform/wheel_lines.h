#pragma once
// JUCE's mouse wheel deltas as lines. Each native peer reports one notch of a plain wheel as a
// fixed fraction: Windows as half of WHEEL_DELTA (120) over 256, X11 as 50 / 256, macOS as
// 10 / 256 per line of the event's delta. Dividing by that fraction makes a notch exactly one
// line; finer deltas (precision touchpads, which send fractions of WHEEL_DELTA, and macOS's pixel
// deltas) stay proportional, so a trackpad's small steps add up to lines as it scrolls.
#include <cmath>

#include "editor_runtime/src/core/geometry.h"

namespace runtime {

enum class WheelPeer { windows, x11, mac };

#if defined(_WIN32)
inline constexpr WheelPeer k_this_wheel_peer = WheelPeer::windows;
#elif defined(__APPLE__)
inline constexpr WheelPeer k_this_wheel_peer = WheelPeer::mac;
#else
inline constexpr WheelPeer k_this_wheel_peer = WheelPeer::x11;
#endif

// The delta JUCE reports for one notch on that peer.
constexpr float wheel_notch_delta(WheelPeer peer) {
    switch (peer) {
        case WheelPeer::windows: return 60.0f / 256.0f;
        case WheelPeer::x11: return 50.0f / 256.0f;
        case WheelPeer::mac: return 10.0f / 256.0f;
    }
    return 50.0f / 256.0f;
}

// A delta in lines, positive y up; anything non-finite counts as no movement.
inline Point wheel_lines(float delta_x, float delta_y, WheelPeer peer = k_this_wheel_peer) {
    const float notch = wheel_notch_delta(peer);
    auto lines = [notch](float d) { return std::isfinite(d) ? d / notch : 0.0f; };
    return {lines(delta_x), lines(delta_y)};
}

}  // namespace runtime
