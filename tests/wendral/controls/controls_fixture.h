#pragma once
// What the control tests share: a host that records every gesture and applies its values at
// once (as a host answering at once would), a pairing check per parameter, a fake system
// cursor, and a wrapper that hands a control no cursor position on demand and lets the test
// reach the control's state.
#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "editor_runtime/src/core/user_interface.h"
#include "editor_runtime/src/layout/container.h"
#include "editor_runtime/src/layout/flex.h"
#include "editor_runtime/src/platform/cursor_control.h"
#include "editor_runtime/src/platform/headless.h"
#include "wendral/src/gestures/param_gesture.h"
#include "tests/editor_runtime/gui_session_environment.h"

namespace controls_test {

using namespace runtime;
using wendral::gestures::ParamGesture;
using GKind = ParamGesture::Kind;

// Stands in for GetCursorPos / ShowCursor / SetCursorPos.
struct FakeCursor : cursor::Backend {
    bool readable = true;
    int display = 0;  // the system's counter: negative while hidden
    int hides = 0, warps = 0;
    bool get_position(int& x, int& y) override {
        x = 500;
        y = 300;
        return readable;
    }
    void show(bool visible) override {
        display += visible ? 1 : -1;
        if (!visible) ++hides;
    }
    void set_position(int, int) override { ++warps; }
};

// Links a test to the control inside a Probe: the control's tree node (refreshed on every
// layout, event and draw) and whether the control is handed a cursor position.
struct ProbeLink {
    const Tree* child = nullptr;
    bool blind = false;
    template <typename S>
    const S& state() const {
        return child->state_as<S>();
    }
};

class Probe : public Widget {
public:
    Probe(Element child, ProbeLink& link) : child_(std::move(child)), link_(link) {}
    SizeHint size() const override { return child_->size(); }
    LayoutNode layout(Tree& tree, const Limits& limits) override {
        link_.child = &tree.children[0];
        // Like a container, the probe lets the control take less than the whole window.
        LayoutNode node = child_->layout(tree.children[0], Limits::loose(limits.max));
        return {node.bounds, {node}};
    }
    void draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const override {
        link_.child = &tree.children[0];
        child_->draw(tree.children[0], g, layout.children[0], context);
    }
    std::vector<Widget*> children() override { return {child_.get()}; }
    Status on_event(Tree& tree, const Event& e, const LayoutNode& layout, Point cursor, Shell& shell) override {
        link_.child = &tree.children[0];
        return child_->on_event(tree.children[0], e, layout.children[0], link_.blind ? no_cursor : cursor, shell);
    }
    Interaction mouse_interaction(const Tree& tree, const LayoutNode& layout, Point cursor) const override {
        return child_->mouse_interaction(tree.children[0], layout.children[0], link_.blind ? no_cursor : cursor);
    }

private:
    Element child_;
    ProbeLink& link_;
};

// Pairing per parameter: a Begin only on a closed parameter, Set and End only on an open one.
struct PairingCheck {
    std::map<const void*, int> open;
    int begins = 0, sets = 0, ends = 0, one_shots = 0;
    std::vector<std::string> faults;

    void see(const ParamGesture& g) {
        int& o = open[g.param.address()];
        switch (g.kind) {
            case GKind::begin:
                if (o != 0) faults.push_back("begin inside an open gesture on " + g.param.name());
                o = 1;
                ++begins;
                break;
            case GKind::set:
                if (o != 1) faults.push_back("set outside a gesture on " + g.param.name());
                ++sets;
                break;
            case GKind::end:
                if (o != 1) faults.push_back("end without begin on " + g.param.name());
                o = 0;
                ++ends;
                break;
            case GKind::one_shot: ++one_shots; break;
        }
    }
    int open_count() const {
        int n = 0;
        for (const auto& [p, o] : open) n += o;
        return n;
    }
};

// The application around one control: the view is whatever `build` returns, wrapped in a
// Probe. Gestures are recorded, checked for pairing, and applied to the parameters at once;
// every Set must really change its parameter.
class Host : public Application {
public:
    std::function<Element()> build;
    ProbeLink link;
    std::vector<ParamGesture> gestures;
    PairingCheck pairing;
    std::vector<std::string> unchanged_sets;

