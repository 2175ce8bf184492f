#pragma once
// A small host for the effect displays: the test builds the view, gestures are recorded and
// applied to the parameters as a host would (so the next view pass sees the new values), and a
// checker follows Begin / Set / End per parameter. Also a headless render and a random event
// storm for the pairing tests.
#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "editor_runtime/src/core/application.h"
#include "editor_runtime/src/core/user_interface.h"
#include "editor_runtime/src/platform/headless.h"
#include "karvel/src/util/xorshift32.h"
#include "tests/editor_runtime/gui_session_environment.h"
#include "wendral/src/gestures/param_gesture.h"

namespace effect_views_test {

using wendral::gestures::ParamGesture;
using wendral::gestures::ParamRef;
using Kind = ParamGesture::Kind;

// Follows the gestures of many parameters: a Set only inside that parameter's Begin .. End, an
// End only after a Begin, no second Begin while one is open.
class PairingCheck {
public:
    void feed(const ParamGesture& g) {
        int& open = open_[g.param.address()];
        switch (g.kind) {
            case Kind::begin:
                if (open != 0) fault("second begin on " + g.param.name());
                ++open;
                break;
            case Kind::set:
                if (open == 0) fault("set outside a gesture on " + g.param.name());
                break;
            case Kind::end:
                if (open == 0)
                    fault("end without begin on " + g.param.name());
                else
                    --open;
                break;
            case Kind::one_shot: break;
        }
    }
    int open_count() const {
        int n = 0;
        for (const auto& [_, o] : open_) n += o;
        return n;
    }
    const std::vector<std::string>& faults() const { return faults_; }

private:
    void fault(std::string s) {
        if (faults_.size() < 10) faults_.push_back(std::move(s));
    }
    std::map<const void*, int> open_;
    std::vector<std::string> faults_;
};

class Host : public runtime::Application {
public:
    std::function<runtime::Element()> build;
    std::vector<ParamGesture> gestures;
    PairingCheck pairing;
    bool apply = true;  // write Sets to the parameters as the host would

    runtime::Element view(runtime::Size) override { return build(); }
    void update(std::any m) override {
        if (auto* g = std::any_cast<ParamGesture>(&m)) {
            gestures.push_back(*g);
            pairing.feed(*g);
            if (apply && g->kind == Kind::set) g->param.set_normalized(g->value);
        }
    }
    std::vector<ParamGesture> take() { return std::exchange(gestures, {}); }
};

// "B:name", "S:name=value", "E:name" for compact expectations.
inline std::string describe(const ParamGesture& g) {
    switch (g.kind) {
        case Kind::begin: return "B:" + g.param.name();
        case Kind::set: return "S:" + g.param.name();
        case Kind::end: return "E:" + g.param.name();
        case Kind::one_shot: return "O:" + g.param.name();
    }
    return "?";
}
inline std::vector<std::string> describe(const std::vector<ParamGesture>& gs) {
    std::vector<std::string> out;
    for (const auto& g : gs) out.push_back(describe(g));
    return out;
}

inline juce::Image render(runtime::Element e, float w, float h, float scale = 1.0f) {
    return runtime::render_element(std::move(e), {w, h}, scale);
}

// Pixels whose colour is near `c` (all three channels within `tolerance` of 255).
inline int count_near(const juce::Image& img, juce::Colour c, int tolerance = 24) {
    int n = 0;
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x) {
            const auto p = img.getPixelAt(x, y);
            if (std::abs(p.getRed() - c.getRed()) <= tolerance && std::abs(p.getGreen() - c.getGreen()) <= tolerance &&
                std::abs(p.getBlue() - c.getBlue()) <= tolerance)
                ++n;
        }
    return n;
}

