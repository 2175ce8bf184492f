#pragma once
// The editor open on the main page, headless, with a host that records every gesture by
// parameter identifier and applies the values it is sent; helpers find the page's controls
// where the runtime lays them out and press, drag and click them through the runtime.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor_runtime/src/core/user_interface.h"
#include "tarnel/src/engine/engine.h"
#include "tarnel/src/widgets/editor/qv_gui.h"
#include "tests/wendral/view_harness.h"
#include "wendral/src/widgets/controls/knob.h"
#include "wendral/src/widgets/controls/param_toggle.h"
#include "wendral/src/widgets/controls/segmented.h"
#include "wendral/src/widgets/envelope_lfo_views/qv_envelope_editor.h"

namespace main_page_test {

using namespace tarnel::widgets::editor;
using karvel::params::ParamRef;
using runtime::Event;
using runtime::MouseButton;
using runtime::Point;
using runtime::Rect;

// Every gesture as "begin l1_wave", "set l1_wave", "end l1_wave", by identifier.
struct IdHost : wendral::gestures::HostGui {
    std::map<const void*, std::string> ids;
    std::vector<std::string> calls;
    explicit IdHost(const tarnel::params::SynthParams& p) {
        for (const auto& e : p.list_params()) ids[e.param.address()] = e.id;
    }
    std::string id(ParamRef p) const {
        auto it = ids.find(p.address());
        return it == ids.end() ? "?" : it->second;
    }
    void begin_change(ParamRef p) override { calls.push_back("begin " + id(p)); }
    void set_normalized(ParamRef p, float v) override {
        calls.push_back("set " + id(p));
        p.set_normalized(v);
    }
    void end_change(ParamRef p) override { calls.push_back("end " + id(p)); }
    std::vector<std::string> take() { return std::exchange(calls, {}); }
};

// A control of the page where it is laid out: what it is ("knob Octave", "segments",
// "toggle B", "envelope"), the identifier of what it edits (an envelope editor: its first
// rate) and its bounds.
struct Control {
    std::string what;
    std::string id;
    Rect bounds;
    runtime::Widget* widget;
    bool disabled;
};

struct MainPage : ::testing::Test {
    tarnel::engine::Engine engine;
    tarnel::engine::EditorHandles handles = *engine.editor();
    tarnel::params::SynthParams& params = *handles.params;
    IdHost host{params};
    view_test::ScopedFakeCursor cursor;
    std::unique_ptr<QvGui> gui;
    std::unique_ptr<runtime::UserInterface> ui;
    runtime::Size window{1100.0f, 700.0f};
    view_test::LaidOut laid;

    void SetUp() override {
        ::unsetenv("SYNTH_PAGE");
        EditorContext context;
        context.host_gui = &host;
        context.window_size = [this] { return window; };
        gui = std::make_unique<QvGui>(handles, context);
        ui = std::make_unique<runtime::UserInterface>(*gui, window);
    }
    void TearDown() override { ui.reset(); }

    // A value the host changes (automation): the editor sees it at the next refresh.
    void host_sets(std::string_view id, float normalized) {
        auto p = params.find_param(id);
        ASSERT_TRUE(p) << id;
        p->set_normalized(normalized);
        refresh();
    }
    void host_sets_plain(std::string_view id, float plain) {
        auto p = params.find_param(id);
        ASSERT_TRUE(p) << id;
        p->set_normalized(p->to_normalized(plain));
        refresh();
    }
    void refresh() { ui->handle(Event::data_changed_now()); }
    void send(EditorMessage m) {
        gui->update(std::move(m));
        refresh();
    }

    std::vector<Control> controls() {
        laid = view_test::lay_out(*gui, window);
        std::vector<Control> out;
        collect(*laid.root, laid.layout, out);
        return out;
    }
    std::optional<Control> control(std::string_view what, std::string_view id = {}) {
        for (auto& c : controls())
            if (c.what == what && (id.empty() || c.id == id)) return c;
        return std::nullopt;
    }
    std::vector<std::string> texts() {
        laid = view_test::lay_out(*gui, window);
        return view_test::texts(*laid.root);
    }
    bool shows(std::string_view text) {
        const auto all = texts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }

    void press(Point p) {
        ui->handle(Event::cursor_moved_to(p));
        ui->handle(Event::pressed(MouseButton::left, p));
    }
    void release(Point p) { ui->handle(Event::released(MouseButton::left, p)); }
    void click(Point p) {
        press(p);
        release(p);
    }
    // A knob's face: its centre is d/2 below its top.
    static Point knob_face(const Control& c) {
        const auto* k = static_cast<wendral::widgets::Knob*>(c.widget);
        return {c.bounds.x + c.bounds.width * 0.5f, c.bounds.y + k->diameter * 0.5f};
    }
    // Drags a knob up: the hidden cursor is put back at the press point after every move.
    void drag_knob(const Control& c, int steps = 3) {
        const Point at = knob_face(c);
        press(at);
        for (int i = 0; i < steps; ++i) ui->handle(Event::cursor_moved_to({at.x, at.y - 20.0f}));
        release(at);
    }

private:
    void collect(runtime::Widget& w, const runtime::LayoutNode& node, std::vector<Control>& out) {
        using namespace wendral::widgets;
        if (auto* k = dynamic_cast<Knob*>(&w)) {
            out.push_back({"knob " + k->label.value_or(""), host.id(k->param), node.bounds, &w, k->disabled});
        } else if (auto* s = dynamic_cast<Segmented*>(&w)) {
            out.push_back({"segments", host.id(s->param), node.bounds, &w, s->disabled});
        } else if (auto* t = dynamic_cast<ParamToggle*>(&w)) {
            out.push_back({"toggle " + t->label, host.id(ParamRef(t->param)), node.bounds, &w, false});
        } else if (auto* e = dynamic_cast<QvEnvelopeEditor*>(&w)) {
            out.push_back({"envelope", host.id(ParamRef(e->rates[0].get())), node.bounds, &w, false});
        }
        auto kids = w.children();
        // A tooltip's second child is its tip, which is not laid out with the view.
        if (dynamic_cast<runtime::Tooltip*>(&w) && kids.size() > 1) kids.resize(1);
        for (std::size_t i = 0; i < kids.size() && i < node.children.size(); ++i) collect(*kids[i], node.children[i], out);
    }
};

}  // namespace main_page_test
