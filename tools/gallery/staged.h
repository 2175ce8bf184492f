#pragma once
// A control put into a state for its picture: the events that lead there (hover, press, drag)
// are played on the control once, in its own coordinates, when it is first laid out, and its
// drawing sees the cursor where those events left it. What the control publishes meanwhile is
// dropped, and the system cursor is left alone.
#include <optional>
#include <vector>

#include "editor_runtime/src/core/widget.h"
#include "editor_runtime/src/platform/cursor_control.h"

namespace gallery {

class Staged : public runtime::Widget {
public:
    Staged(runtime::Element child, std::vector<runtime::Event> events, std::optional<runtime::Point> cursor)
        : child_(std::move(child)), events_(std::move(events)), cursor_(cursor) {}

    runtime::SizeHint size() const override { return child_->size(); }
    std::vector<runtime::Widget*> children() override { return {child_.get()}; }
    runtime::Tag tag() const override { return runtime::Tag::of<Played>(); }
    std::unique_ptr<runtime::WidgetState> state() const override { return std::make_unique<Played>(); }

    runtime::LayoutNode layout(runtime::Tree& tree, const runtime::Limits& limits) override {
        runtime::LayoutNode node = child_->layout(tree.children[0], limits);
        auto& played = tree.state_as<Played>();
        if (!played.done) {
            played.done = true;
            Quiet quiet;
            runtime::cursor::set_backend(&quiet);
            runtime::Shell shell;
            for (const auto& e : events_) {
                shell.reset_event();
                child_->on_event(tree.children[0], e, node, e.position, shell);
            }
            runtime::cursor::set_backend(nullptr);
        }
        return {node.bounds, {node}};
    }
    // A tooltip the staged events opened shows too.
    std::unique_ptr<runtime::Overlay> overlay(runtime::Tree& tree, const runtime::LayoutNode& layout) override {
        return child_->overlay(tree.children[0], layout.children[0]);
    }
    void draw(const runtime::Tree& tree, juce::Graphics& g, const runtime::LayoutNode& layout,
              const runtime::DrawContext& context) const override {
        runtime::DrawContext c = context;
        const runtime::Rect& b = layout.children[0].bounds;
        c.cursor = cursor_ ? runtime::Point{b.x + cursor_->x, b.y + cursor_->y} : runtime::no_cursor;
        child_->draw(tree.children[0], g, layout.children[0], c);
    }

private:
    struct Played : runtime::WidgetState {
        bool done = false;
    };
    // A system cursor that never moves or hides.
    struct Quiet : runtime::cursor::Backend {
        bool get_position(int& x, int& y) override {
            x = y = 0;
            return true;
        }
        void show(bool) override {}
        void set_position(int, int) override {}
    };

    runtime::Element child_;
    std::vector<runtime::Event> events_;
    std::optional<runtime::Point> cursor_;
};

}  // namespace gallery
