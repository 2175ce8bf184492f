#pragma once
// The drop-down menu: a list of labelled rows shown as an overlay under an anchor rectangle
// (above it when there is no room below), drawn above everything and first to see events.
// The row under the pointer is highlighted; a left press on a row chooses it; a press
// outside, or Escape, dismisses the menu. A menu taller than the room it gets scrolls with
// the wheel. Its owner (a pick list) keeps the MenuState in its widget state.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor_runtime/src/core/color.h"
#include "editor_runtime/src/core/style.h"
#include "editor_runtime/src/core/widget.h"
#include "editor_runtime/src/platform/fonts.h"

namespace runtime {

struct MenuStyle {
    Background background = Background::solid(Color::hex(0x15171a));
    Color border = Color::hex(0x24282d);
    float border_width = 1.0f;
    float radius = 8.0f;
    Color text = Color::hex(0x9aa0a8);
    Color selected_text = Color::hex(0xe9ebee);  // the highlighted row
    Color selected_background = Color::hex(0x24282d);
    std::optional<Shadow> shadow;
};

// What a menu shows and how its rows are sized.
struct MenuSpec {
    std::vector<std::string> labels;
    Rect anchor;  // the rectangle the menu opens against (the pick list's field)
    FontSpec font;
    float text_size = 16.0f;
    float line_height = 1.3f;  // times the text size
    Padding row_padding = Padding::symmetric(4.0f, 8.0f);
    float gap = 2.0f;  // between the anchor and the menu
    MenuStyle style;

    float row_height() const;
};

// The part of the menu that lives in the owner's widget state.
struct MenuState {
    std::optional<std::size_t> hovered;  // highlighted row
    float scroll = 0.0f;                 // pixels the rows are scrolled up
    bool reveal_hovered = false;         // scroll the hovered row into view at the next layout
};

class MenuOverlay : public Overlay {
public:
    // `choose` publishes the owner's message for a row; `close` closes the owner's menu. Both
    // run inside the event, with the shell the message goes to.
    using Choose = std::function<void(std::size_t row, Shell& shell)>;
    using Close = std::function<void()>;

    MenuOverlay(MenuSpec spec, MenuState& state, Choose choose, Close close)
        : spec_(std::move(spec)), state_(state), choose_(std::move(choose)), close_(std::move(close)) {}

    LayoutNode layout(Size window) override;
    void draw(juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const override;
    Status on_event(const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) override;
    Interaction mouse_interaction(const LayoutNode& layout, Point cursor) const override;
    bool is_over(const LayoutNode& layout, Point cursor) const override;
    bool interactive() const override { return true; }

    // The row under a point, if any (for the layout this overlay produced).
    std::optional<std::size_t> row_at(const LayoutNode& layout, Point p) const;

private:
    Rect rows_area(const LayoutNode& layout) const;
    float max_scroll(const LayoutNode& layout) const;

    MenuSpec spec_;
    MenuState& state_;
    Choose choose_;
    Close close_;
};

}  // namespace runtime
