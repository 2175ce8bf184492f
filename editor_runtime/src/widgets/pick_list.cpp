/*
 * Draws the closed field, sizes it from its options and opens a menu overlay when pressed. The
 * widget holds the view's options and selection, while the open flag and menu state live in the
 * tree, shared by event handling, drawing and the overlay. A press flips the flag, and overlay
 * then builds a menu for as long as the flag is set. Choosing a row publishes the message made for
 * it, and the new selection has to come back through the view, since nothing here changes it.
 */
#include "editor_runtime/src/widgets/pick_list.h"

#include <algorithm>
#include <cmath>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor_runtime/src/widgets/text.h"

namespace runtime {

namespace {
// Hover is stored just to notice changes that need a redraw; draw works out the hovered look from
// the cursor it is given.
struct PickListState : WidgetState {
    bool open = false;
    bool hovered = false;
    MenuState menu;
};

bool over(const Rect& r, Point p) { return cursor_available(p) && r.contains(p); }
}  // namespace

PickList::PickList(std::vector<std::string> labels, std::optional<std::size_t> selected, OnSelect on_select)
    : labels_(std::move(labels)), selected_(selected), on_select_(std::move(on_select)) {
    // An index past the end counts as no selection, which lets field_text index the labels
    // unchecked. With 3 labels, a selection of 3 shows the placeholder.
    if (selected_ && *selected_ >= labels_.size()) selected_.reset();
}

std::unique_ptr<WidgetState> PickList::state() const { return std::make_unique<PickListState>(); }

bool PickList::is_open(const Tree& tree) { return tree.state_as<PickListState>().open; }

// Width kept free for the arrow at the right: text size 16 gives ceil(9.6) + 6 = 16. Layout,
// label_room and draw share it, so the text and the arrow agree on where the label ends.
float PickList::handle_room() const { return std::ceil(std::max(text_size_, 0.0f) * 0.6f) + 6.0f; }

const std::string& PickList::field_text() const {
    if (!selected_) return placeholder_;
    return field_label_.empty() ? labels_[*selected_] : field_label_;
}

// A field 200 wide with 20 of horizontal padding and a handle room of 16 leaves 164. Too narrow a
// field gives 0, and draw then skips the label.
float PickList::label_room(float field_width) const {
    return std::max(field_width - padding_.horizontal() - handle_room(), 0.0f);
}

LayoutNode PickList::layout(Tree&, const Limits& limits) {
    // A shrinking field is as wide as its widest option, so choosing one never moves its
    // neighbours.
    float widest = placeholder_.empty() ? 0.0f : measure_text(placeholder_, font_, text_size_);
    for (const auto& l : labels_) widest = std::max(widest, measure_text(l, font_, text_size_));
    // Rounding the measured width up keeps a fraction of a unit from cutting the widest label. The
    // field label is not measured, so one longer than the options can end in an ellipsis.
    const Size want{std::ceil(widest) + padding_.horizontal() + handle_room(),
                    std::ceil(std::max(text_size_, 0.0f) * std::max(line_height_, 0.0f)) + padding_.vertical()};
    const Size s = limits.resolve({width_, Length::shrink()}).clamp(want);
    return {{0.0f, 0.0f, s.width, s.height}, {}};
}

void PickList::draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const {
    const auto& st = tree.state_as<PickListState>();
    const Rect& b = layout.bounds;
    // Open outranks hovered, so the field keeps its opened look while the cursor is over it.
    const PickListStatus status = st.open                   ? PickListStatus::opened
                                  : over(b, context.cursor) ? PickListStatus::hovered
                                                            : PickListStatus::idle;
    const PickListStyle s = style_ ? style_(status) : PickListStyle{};
    fill_quad(g, b, s.radius, s.background, std::nullopt, s.border, s.border_width);

    const bool has_value = selected_.has_value();
    const std::string& label = field_text();
    const float text_w = label_room(b.width);
    if (!label.empty() && text_w > 0.0f) {
        // The colour follows the selection and not the text.
        g.setColour(to_juce(has_value ? s.text : s.placeholder));
        g.setFont(runtime::font(font_, text_size_));
        // A label that does not fit ends in an ellipsis, so a cut one never passes for another.
        g.drawText(juce::String::fromUTF8(label.c_str()),
                   juce::Rectangle<float>(b.x + padding_.left, b.y + padding_.top, text_w,
                                          std::max(b.height - padding_.vertical(), 0.0f)),
                   juce::Justification::centredLeft, true);
    }
    // The arrow: a small downward triangle centred in the room at the right.
    const float w = std::max(text_size_, 0.0f) * 0.5f;
    // With the field's right edge at 200, right padding 10 and handle room 16, the centre is 200 -
    // 10 - 8 + 3 = 185.
    const float cx = b.x + b.width - padding_.right - handle_room() * 0.5f + 3.0f;
    const float cy = b.y + b.height * 0.5f;
    juce::Path arrow;
    // Half as tall as it is wide: text size 16 makes it 8 wide and 4 high, centred on (cx, cy).
    arrow.addTriangle(cx - w * 0.5f, cy - w * 0.25f, cx + w * 0.5f, cy - w * 0.25f, cx, cy + w * 0.25f);
    g.setColour(to_juce(s.handle));
    g.fillPath(arrow);
}

Status PickList::on_event(Tree& tree, const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) {
    auto& st = tree.state_as<PickListState>();
    const bool inside = over(layout.bounds, cursor);
    if (event.kind == Event::Kind::cursor_moved || event.kind == Event::Kind::cursor_left) {
        const bool hovered = event.kind == Event::Kind::cursor_moved && inside;
        if (hovered != st.hovered) {
            st.hovered = hovered;
            shell.request_redraw();
        }
        // Moves are never captured, so other widgets can update their own hover from the same
        // event.
        return Status::ignored;
    }
    // A press the open menu took (a choice, or the press that closed it) is not ours.
    if (event.kind != Event::Kind::button_pressed || shell.is_event_captured() || !inside) return Status::ignored;
    // A touch press counts whatever button it reports.
    if (event.button != MouseButton::left && !event.touch) return Status::ignored;
    st.open = !st.open;
    // Each opening starts from a new menu state based on the current selection, so nothing carries
    // over from the last time the menu was open.
    if (st.open) st.menu = MenuState{selected_, 0.0f, true};
    shell.request_redraw();
    shell.capture_event();
    return Status::captured;
}

Interaction PickList::mouse_interaction(const Tree&, const LayoutNode& layout, Point cursor) const {
    return over(layout.bounds, cursor) ? Interaction::pointer : Interaction::none;
}

std::unique_ptr<Overlay> PickList::overlay(Tree& tree, const LayoutNode& layout) {
    auto& st = tree.state_as<PickListState>();
    // Closing the menu is just clearing the flag; the next call then returns no overlay.
    if (!st.open) return nullptr;
    MenuSpec spec;
    spec.labels = labels_;
    spec.anchor = layout.bounds;
    spec.font = font_;
    spec.text_size = text_size_;
    spec.line_height = line_height_;
    spec.row_padding = padding_;
    spec.style = menu_style_;
    // The selection callback is copied, so it does not depend on this widget staying alive. The
    // closing callback refers to the tree's state, which must outlive the overlay.
    return std::make_unique<MenuOverlay>(
        std::move(spec), st.menu,
        [on_select = on_select_](std::size_t row, Shell& shell) {
            // Without a callback, a choice publishes nothing.
            if (on_select) shell.publish_any(on_select(row));
        },
        [&st] { st.open = false; });
}

}  // namespace runtime
