#pragma once
// What the cache suites share: one GUI session per suite, blank canvases, and how far two
// pictures drawn two ways differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <juce_graphics/juce_graphics.h>

#include "editor_runtime/src/core/geometry.h"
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

// A display's picture as the caches see it: a plain rounded panel (opaque, or as translucent as
// `panel_alpha` says), grid lines across it (with `rows`, along both axes) and a curve.
inline void scope_picture(juce::Graphics& g, const runtime::Rect& b, juce::uint8 panel_alpha = 0xff, bool rows = true) {
    g.setColour(juce::Colour(static_cast<juce::uint32>(panel_alpha) << 24 | 0x15171au));
    g.fillRoundedRectangle(b.x, b.y, b.width, b.height, 5.0f);
    g.setColour(juce::Colour(0xff24272c));
    for (int i = 1; i < 4; ++i) {
        g.fillRect(b.x + b.width * static_cast<float>(i) / 4.0f, b.y + 2.0f, 1.0f, b.height - 4.0f);
        if (rows) g.fillRect(b.x + 2.0f, b.y + b.height * static_cast<float>(i) / 4.0f, b.width - 4.0f, 1.0f);
    }
    juce::Path wave;
    for (int i = 0; i <= 60; ++i) {
        const float x = b.x + 6.0f + (b.width - 12.0f) * static_cast<float>(i) / 60.0f;
        const float y = b.y + b.height * 0.5f + 30.0f * std::sin(static_cast<float>(i) * 0.2f);
        i == 0 ? wave.startNewSubPath(x, y) : wave.lineTo(x, y);
    }
    g.setColour(juce::Colour(0xffff8a3d));
    g.strokePath(wave, juce::PathStrokeType(1.75f));
}

}  // namespace picture_test
