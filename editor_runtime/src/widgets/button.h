#pragma once
// A pressable element around content, with padding and a look chosen per status.
//
// The message is published when the left button (or a finger) is released over the button
// after a press that began on it: moving off before releasing cancels, as desktop buttons do.
// The press is captured and held until the release wherever the cursor goes; a button without
// a message is disabled, takes no press and publishes nothing.
#include <any>
#include <functional>
#include <optional>

#include "editor_runtime/src/core/style.h"
#include "editor_runtime/src/core/widget.h"

namespace runtime {

enum class ButtonStatus { active, hovered, pressed, disabled };

struct ButtonStyle {
    Background background;  // empty: none
    Color text_color = Color::hex(0xe9ebee);
    Color border_color = Color::transparent();
    float border_width = 0.0f;
    Radius radius;
    std::optional<Shadow> shadow;
    bool snap = false;  // as ContainerStyle::snap
};

using ButtonStyleFn = std::function<ButtonStyle(ButtonStatus)>;

class Button : public Widget {
public:
    explicit Button(Element content) : content_(std::move(content)) {}

    template <typename M>
    Button& on_press(M message) {
        on_press_ = std::any(std::move(message));
        return *this;
    }
    // No message: the button is disabled.
    template <typename M>
    Button& on_press_maybe(std::optional<M> message) {
        if (message)
            on_press_ = std::any(std::move(*message));
        else
            on_press_.reset();
        return *this;
    }
    Button& width(Length l) {
        width_ = l;
        return *this;
    }
    Button& height(Length l) {
        height_ = l;
        return *this;
    }
    Button& padding(Padding p) {
        padding_ = p;
        return *this;
    }
    Button& style(ButtonStyleFn f) {
        style_ = std::move(f);
        return *this;
    }

    bool enabled() const { return on_press_.has_value(); }
    // The status the button shows with the cursor at `cursor`.
    ButtonStatus status(const Tree& tree, const LayoutNode& layout, Point cursor) const;

    SizeHint size() const override { return {width_, height_}; }
    Tag tag() const override { return Tag::of<Button>(); }
    std::unique_ptr<WidgetState> state() const override;
    std::vector<Widget*> children() override { return {content_.get()}; }
    LayoutNode layout(Tree& tree, const Limits& limits) override;
    void draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const override;
    void opaque_cover(const Tree& tree, const LayoutNode& layout, const DrawContext& context,
                      OpaqueCover& cover) const override;
    Status on_event(Tree& tree, const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) override;
    Interaction mouse_interaction(const Tree& tree, const LayoutNode& layout, Point cursor) const override;
    std::unique_ptr<Overlay> overlay(Tree& tree, const LayoutNode& layout) override {
        return content_->overlay(tree.children[0], layout.children[0]);
    }

private:
    Element content_;
    std::optional<std::any> on_press_;
    Length width_ = Length::shrink();
    Length height_ = Length::shrink();
    Padding padding_ = Padding::symmetric(5.0f, 10.0f);
    ButtonStyleFn style_;
};

inline std::unique_ptr<Button> button(Element content) { return std::make_unique<Button>(std::move(content)); }

// The look when no style function is given: a plain dark face that lightens under the cursor.
ButtonStyle default_button_style(ButtonStatus status);

}  // namespace runtime