    Element view(Size) override { return std::make_unique<Probe>(build(), link); }
    void update(std::any m) override {
        auto* g = std::any_cast<ParamGesture>(&m);
        if (!g) return;
        gestures.push_back(*g);
        pairing.see(*g);
        if (g->kind == GKind::set && !g->param.set_normalized(g->value))
            unchanged_sets.push_back(g->param.name() + " " + std::to_string(g->value));
        if (g->kind == GKind::one_shot) g->param.set_normalized(g->value);
    }
    std::vector<ParamGesture> take() { return std::exchange(gestures, {}); }
};

// Gestures as short text, for readable expectations: "B x", "S x 0.5", "E x", "O x 0.25".
inline std::string describe(const std::vector<ParamGesture>& gs) {
    std::string out;
    for (const auto& g : gs) {
        if (!out.empty()) out += ", ";
        const char* k = g.kind == GKind::begin ? "B " : g.kind == GKind::set ? "S " : g.kind == GKind::end ? "E " : "O ";
        out += k + g.param.name();
        if (g.kind == GKind::set || g.kind == GKind::one_shot) {
            char buf[32];
            std::snprintf(buf, sizeof buf, " %.4g", static_cast<double>(g.value));
            out += buf;
        }
    }
    return out;
}

// A cursor fixture and a UI over a Host; most tests use it.
struct ControlFixture : ::testing::Test {
    FakeCursor fake;
    Host host;
    std::unique_ptr<UserInterface> ui;

    void SetUp() override { cursor::set_backend(&fake); }
    void TearDown() override {
        ui.reset();
        EXPECT_TRUE(host.pairing.faults.empty()) << host.pairing.faults.front();
        EXPECT_EQ(host.pairing.open_count(), 0);
        EXPECT_EQ(fake.display, 0) << "the hidden cursor was not shown again";
        EXPECT_TRUE(host.unchanged_sets.empty()) << host.unchanged_sets.front();
        cursor::set_backend(nullptr);
    }
    void open(Size window = {300, 300}) { ui = std::make_unique<UserInterface>(host, window); }

    void move(float x, float y) { ui->handle(Event::cursor_moved_to({x, y})); }
    void press(float x, float y, Modifiers m = {}) {
        Event e = Event::pressed(MouseButton::left, {x, y});
        e.modifiers = m;
        ui->handle(e);
    }
    void touch(float x, float y) {
        Event e = Event::pressed(MouseButton::left, {x, y});
        e.touch = true;
        ui->handle(e);
    }
    void release(float x, float y) { ui->handle(Event::released(MouseButton::left, {x, y})); }
    void modifiers(Modifiers m) { ui->handle(Event::modifiers_changed_to(m)); }
    // The cursor moves there first, as it always does in a window.
    void wheel(float x, float y, float lines) {
        move(x, y);
        Event e;
        e.kind = Event::Kind::wheel_scrolled;
        e.position = {x, y};
        e.wheel_delta = {0.0f, lines};
        ui->handle(e);
    }
    // Rebuilds the view from the host's current inputs (what any message round does).
    void rebuild() {
        const Size s = ui->window_size();
        ui->resize({s.width + 1.0f, s.height});
        ui->resize(s);
    }
    juce::Image render(float scale = 1.0f) {
        const Size s = ui->window_size();
        juce::Image image(juce::Image::ARGB, juce::roundToInt(s.width * scale), juce::roundToInt(s.height * scale), true,
                          juce::SoftwareImageType());
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        ui->draw(g);
        return image;
    }
};

// The device pixel under a logical point, as it shows over a black window.
inline Color pixel(const juce::Image& image, float x, float y, float scale = 1.0f) {
    const auto c = image.getPixelAt(static_cast<int>(std::floor(x * scale)), static_cast<int>(std::floor(y * scale)));
    const float a = c.getFloatAlpha();
    return {c.getFloatRed() * a, c.getFloatGreen() * a, c.getFloatBlue() * a, 1.0f};
}
inline bool near(Color a, Color b, float tol = 0.06f) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

}  // namespace controls_test
