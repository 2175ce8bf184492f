#pragma once
// A pick list: a closed field showing the selected option's label (or a shorter text the view
// gives for it, or a placeholder) with a small arrow, cut with an ellipsis where it does not
// fit, which opens a menu of the options under it (above it when there is no room).
// Choosing an option publishes the message made for it and closes the menu; a press outside
// the menu or Escape closes it without a message. The open menu, the highlighted row and its
// scroll live in the widget state; the options and the selection come from the view.
#include <any>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor_runtime/src/overlays/menu.h"

namespace runtime {

enum class PickListStatus : std::uint8_t { idle, hovered, opened };

// The closed field's look.
struct PickListStyle {
    Color text = Color::hex(0xe9ebee);
    Color placeholder = Color::hex(0x7e848c);
    Color handle = Color::hex(0x9aa0a8);  // the arrow
    Background background = Background::solid(Color::hex(0x1b1e22));
    Color border = Color::hex(0x0a0b0c);
    float border_width = 1.0f;
    float radius = 6.0f;
};

class PickList : public Widget {
public:
    using OnSelect = std::function<std::any(std::size_t)>;
    using StyleFn = std::function<PickListStyle(PickListStatus)>;

    PickList(std::vector<std::string> labels, std::optional<std::size_t> selected, OnSelect on_select);

    PickList& placeholder(std::string text) {
        placeholder_ = std::move(text);
        return *this;
    }
    // What the closed field shows for the selected option, in place of its label in the menu.
    PickList& field_label(std::string text) {
        field_label_ = std::move(text);
        return *this;
    }
    PickList& width(Length l) {
        width_ = l;
        return *this;
    }
    PickList& padding(Padding p) {
        padding_ = p;
        return *this;
    }
    PickList& text_size(float s) {
        text_size_ = s;
        return *this;
    }
    PickList& line_height(float factor) {
        line_height_ = factor;
        return *this;
    }
    PickList& font(FontSpec f) {
        font_ = f;
        return *this;
    }
    PickList& style(StyleFn fn) {
        style_ = std::move(fn);
        return *this;
    }
    PickList& menu_style(MenuStyle s) {
        menu_style_ = std::move(s);
        return *this;
    }

    SizeHint size() const override { return {width_, Length::shrink()}; }
    Tag tag() const override { return Tag::of<PickList>(); }
    std::unique_ptr<WidgetState> state() const override;
    LayoutNode layout(Tree& tree, const Limits& limits) override;
    void draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const override;
    Status on_event(Tree& tree, const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) override;
    Interaction mouse_interaction(const Tree& tree, const LayoutNode& layout, Point cursor) const override;
    std::unique_ptr<Overlay> overlay(Tree& tree, const LayoutNode& layout) override;

    // Whether a pick list's menu is open (tests, and views that dim around it).
    static bool is_open(const Tree& tree);

    // The text the closed field shows, and the width a field `field_width` wide leaves it.
    const std::string& field_text() const;
    float label_room(float field_width) const;

private:
    float handle_room() const;

    std::vector<std::string> labels_;
    std::optional<std::size_t> selected_;
    OnSelect on_select_;
    std::string placeholder_;
    std::string field_label_;
    Length width_ = Length::shrink();
    Padding padding_ = Padding::symmetric(5.0f, 10.0f);
    float text_size_ = 16.0f;
    float line_height_ = 1.3f;
    FontSpec font_;
    StyleFn style_;
    MenuStyle menu_style_;
};

// A pick list over typed options: `label` names an option, `on_select` makes the message for
// the chosen one. The option equal to `selected` is marked.
template <typename T, typename Label, typename OnSelect>
std::unique_ptr<PickList> pick_list(std::vector<T> options, const std::optional<T>& selected, Label label,
                                    OnSelect on_select) {
    std::vector<std::string> labels;
    labels.reserve(options.size());
    std::optional<std::size_t> index;
    for (std::size_t i = 0; i < options.size(); ++i) {
        labels.push_back(label(options[i]));
        if (!index && selected && options[i] == *selected) index = i;
    }
    return std::make_unique<PickList>(std::move(labels), index,
                                      [options = std::move(options), on_select = std::move(on_select)](std::size_t i) {
                                          return std::any(on_select(options[i]));
                                      });
}

}  // namespace runtime
