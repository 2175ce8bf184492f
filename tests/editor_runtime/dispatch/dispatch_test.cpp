// Dispatch and state rules of the runtime on small fixture trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "editor_runtime/src/core/map.h"
#include "editor_runtime/src/core/user_interface.h"
#include "editor_runtime/src/layout/container.h"
#include "editor_runtime/src/layout/flex.h"
#include "editor_runtime/src/layout/stack.h"

namespace {

using namespace runtime;

// What the fixture widgets report back.
struct Journal {
    std::vector<std::string> seen;    // "<name>:<event kind>"
    std::map<std::string, int> made;  // states created per name
    std::map<std::string, int> dropped;
};

struct ProbeState : WidgetState {
    Journal* journal = nullptr;
    std::string name;
    int presses = 0;
    bool dragging = false;
    ~ProbeState() override {}
    void dropped(Shell& shell) override {
        ++journal->dropped[name];
        if (dragging) shell.publish(std::string("end:" + name));  // a drag ends when the widget goes
    }
};

// A 100 x 20 box that captures presses inside it and publishes "press:<name>".
class Probe : public Widget {
public:
    Probe(Journal& j, std::string name, int variant = 0) : j_(j), name_(std::move(name)), variant_(variant) {}
    SizeHint size() const override { return {Length::fixed(100), Length::fixed(20)}; }
    LayoutNode layout(Tree&, const Limits& l) override {
        const Size s = l.resolve(size()).clamp({100, 20});
        return {{0, 0, s.width, s.height}, {}};
    }
    void draw(const Tree&, juce::Graphics&, const LayoutNode&, const DrawContext&) const override {}
    Tag tag() const override { return Tag::of<Probe>(static_cast<std::uint64_t>(variant_)); }
    std::unique_ptr<WidgetState> state() const override {
        auto s = std::make_unique<ProbeState>();
        s->journal = &j_;
        s->name = name_;
        ++j_.made[name_];
        return s;
    }
    Status on_event(Tree& tree, const Event& e, const LayoutNode& layout, Point cursor, Shell& shell) override {
        auto& st = tree.state_as<ProbeState>();
        j_.seen.push_back(name_ + ":" + std::to_string(static_cast<int>(e.kind)));
        if (e.kind == Event::Kind::button_pressed && layout.bounds.contains(cursor)) {
            ++st.presses;
            st.dragging = true;
            shell.publish(std::string("press:" + name_));
            shell.capture_event();
            return Status::captured;
        }
        if (e.kind == Event::Kind::button_released && st.dragging) {
            st.dragging = false;
            shell.publish(std::string("release:" + name_));
            return Status::captured;
        }
        return Status::ignored;
    }

private:
    Journal& j_;
    std::string name_;
    int variant_;
};

// An application whose view is chosen by the test.
class Fixture : public Application {
public:
    Journal journal;
    std::vector<std::string> messages;
    std::vector<std::pair<Event::Kind, Status>> listened;
    std::function<Element(Fixture&)> build;
    int views = 0;

