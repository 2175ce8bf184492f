#pragma once
// What the widget and panel tests share: an application that shows one view and records the
// messages it publishes, helpers to read the recorded gestures, and a stand-in for the system
// cursor calls.
#include <any>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "editor_runtime/src/core/application.h"
#include "editor_runtime/src/core/user_interface.h"
#include "editor_runtime/src/layout/container.h"
#include "editor_runtime/src/platform/cursor_control.h"
#include "editor_runtime/src/overlays/tooltip.h"
#include "editor_runtime/src/widgets/text.h"
#include "tests/editor_runtime/gui_session_environment.h"
#include "wendral/src/gestures/param_gesture.h"

namespace view_test {

using wendral::gestures::ParamGesture;
using Kind = ParamGesture::Kind;

// Shows `build()` at the window's top-left corner, laid out at its own size; records every
// message, and the status listeners saw for each event.
class Recorder : public runtime::Application {
public:
    std::function<runtime::Element()> build;
    std::vector<std::any> messages;
    std::vector<runtime::Status> statuses;

    runtime::Element view(runtime::Size) override {
        auto c = runtime::container(build());
        c->width(runtime::Length::fill()).height(runtime::Length::fill());
        return c;
    }
    // Sets and one-shots reach their parameters, as the host would apply them.
    bool apply = true;

    void update(std::any m) override {
        if (auto* g = std::any_cast<ParamGesture>(&m); g && apply && (g->kind == Kind::set || g->kind == Kind::one_shot))
            g->param.set_normalized(g->value);
        messages.push_back(std::move(m));
    }
    std::vector<runtime::Listener> subscription() override {
        return {{[this](const runtime::Event&, runtime::Status s) -> std::optional<std::any> {
            statuses.push_back(s);
            return std::nullopt;
        }}};
    }

    std::vector<std::any> take() { return std::exchange(messages, {}); }
    // The recorded messages of type M, taken.
    template <typename M>
    std::vector<M> take_as() {
        std::vector<M> out;
        for (auto& m : take())
            if (auto* v = std::any_cast<M>(&m)) out.push_back(*v);
        return out;
    }
    std::vector<ParamGesture> gestures() { return take_as<ParamGesture>(); }
};

// One gesture as text: "begin Env Attack", "set Env Sustain 0.5", "oneshot LFO Sync 0.4167".
inline std::string describe(const ParamGesture& g) {
    static const char* k_kinds[] = {"begin", "set", "end", "oneshot"};
    std::string s = std::string(k_kinds[static_cast<int>(g.kind)]) + " " + g.param.name();
    if (g.kind == Kind::set || g.kind == Kind::one_shot) {
        char v[32];
        std::snprintf(v, sizeof v, " %.4g", static_cast<double>(g.value));
        s += v;
    }
    return s;
}
inline std::vector<std::string> describe(const std::vector<ParamGesture>& gs) {
    std::vector<std::string> out;
    for (const auto& g : gs) out.push_back(describe(g));
    return out;
}
// Kind and parameter only.
inline std::vector<std::string> shape(const std::vector<ParamGesture>& gs) {
    std::vector<std::string> out;
    for (auto g : gs) {
        g.value = 0.0f;
        g.kind = g.kind == Kind::one_shot ? Kind::one_shot : g.kind;
        std::string d = describe(g);
        if (g.kind == Kind::set || g.kind == Kind::one_shot) d = d.substr(0, d.rfind(' '));
        out.push_back(d);
    }
    return out;
}

// The texts of a view, depth first.
inline void collect_texts(runtime::Widget& w, std::vector<std::string>& out, bool tips = false) {
    if (auto* t = dynamic_cast<runtime::Text*>(&w)) out.push_back(t->content());
    auto kids = w.children();
    // A tooltip's second child is its tip.
    if (!tips && dynamic_cast<runtime::Tooltip*>(&w) && kids.size() > 1) kids.resize(1);
    for (auto* c : kids) collect_texts(*c, out, tips);
}
// The texts of a view without its tooltips, or with them.
inline std::vector<std::string> texts(runtime::Widget& w, bool tips = false) {
    std::vector<std::string> out;
    collect_texts(w, out, tips);
    return out;
}

// A view laid out as the runtime lays out a window of this size, to find where things are.
struct LaidOut {
    runtime::Element root;
    runtime::Tree tree;
    runtime::LayoutNode layout;
};
inline LaidOut lay_out(runtime::Application& app, runtime::Size window) {
    LaidOut l;
    l.root = app.view(window);
    runtime::Shell shell;
    l.root->diff(l.tree, shell);
    l.layout = l.root->layout(l.tree, {window, window});
    return l;
}
// The bounds of the first widget (depth first) that `match` accepts.
template <typename Match>
std::optional<runtime::Rect> find_bounds(runtime::Widget& w, const runtime::LayoutNode& node, const Match& match) {
    if (match(w)) return node.bounds;
    auto kids = w.children();
    for (std::size_t i = 0; i < kids.size() && i < node.children.size(); ++i)
        if (auto r = find_bounds(*kids[i], node.children[i], match)) return r;
    return std::nullopt;
}
inline std::optional<runtime::Rect> text_bounds(LaidOut& l, std::string_view content) {
    return find_bounds(*l.root, l.layout, [&](runtime::Widget& w) {
        auto* t = dynamic_cast<runtime::Text*>(&w);
        return t && t->content() == content;
    });
}

// Stands in for GetCursorPos / ShowCursor / SetCursorPos.
struct FakeCursor : runtime::cursor::Backend {
    int display = 0;  // the system's counter: 0 shown, negative hidden
    int warps = 0;
    bool get_position(int& x, int& y) override {
        x = 500;
        y = 300;
        return true;
    }
    void show(bool visible) override { display += visible ? 1 : -1; }
    void set_position(int, int) override { ++warps; }
};

struct ScopedFakeCursor {
    FakeCursor fake;
    ScopedFakeCursor() { runtime::cursor::set_backend(&fake); }
    ~ScopedFakeCursor() { runtime::cursor::set_backend(nullptr); }
};

}  // namespace view_test
