#pragma once
// A single-line text input. The application owns the text: the view passes it in, every edit
// publishes the whole new text, and Enter publishes the submit message. The caret, the
// selection and the keyboard focus live in the widget's state under its widget id, so they
// survive the view's rebuilds and a focus task can reach the input.
//
// Mouse: a press inside focuses and places the caret (Shift extends the selection), a drag
// selects, a press anywhere else takes focus away. Keys while focused: typing replaces the
// selection; Backspace, Delete, Left, Right, Home and End (Shift extends); Ctrl+A, Ctrl+C,
// Ctrl+X, Ctrl+V; Enter submits; Escape leaves the input. The keys it handles are captured, so
// the window's listeners see them as handled.
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor_runtime/src/core/color.h"
#include "editor_runtime/src/core/focus.h"
#include "editor_runtime/src/core/widget.h"
#include "editor_runtime/src/platform/fonts.h"
#include "editor_runtime/src/widgets/text_editing.h"

namespace runtime {

struct TextInputStatus {
    enum class Kind : std::uint8_t { active, hovered, focused, disabled };
    Kind kind = Kind::active;
    bool hovered = false;  // with focused: the cursor is over the input too
    friend bool operator==(const TextInputStatus&, const TextInputStatus&) = default;
};

struct TextInputStyle {
    Background background;
    Color border_color = Color::transparent();
    float border_width = 0.0f;
    float radius = 0.0f;
    Color icon;  // part of the style record; this input shows no icon
    Color placeholder;
    Color value;
    Color selection;
};

using TextInputStyleFn = std::function<TextInputStyle(TextInputStatus)>;
TextInputStyle default_text_input_style(TextInputStatus status);

class TextInputState : public WidgetState, public Focusable {
public:
    const std::string& widget_id() const override { return id; }
    bool is_focused() const override { return focused; }
    void focus() override;
    void unfocus() override;

    std::string id;
    bool focused = false;
    TextCursor cursor;
    bool selecting = false;  // a press inside is being dragged
    bool hovered = false;
};

class TextInput : public Widget {
public:
    TextInput(std::string placeholder, std::string value) : placeholder_(std::move(placeholder)), value_(std::move(value)) {}

    TextInput& id(std::string widget_id) {
        id_ = std::move(widget_id);
        return *this;
    }
    // The message for an edit, given the whole new text. Without it the input is disabled.
    template <typename F>
    TextInput& on_input(F make_message) {
        on_input_ = [f = std::move(make_message)](std::string text) { return std::any(f(std::move(text))); };
        return *this;
    }
    // The message Enter publishes while the input has focus.
    template <typename M>
    TextInput& on_submit(M message) {
        on_submit_ = [m = std::move(message)] { return std::any(m); };
        return *this;
    }
    TextInput& size(float text_size) {
        size_ = text_size;
        return *this;
    }
    TextInput& font(FontSpec f) {
        font_ = f;
        return *this;
    }
    TextInput& padding(Padding p) {
        padding_ = p;
        return *this;
    }
    TextInput& width(Length l) {
        width_ = l;
        return *this;
    }
    TextInput& style(TextInputStyleFn fn) {
        style_ = std::move(fn);
        return *this;
    }

    SizeHint size() const override { return {width_, Length::shrink()}; }
    LayoutNode layout(Tree& tree, const Limits& limits) override;
    void draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const override;
    Tag tag() const override { return Tag::of<TextInput>(); }
    std::unique_ptr<WidgetState> state() const override;
    void diff(Tree& tree, Shell& shell) override;
    Status on_event(Tree& tree, const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) override;
    Interaction mouse_interaction(const Tree& tree, const LayoutNode& layout, Point cursor) const override;

    TextInputStatus status(const TextInputState& state, bool hovered) const;

private:
    bool enabled() const { return static_cast<bool>(on_input_); }
    Rect text_area(const Rect& bounds) const;
    // The x offset of every code-point boundary of the text (byte offset, x), from 0 to the
    // text's end: one measurement of the whole line.
    using CaretStops = std::vector<std::pair<std::size_t, float>>;
    CaretStops caret_stops() const;
    // Width of the text's first `bytes` bytes.
    static float prefix_width(const CaretStops& stops, std::size_t bytes);
    // How far the text is shifted left so that the caret stays visible.
    static float scroll_offset(const CaretStops& stops, const TextInputState& state, float area_width);
    std::size_t caret_at(const TextInputState& state, const Rect& area, float x) const;
    Status handle_key(TextInputState& state, const Event& event, Shell& shell);
    void publish_edit(std::string text, Shell& shell) const;

    std::string placeholder_;
    std::string value_;
    std::string id_;
    std::function<std::any(std::string)> on_input_;
    std::function<std::any()> on_submit_;
    float size_ = 16.0f;
    FontSpec font_;
    Padding padding_ = Padding::all(5.0f);
    Length width_ = Length::fill();
    TextInputStyleFn style_ = default_text_input_style;
};

inline std::unique_ptr<TextInput> text_input(std::string placeholder, std::string value) {
    return std::make_unique<TextInput>(std::move(placeholder), std::move(value));
}

}  // namespace runtime