    Element view(Size) override {
        ++views;
        return build(*this);
    }
    void update(std::any m) override {
        if (auto* s = std::any_cast<std::string>(&m)) messages.push_back(*s);
    }
    std::vector<Listener> subscription() override {
        return {{[this](const Event& e, Status s) -> std::optional<std::any> {
            listened.emplace_back(e.kind, s);
            return std::nullopt;
        }}};
    }
};

Element two_probes(Fixture& f) {
    auto r = row();
    r->push(std::make_unique<Probe>(f.journal, "a")).push(std::make_unique<Probe>(f.journal, "b"));
    return r;
}

TEST(Dispatch, EveryWidgetSeesEveryEventAndCaptureReachesListeners) {
    Fixture f;
    f.build = two_probes;
    UserInterface ui(f, {400, 100});
    f.journal.seen.clear();
    ui.handle(Event::pressed(MouseButton::left, {10, 10}));  // inside "a"
    // Both saw the press although "a" captured it.
    const auto press = std::to_string(static_cast<int>(Event::Kind::button_pressed));
    EXPECT_NE(std::find(f.journal.seen.begin(), f.journal.seen.end(), "a:" + press), f.journal.seen.end());
    EXPECT_NE(std::find(f.journal.seen.begin(), f.journal.seen.end(), "b:" + press), f.journal.seen.end());
    EXPECT_EQ(f.messages, (std::vector<std::string>{"press:a"}));
    ASSERT_FALSE(f.listened.empty());
    EXPECT_EQ(f.listened.back(), std::make_pair(Event::Kind::button_pressed, Status::captured));

    ui.handle(Event::pressed(MouseButton::left, {300, 90}));  // outside both
    EXPECT_EQ(f.listened.back(), std::make_pair(Event::Kind::button_pressed, Status::ignored));
}

TEST(Dispatch, StateIsKeptAcrossRebuildsAndDroppedWithItsHook) {
    Fixture f;
    bool second_changes = false;
    f.build = [&](Fixture& fx) -> Element {
        auto r = row();
        r->push(std::make_unique<Probe>(fx.journal, "a"));
        r->push(std::make_unique<Probe>(fx.journal, "b", second_changes ? 1 : 0));
        return r;
    };
    UserInterface ui(f, {400, 100});
    EXPECT_EQ(f.journal.made["a"], 1);
    EXPECT_EQ(f.journal.made["b"], 1);
    // Messages rebuild the view; states stay.
    for (int i = 0; i < 5; ++i) {
        ui.handle(Event::pressed(MouseButton::left, {10, 10}));
        ui.handle(Event::released(MouseButton::left, {10, 10}));
    }
    EXPECT_GT(f.views, 5);
    EXPECT_EQ(f.journal.made["a"], 1);
    EXPECT_EQ(f.journal.dropped["a"], 0);

    // "b" starts a drag, then its tag changes: the old state is dropped and ends the drag.
    ui.handle(Event::pressed(MouseButton::left, {110, 10}));
    second_changes = true;
    ui.handle(Event::pressed(MouseButton::right, {300, 90}));  // no capture, no message: no rebuild
    ui.handle(Event::pressed(MouseButton::left, {10, 10}));    // a message: rebuild with the new tag
    EXPECT_EQ(f.journal.dropped["b"], 1);
    EXPECT_EQ(f.journal.made["b"], 2);
    EXPECT_NE(std::find(f.messages.begin(), f.messages.end(), "end:b"), f.messages.end());

    // Closing drops everything that is left, with hooks.
    ui.close();
    EXPECT_EQ(f.journal.dropped["a"], 1);
    EXPECT_EQ(f.journal.dropped["b"], 2);
}

TEST(Dispatch, DropHookPublishesThroughTheMappingEvenWhenTheMappingIsGone) {
    Fixture f;
    bool show = true;
    f.build = [&](Fixture& fx) -> Element {
        auto r = row();
        r->push(std::make_unique<Probe>(fx.journal, "trigger"));
        if (show)
            r->push(map<std::string>(std::make_unique<Probe>(fx.journal, "mapped"),
                                     [](std::string s) { return std::string("wrapped(" + s + ")"); }));
        return r;
    };
    UserInterface ui(f, {400, 100});
    ui.handle(Event::pressed(MouseButton::left, {110, 10}));
    EXPECT_EQ(f.messages.back(), "wrapped(press:mapped)");
    show = false;
    ui.handle(Event::pressed(MouseButton::left, {10, 10}));  // rebuild without the mapped probe
    EXPECT_NE(std::find(f.messages.begin(), f.messages.end(), "wrapped(end:mapped)"), f.messages.end());
}

TEST(Dispatch, EnterAndLeaveWhileAButtonIsHeld) {
    Fixture f;
    f.build = two_probes;
    UserInterface ui(f, {400, 100});
    ui.handle(Event::cursor_moved_to({10, 10}));
    ui.handle(Event::pressed(MouseButton::left, {10, 10}));
    f.listened.clear();
    ui.handle(Event::cursor_moved_to({500, 10}));  // dragged out of the window
    ui.handle(Event::cursor_moved_to({600, 10}));
    ui.handle(Event::cursor_moved_to({20, 10}));  // and back in
    std::vector<Event::Kind> kinds;
    for (auto& [k, s] : f.listened) kinds.push_back(k);
    using K = Event::Kind;
    EXPECT_EQ(kinds, (std::vector<K>{K::cursor_moved, K::cursor_left, K::cursor_moved, K::cursor_entered, K::cursor_moved}));
    // A shell's leave report while already outside adds nothing.
    f.listened.clear();
    ui.handle(Event::cursor_moved_to({700, 10}));
    Event left;
    left.kind = K::cursor_left;
    ui.handle(left);
    EXPECT_EQ(f.listened.size(), 2u);
}

TEST(Dispatch, AtMostOneRefreshPerFrame) {
    Fixture f;
    f.build = two_probes;
    UserInterface ui(f, {400, 100});
    std::atomic<bool> data_changed{false};
    ui.frame(&data_changed);
    f.listened.clear();
    for (int block = 0; block < 10; ++block) data_changed.store(true);  // ten blocks in one frame
    ui.frame(&data_changed);
    ASSERT_EQ(f.listened.size(), 1u);
    EXPECT_EQ(f.listened[0].first, Event::Kind::data_changed);
    ui.frame(&data_changed);  // no block since: nothing
    EXPECT_EQ(f.listened.size(), 1u);
}

TEST(Dispatch, RedrawIsReportedOncePerFrame) {
    Fixture f;
    f.build = two_probes;
    UserInterface ui(f, {400, 100});
    EXPECT_TRUE(ui.frame(nullptr));  // first frame draws
    EXPECT_FALSE(ui.frame(nullptr));
    for (int i = 0; i < 3; ++i) ui.handle(Event::pressed(MouseButton::left, {10, 10}));
    EXPECT_TRUE(ui.frame(nullptr));
    EXPECT_FALSE(ui.frame(nullptr));
}

TEST(Dispatch, NonInteractiveStackLayerNeverSeesEvents) {
    Fixture f;
    f.build = [](Fixture& fx) -> Element {
        auto s = stack();
        s->push(std::make_unique<Probe>(fx.journal, "base"));
        s->push(std::make_unique<Probe>(fx.journal, "decoration"), false);
        return s;
    };
    UserInterface ui(f, {400, 100});
    f.journal.seen.clear();
    ui.handle(Event::pressed(MouseButton::left, {10, 10}));
    EXPECT_EQ(f.messages, (std::vector<std::string>{"press:base"}));
    for (const auto& s : f.journal.seen) EXPECT_EQ(s.rfind("decoration", 0), std::string::npos) << s;
}

}  // namespace

