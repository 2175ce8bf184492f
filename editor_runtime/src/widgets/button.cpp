/*
 * Lays out, paints and runs a pressable box around one content element. The tree keeps a
 * ButtonState between events: on_event sets and clears its pressed flag, and status() combines
 * that flag with the current cursor to choose the look for draw and opaque_cover. The content gets
 * each event first, and a press it captured does not start one here.
 */
#include "editor_runtime/src/widgets/button.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace runtime {

namespace {
struct ButtonState : WidgetState {
    bool pressed = false;  // a press began on the button and its release has not come yet
    bool hovered = false;  // last known, to redraw only when it changes
};

bool over(const LayoutNode& layout, Point cursor) { return cursor_available(cursor) && layout.bounds.contains(cursor); }
}  // namespace

ButtonStyle default_button_style(ButtonStatus status) {
    ButtonStyle s;
    s.background = Background::solid(
        Color::hex(status == ButtonStatus::hovered || status == ButtonStatus::pressed ? 0x262a30 : 0x1c1f23));
    s.radius = 4.0f;
    return s;
}

std::unique_ptr<WidgetState> Button::state() const { return std::make_unique<ButtonState>(); }

// Disabled wins over the cursor, and the cursor wins over a held press: dragging a held button off
// its bounds shows active, and coming back shows pressed again because the flag is still set.
ButtonStatus Button::status(const Tree& tree, const LayoutNode& layout, Point cursor) const {
    if (!enabled()) return ButtonStatus::disabled;
    if (!over(layout, cursor)) return ButtonStatus::active;
    return tree.state_as<ButtonState>().pressed ? ButtonStatus::pressed : ButtonStatus::hovered;
}

LayoutNode Button::layout(Tree& tree, const Limits& outer) {
    const Limits own = outer.resolve({width_, height_});
    LayoutNode child = content_->layout(tree.children[0], Limits::loose(own.shrink(padding_).max));
    const Size content = child.bounds.size();
    // The padding came off the limits before the content was measured and is added back here:
    // content of 40 by 12 with 10 at each side and 5 above and below asks for 60 by 22.
    const Size size = own.clamp({content.width + padding_.horizontal(), content.height + padding_.vertical()});
    // Subtracting the child's own origin puts it at the top left padding wherever its layout
    // placed it; spare room stays to the right and below.
    child.translate(padding_.left - child.bounds.x, padding_.top - child.bounds.y);
    LayoutNode node{{0.0f, 0.0f, size.width, size.height}, {}};
    node.children.push_back(std::move(child));
    return node;
}

namespace {
// The text colour has no place in a container face, so draw and opaque_cover pass it to the
// content through the context.
ContainerStyle face_of(const ButtonStyle& s) {
    ContainerStyle face;
    face.background = s.background;
    face.border_color = s.border_color;
    face.border_width = s.border_width;
    face.radius = s.radius;
    face.shadow = s.shadow;
    face.snap = s.snap;
    return face;
}
}  // namespace

void Button::draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const {
    const ButtonStatus st = status(tree, layout, context.cursor);
    const ButtonStyle s = style_ ? style_(st) : default_button_style(st);
    fill_quad(g, layout.bounds, face_of(s));
    DrawContext inner = context;
    inner.text_color = s.text_color;
    content_->draw(tree.children[0], g, layout.children[0], inner);
}

// Must choose status and style just as draw does, or the cover would describe another face than
// the one painted.
void Button::opaque_cover(const Tree& tree, const LayoutNode& layout, const DrawContext& context, OpaqueCover& cover) const {
    const ButtonStatus st = status(tree, layout, context.cursor);
    const ButtonStyle s = style_ ? style_(st) : default_button_style(st);
    DrawContext inner = context;
    inner.text_color = s.text_color;
    content_->opaque_cover(tree.children[0], layout.children[0], inner, cover);
    add_opaque_cover(cover, layout.bounds, face_of(s));
}

Status Button::on_event(Tree& tree, const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) {
    const Status child = content_->on_event(tree.children[0], event, layout.children[0], cursor, shell);
    auto& st = tree.state_as<ButtonState>();
    using K = Event::Kind;
    switch (event.kind) {
        case K::cursor_moved:
        case K::cursor_entered:
        case K::cursor_left: {
            const bool hovered = event.kind != K::cursor_left && over(layout, cursor);
            if (hovered != st.hovered) {
                st.hovered = hovered;
                shell.request_redraw();
            }
            return child;
        }
        case K::button_pressed:
            // Still held from a press whose release was lost: that press is over.
            if (st.pressed && event.button == MouseButton::left) {
                st.pressed = false;
                shell.request_redraw();
            }
            // A press the content or another widget has captured is left alone, so one click
            // cannot press two nested buttons.
            if (event.button != MouseButton::left || !enabled() || child == Status::captured || shell.is_event_captured() ||
                !over(layout, cursor))
                return child;
            st.pressed = true;
            shell.request_redraw();
            shell.capture_event();
            return Status::captured;
        case K::button_released: {
            if (event.button != MouseButton::left || !st.pressed) return child;
            // Cleared before the checks below, so a cancelled release also ends the press.
            st.pressed = false;
            shell.request_redraw();
            // Released elsewhere, or the button lost its message while held: nothing happens.
            if (!enabled() || !over(layout, cursor)) return child;
            // The enabled() check above guarantees that on_press_ holds a message to dereference.
            shell.publish_any(*on_press_);
            shell.capture_event();
            return Status::captured;
        }
        case K::focus_lost:  // the release may never come
            if (st.pressed) {
                st.pressed = false;
                shell.request_redraw();
            }
            return child;
        default: return child;
    }
}

Interaction Button::mouse_interaction(const Tree& tree, const LayoutNode& layout, Point cursor) const {
    // The content's own cursor shape wins, even in a disabled button.
    const Interaction inner = content_->mouse_interaction(tree.children[0], layout.children[0], cursor);
    if (inner != Interaction::none) return inner;
    return enabled() && over(layout, cursor) ? Interaction::pointer : Interaction::none;
}

}  // namespace runtime