// Pixels of a colour inside a region of a render.
inline int count_in(const juce::Image& img, juce::Rectangle<int> area, juce::Colour c, int tolerance) {
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x) {
            const auto p = img.getPixelAt(x, y);
            n += std::abs(p.getRed() - c.getRed()) <= tolerance && std::abs(p.getGreen() - c.getGreen()) <= tolerance &&
                 std::abs(p.getBlue() - c.getBlue()) <= tolerance;
        }
    return n;
}

// The smallest rectangle around the pixels of a colour inside a region; empty when there are none.
inline juce::Rectangle<int> box_of(const juce::Image& img, juce::Rectangle<int> area, juce::Colour c, int tolerance) {
    juce::Rectangle<int> box;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x) {
            const auto p = img.getPixelAt(x, y);
            if (std::abs(p.getRed() - c.getRed()) <= tolerance && std::abs(p.getGreen() - c.getGreen()) <= tolerance &&
                std::abs(p.getBlue() - c.getBlue()) <= tolerance)
                box = box.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : box.getUnion({x, y, 1, 1});
        }
    return box;
}

// Lays the view out again with its current inputs (a resize to the same size does nothing).
inline void rebuild(runtime::UserInterface& ui) {
    const runtime::Size s = ui.window_size();
    ui.resize({s.width + 1.0f, s.height});
    ui.resize(s);
}

// Random presses, double clicks, moves (with and without a cursor), releases, wheel and keys
// over an area, half of them within 12 px of a hot point (where the handles are);
// `between` runs before each event (change the view's inputs, rebuild).
inline void event_storm(runtime::UserInterface& ui, runtime::Rect area, std::uint32_t seed, int events,
                        const std::function<void(karvel::Xorshift32&)>& between = {},
                        const std::function<std::vector<runtime::Point>()>& hot = {}) {
    karvel::Xorshift32 rng(seed);
    auto unit = [&] { return static_cast<float>(rng.next() % 1000u) / 1000.0f; };
    auto coord = [&](float lo, float len) { return lo - 20.0f + unit() * (len + 40.0f); };
    runtime::Point last{area.x + area.width * 0.5f, area.y + area.height * 0.5f};
    for (int i = 0; i < events; ++i) {
        if (between) between(rng);
        runtime::Point p{coord(area.x, area.width), coord(area.y, area.height)};
        if (hot && rng.next() % 2u == 0) {
            const auto points = hot();
            if (!points.empty()) {
                const auto h = points[rng.next() % points.size()];
                p = {h.x - 12.0f + 24.0f * unit(), h.y - 12.0f + 24.0f * unit()};
            }
        }
        switch (rng.next() % 9u) {
            case 0:
            case 1:
                ui.handle(runtime::Event::cursor_moved_to(p));
                last = p;
                break;
            case 2:
                ui.handle(runtime::Event::pressed(runtime::MouseButton::left, p));
                last = p;
                break;
            case 3:  // a double click on the last point
                ui.handle(runtime::Event::pressed(runtime::MouseButton::left, last));
                ui.handle(runtime::Event::released(runtime::MouseButton::left, last));
                ui.handle(runtime::Event::pressed(runtime::MouseButton::left, last));
                break;
            case 4: ui.handle(runtime::Event::released(runtime::MouseButton::left, p)); break;
            case 5: ui.handle(runtime::Event::pressed(runtime::MouseButton::right, p)); break;
            case 6: {
                runtime::Event w;
                w.kind = runtime::Event::Kind::wheel_scrolled;
                w.position = p;
                w.wheel_delta = {0.0f, static_cast<float>(static_cast<int>(rng.next() % 5u) - 2) * 0.5f};
                ui.handle(w);
                break;
            }
            case 7: ui.handle(runtime::Event::cursor_moved_to({-5000.0f, p.y})); break;  // out of the window
            default: {
                runtime::Modifiers m;
                m.shift = rng.next() % 2u == 0;
                ui.handle(runtime::Event::modifiers_changed_to(m));
                break;
            }
        }
    }
}

}  // namespace effect_views_test