namespace {

// An application whose listener turns every cursor move into a message; its update answers
// that the view did not change unless the message says "seen".
struct QuietApp : Application {
    int views = 0;
    std::vector<std::string> updates;
    Element view(Size) override {
        ++views;
        return space(Length::fill(), Length::fill());
    }
    void update(std::any) override {}
    Task update_with_task(std::any m) override {
        const auto s = std::any_cast<std::string>(m);
        updates.push_back(s);
        return s == "seen" ? Task::none() : Task::keep_view();
    }
    std::vector<Listener> subscription() override {
        return {{[](const Event& e, Status) -> std::optional<std::any> {
            if (e.kind == Event::Kind::cursor_moved) return std::any(std::string(e.position.x > 50 ? "seen" : "unseen"));
            return std::nullopt;
        }}};
    }
};

TEST(Dispatch, AnUpdateThatKeepsTheViewNeitherRebuildsNorRedraws) {
    QuietApp app;
    UserInterface ui(app, {100, 100});
    ui.frame(nullptr);  // the first frame draws
    const int built = app.views;
    ui.handle(Event::cursor_moved_to({10, 10}));
    ui.handle(Event::cursor_moved_to({20, 10}));
    EXPECT_EQ(app.updates, (std::vector<std::string>{"unseen", "unseen"}));
    EXPECT_EQ(app.views, built);
    EXPECT_FALSE(ui.frame(nullptr));
    ui.handle(Event::cursor_moved_to({60, 10}));
    EXPECT_EQ(app.views, built + 1);
    EXPECT_TRUE(ui.frame(nullptr));
}

// Three probes keyed by their tags; `order` says which stands where.
TEST(Dispatch, KeyedChildrenKeepTheirStatesWhenTheyTradePlaces) {
    Fixture f;
    std::vector<int> order = {0, 1, 2};
    bool keyed = true;
    const char* names[] = {"p0", "p1", "p2"};
    f.build = [&](Fixture& fx) -> Element {
        auto c = column();
        c->keyed(keyed);
        for (int k : order) c->push(std::make_unique<Probe>(fx.journal, names[k], k + 1));
        return c;
    };
    UserInterface ui(f, {400, 100});
    // p0 starts a drag in the first row; p2's press rebuilds the view with p2 first, p0
    // second and p1 gone.
    ui.handle(Event::pressed(MouseButton::left, {10, 10}));
    order = {2, 0};
    ui.handle(Event::pressed(MouseButton::left, {10, 50}));
    ui.handle(Event::released(MouseButton::left, {300, 90}));
    // Every state stayed with its probe, p1's was dropped, and p0's drag ended with its release.
    EXPECT_EQ(f.journal.made["p0"], 1);
    EXPECT_EQ(f.journal.made["p2"], 1);
    EXPECT_EQ(f.journal.dropped["p0"], 0);
    EXPECT_EQ(f.journal.dropped["p1"], 1);
    EXPECT_EQ(std::count(f.messages.begin(), f.messages.end(), "release:p0"), 1);
    EXPECT_EQ(std::count(f.messages.begin(), f.messages.end(), "end:p0"), 0);
    // A press on the second row reaches p0 there.
    ui.handle(Event::pressed(MouseButton::left, {10, 30}));
    EXPECT_EQ(f.messages.back(), "press:p0");

    // By place (not keyed), trading places rebuilds both states: the held drag ends with the
    // state that held it.
    keyed = false;
    order = {0, 2};
    ui.handle(Event::pressed(MouseButton::left, {10, 10}));  // p2's press: rebuild
    EXPECT_EQ(f.journal.made["p0"], 2);
    EXPECT_EQ(std::count(f.messages.begin(), f.messages.end(), "end:p0"), 1);
}

TEST(Dispatch, FocusLossReachesWidgetsAndListeners) {
    Fixture f;
    f.build = two_probes;
    UserInterface ui(f, {400, 100});
    f.journal.seen.clear();
    ui.handle(Event::focus_lost_now());
    const auto lost = std::to_string(static_cast<int>(Event::Kind::focus_lost));
    EXPECT_EQ(f.journal.seen, (std::vector<std::string>{"a:" + lost, "b:" + lost}));
    ASSERT_FALSE(f.listened.empty());
    EXPECT_EQ(f.listened.back(), std::make_pair(Event::Kind::focus_lost, Status::ignored));
}

}  // namespace
