#pragma once
// A canvas with state, for displays that keep something between view passes: a drag in
// progress, the hovered handle, a cache of what they drew. The widget value is a program: the
// display's inputs plus its draw, update and cursor, all three run against a state the widget
// tree keeps while the program's state type (and variant) stays at its place. The state's
// drop hook runs when the display leaves the view, so a state that holds an open gesture ends
// it there.
//
// A program P provides:
//   using State = ...;                        derived from WidgetState
//   SizeHint size_hint() const;
//   void draw(const State&, juce::Graphics&, const Rect& bounds, const DrawContext&) const;
// and optionally:
//   Status update(State&, const Event&, const Rect& bounds, Point cursor, Shell&) const;
//   Interaction mouse_interaction(const State&, const Rect& bounds, Point cursor) const;
//   std::unique_ptr<State> make_state() const;           (default: a default-constructed State)
//   std::uint64_t state_variant() const;                 (default: 0; a new variant drops the old state)
//   void opaque_cover(const State&, const Rect& bounds, const DrawContext&, OpaqueCover&) const;
//                                                        (default: none; see Widget::opaque_cover)
// Draws are const, so what a draw caches lives in mutable members of the state.
#include <concepts>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "editor_runtime/src/core/widget.h"

namespace runtime {

template <typename P>
concept CanvasProgram = std::derived_from<typename P::State, WidgetState> && requires(const P& p) {
    { p.size_hint() } -> std::convertible_to<SizeHint>;
};

template <CanvasProgram P>
class ProgramCanvas final : public Widget {
public:
    using State = typename P::State;

    explicit ProgramCanvas(P program) : program_(std::move(program)) {}

    const P& program() const { return program_; }

    SizeHint size() const override { return program_.size_hint(); }
    LayoutNode layout(Tree&, const Limits& limits) override {
        const Size s = limits.resolve(program_.size_hint()).clamp({0.0f, 0.0f});
        return {{0.0f, 0.0f, s.width, s.height}, {}};
    }

    void draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const override {
        if (const State* s = state_of(tree)) program_.draw(*s, g, layout.bounds, context);
    }

    void opaque_cover(const Tree& tree, const LayoutNode& layout, const DrawContext& context,
                      OpaqueCover& cover) const override {
        if constexpr (requires(const State& s) { program_.opaque_cover(s, layout.bounds, context, cover); }) {
            if (const State* s = state_of(tree)) program_.opaque_cover(*s, layout.bounds, context, cover);
        }
    }

    Tag tag() const override {
        if constexpr (requires { program_.state_variant(); })
            return Tag::of<State>(program_.state_variant());
        else
            return Tag::of<State>();
    }

    std::unique_ptr<WidgetState> state() const override {
        if constexpr (requires { program_.make_state(); })
            return program_.make_state();
        else
            return std::make_unique<State>();
    }

    Status on_event(Tree& tree, const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) override {
        if constexpr (requires(State & s) { program_.update(s, event, layout.bounds, cursor, shell); }) {
            if (State* s = state_of(tree)) return program_.update(*s, event, layout.bounds, cursor, shell);
        }
        return Status::ignored;
    }

    Interaction mouse_interaction(const Tree& tree, const LayoutNode& layout, Point cursor) const override {
        if constexpr (requires(const State& s) { program_.mouse_interaction(s, layout.bounds, cursor); }) {
            if (const State* s = state_of(tree)) return program_.mouse_interaction(*s, layout.bounds, cursor);
        }
        return Interaction::none;
    }

private:
    // The tree holds this program's state once the view was diffed; anything else is a
    // tree that was never matched to this widget, which draws and handles nothing.
    const State* state_of(const Tree& tree) const {
        return tree.state && tree.tag == tag() ? &static_cast<const State&>(*tree.state) : nullptr;
    }
    State* state_of(Tree& tree) const {
        return tree.state && tree.tag == tag() ? &static_cast<State&>(*tree.state) : nullptr;
    }

    P program_;
};

template <CanvasProgram P>
Element program_canvas(P program) {
    return std::make_unique<ProgramCanvas<P>>(std::move(program));
}

}  // namespace runtime
