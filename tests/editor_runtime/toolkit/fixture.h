/*
 * Hands a test's view to the runtime and records what comes back: published strings, and the kind
 * and status of events the listener hears. A test sets the builder, drives events, then compares
 * the records. DropProbe turns the loss of a widget's state into one more string.
 */
#pragma once
// A small application for toolkit tests: the test chooses the view, messages are strings.
#include <any>
#include <functional>
#include <string>
#include <vector>

#include "editor_runtime/src/core/application.h"
#include "editor_runtime/src/layout/container.h"
// Views lay out and draw text, which needs JUCE running.
#include "tests/editor_runtime/gui_session_environment.h"

namespace toolkit_test {

using namespace runtime;

class Fixture : public Application {
public:
    // Must be set before the first view call, since calling an empty std::function throws.
    std::function<Element()> build;
    std::vector<std::string> messages;
    std::vector<std::pair<Event::Kind, Status>> listened;

    Element view(Size) override { return build(); }
    // The cast matches the exact type, so a message holding a const char* is silently skipped.
    void update(std::any m) override {
        if (auto* s = std::any_cast<std::string>(&m)) messages.push_back(*s);
    }
    // Yields no message, so listening only records.
    std::vector<Listener> subscription() override {
        return {{[this](const Event& e, Status s) -> std::optional<std::any> {
            listened.emplace_back(e.kind, s);
            return std::nullopt;
        }}};
    }
    // Empties the list, so the next call returns only later messages.
    std::vector<std::string> take() { return std::exchange(messages, {}); }
};

inline Element box(float w, float h) { return space(Length::fixed(w), Length::fixed(h)); }

// A box whose state publishes "dropped:<name>" from its drop hook.
class DropProbe : public Widget {
public:
    explicit DropProbe(std::string name) : name_(std::move(name)) {}
    SizeHint size() const override { return {Length::fixed(50), Length::fixed(20)}; }
    LayoutNode layout(Tree&, const Limits& l) override {
        const Size s = l.resolve(size()).clamp({50, 20});
        return {{0, 0, s.width, s.height}, {}};
    }
    void draw(const Tree&, juce::Graphics&, const LayoutNode&, const DrawContext&) const override {}
    Tag tag() const override { return Tag::of<DropProbe>(); }
    std::unique_ptr<WidgetState> state() const override {
        struct S : WidgetState {
            std::string name;
            void dropped(Shell& shell) override { shell.publish(std::string("dropped:" + name)); }
        };
        auto s = std::make_unique<S>();
        // The state keeps its own copy, so its hook needs nothing from the widget.
        s->name = name_;
        return s;
    }

private:
    std::string name_;
};

}  // namespace toolkit_test
