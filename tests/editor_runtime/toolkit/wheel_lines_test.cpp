// JUCE's wheel deltas as lines: a notch of each native peer is one line, finer deltas stay
// proportional, nothing non-finite gets through.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editor_runtime/src/platform/wheel_lines.h"

namespace {

using runtime::WheelPeer;

TEST(WheelLines, ANotchIsOneLineOnEveryPeerAndFinerDeltasStayProportional) {
    // What each peer reports: Windows amount = 0.5 * WM_MOUSEWHEEL delta, over 256; X11 50 / 256
    // per button 4 / 5 press; macOS 10 / 256 per line of a line-based event.
    struct Case {
        WheelPeer peer;
        float juce_x, juce_y;
        float lines_x, lines_y;
    };
    const Case cases[] = {
        {WheelPeer::windows, 0.0f, 0.5f * 120.0f / 256.0f, 0.0f, 1.0f},    // one notch up
        {WheelPeer::windows, 0.0f, 0.5f * -360.0f / 256.0f, 0.0f, -3.0f},  // three down at once
        {WheelPeer::windows, 0.0f, 0.5f * 30.0f / 256.0f, 0.0f, 0.25f},    // a precision touchpad's quarter
        {WheelPeer::windows, 0.5f * -120.0f / -256.0f, 0.0f, 1.0f, 0.0f},  // tilted sideways
        {WheelPeer::x11, 0.0f, 50.0f / 256.0f, 0.0f, 1.0f},
        {WheelPeer::x11, 0.0f, -50.0f / 256.0f, 0.0f, -1.0f},
        {WheelPeer::mac, 0.0f, 10.0f / 256.0f, 0.0f, 1.0f},
        {WheelPeer::mac, 0.5f * 4.0f / 256.0f, 0.5f * -2.0f / 256.0f, 0.2f, -0.1f},  // pixel deltas
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.peer) << " " << c.juce_x << " " << c.juce_y);
        const runtime::Point lines = runtime::wheel_lines(c.juce_x, c.juce_y, c.peer);
        EXPECT_NEAR(lines.x, c.lines_x, 1e-6f);
        EXPECT_NEAR(lines.y, c.lines_y, 1e-6f);
    }
    // A whole notch lands exactly on one line: a knob's 0.02 per line stays 0.02.
    for (WheelPeer peer : {WheelPeer::windows, WheelPeer::x11, WheelPeer::mac})
        EXPECT_EQ(runtime::wheel_lines(0.0f, runtime::wheel_notch_delta(peer), peer).y, 1.0f) << int(peer);
        // This build's peer is the one its windows come from.
#if defined(_WIN32)
    EXPECT_EQ(runtime::k_this_wheel_peer, WheelPeer::windows);
#elif !defined(__APPLE__)
    EXPECT_EQ(runtime::k_this_wheel_peer, WheelPeer::x11);
#endif
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const runtime::Point bad = runtime::wheel_lines(nan, inf, WheelPeer::x11);
    EXPECT_EQ(bad.x, 0.0f);
    EXPECT_EQ(bad.y, 0.0f);
}

}  // namespace
