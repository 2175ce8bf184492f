#pragma once
// What the cache suites share: one GUI session per suite, blank canvases, and how far two
// pictures drawn two ways differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <juce_graphics/juce_graphics.h>

#include "editor_runtime/src/platform/gui_session.h"

namespace picture_test {

class GuiSessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { session_ = new runtime::GuiSession(); }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    inline static runtime::GuiSession* session_ = nullptr;
};

// A transparent software canvas of w x h pixels.
inline juce::Image canvas(int w, int h) { return juce::Image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType()); }

// The largest difference of any channel, alpha included, between two pictures of one size.
inline int max_channel_difference(const juce::Image& a, const juce::Image& b) {
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x) {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            worst = std::max({worst, std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                              std::abs(p.getBlue() - q.getBlue()), std::abs(p.getAlpha() - q.getAlpha())});
        }
    return worst;
}

}  // namespace picture_test
