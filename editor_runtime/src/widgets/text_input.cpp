/*
 * Turns pointer and key events into caret moves, selections and published edits for one line of
 * text, and draws the result. Hit-testing and drawing both work from one list of caret stops and
 * one scroll offset, computed afresh from the text and the state each time. Edits are made on a
 * copy of the text and handed out as a message; value_ is not changed here, so new text shows once
 * the application passes it in again. The cursor in the widget state moves at once, which is why
 * it is snapped to value_ on each diff and before a key is handled.
 */
#include "editor_runtime/src/widgets/text_input.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor_runtime/src/core/style.h"
#include "editor_runtime/src/platform/clipboard.h"

namespace runtime {

namespace {
// The byte count is passed along, so the view needs no terminating null; caret_stops() relies on
// this when it measures prefixes of the text.
juce::String juce_text(std::string_view text) { return juce::String::fromUTF8(text.data(), static_cast<int>(text.size())); }
}  // namespace

TextInputStyle default_text_input_style(TextInputStatus status) {
    using K = TextInputStatus::Kind;
    TextInputStyle s;
    s.background = Background::solid(Color::hex(0x16181b));
    s.border_width = 1.0f;
    s.radius = 3.0f;
    // Only kind is read here, so an input that is focused and also under the cursor keeps the
    // focus border.
    s.border_color = status.kind == K::focused   ? Color::hex(0xff8a3d, 0.6f)
                     : status.kind == K::hovered ? Color::hex(0x5a6068)
                                                 : Color::hex(0x3a3f46);
    s.icon = Color::hex(0x7e848c);
    s.placeholder = Color::hex(0x7e848c);
    s.value = status.kind == K::disabled ? Color::hex(0x5a6068) : Color::hex(0xe9ebee);
    s.selection = Color::hex(0xff8a3d, 0.35f);
    return s;
}

void TextInputState::focus() {
    // Focusing an input that already has focus must not clear selecting, or it would break off a
    // drag in progress.
    if (focused) return;
    focused = true;
    selecting = false;
}

void TextInputState::unfocus() {
    focused = false;
    selecting = false;
}

std::unique_ptr<WidgetState> TextInput::state() const {
    auto s = std::make_unique<TextInputState>();
    s->id = id_;
    // A new state starts with the caret behind the last byte and nothing selected: for "abc" that
    // is offset 3.
    s->cursor.collapse_to(value_.size());
    return s;
}

void TextInput::diff(Tree& tree, Shell& shell) {
    Widget::diff(tree, shell);
    auto& st = tree.state_as<TextInputState>();
    st.id = id_;
    // The application may have changed the text under the caret.
    st.cursor = text_editing::snapped(value_, st.cursor);
}

// The wanted size comes from the font size and padding alone, so typing never resizes the input.
// With size 16 and padding 5, line is ceil(20.8) = 21, which asks for 21 * 8 + 10 = 178 by 31
// before the limits apply.
LayoutNode TextInput::layout(Tree&, const Limits& limits) {
    const float line = std::ceil(size_ * 1.3f);
    const Size want{line * 8.0f + padding_.horizontal(), line + padding_.vertical()};
    const Size s = limits.resolve({width_, Length::shrink()}).clamp(want);
    return {{0.0f, 0.0f, s.width, s.height}, {}};
}

Rect TextInput::text_area(const Rect& b) const {
    // Padding larger than the bounds gives a zero extent instead of a negative one; draw() stops
    // after the frame in that case.
    return {b.x + padding_.left, b.y + padding_.top, std::max(b.width - padding_.horizontal(), 0.0f),
            std::max(b.height - padding_.vertical(), 0.0f)};
}

// The list begins with (0, 0) even for empty text, so it is never empty and caret_at() may call
// back() on it. For "aé", whose second character takes two bytes, the byte offsets are 0, 1 and 3.
TextInput::CaretStops TextInput::caret_stops() const {
    CaretStops stops{{0, 0.0f}};
    std::vector<std::size_t> ends;
    for (std::size_t pos = 0; pos < value_.size();) ends.push_back(pos = text_editing::next_boundary(value_, pos));
    if (ends.empty()) return stops;
    const juce::Font f = runtime::font(font_, size_);
    juce::Array<int> glyphs;
    juce::Array<float> xs;
    f.getGlyphPositions(juce_text(value_), glyphs, xs);
    // JUCE reports one more x than there are glyphs, the last being the end of the line, so xs[i +
    // 1] is the right edge of code point i. That pairing holds only if the counts match, and the
    // check also keeps the index in range.
    const bool one_per_code_point = xs.size() == static_cast<int>(ends.size()) + 1;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        // Bytes that are not UTF-8 decode differently; measure those texts prefix by prefix.
        const float x = one_per_code_point ? xs[static_cast<int>(i) + 1]
                                           : f.getStringWidthFloat(juce_text(std::string_view(value_).substr(0, ends[i])));
        stops.emplace_back(ends[i], x);
    }
    return stops;
}

float TextInput::prefix_width(const CaretStops& stops, std::size_t bytes) {
    // Finds the last stop at or before the given byte. With stops at 0, 1 and 3, byte 2 gets the x
    // of stop 1, and an offset past the end gets the width of the whole text.
    const auto it =
        std::upper_bound(stops.begin(), stops.end(), bytes, [](std::size_t b, const auto& stop) { return b < stop.first; });
    return it == stops.begin() ? 0.0f : std::prev(it)->second;
}

float TextInput::scroll_offset(const CaretStops& stops, const TextInputState& state, float area_width) {
    if (!state.focused) return 0.0f;
    const float caret_x = prefix_width(stops, state.cursor.caret);
    // The extra 1 is the width of the caret bar that draw() paints. A caret at x 250 in an area
    // 200 wide gives 51, which puts the bar in the last unit of the area; a caret that fits gives
    // 0.
    return std::max(caret_x + 1.0f - area_width, 0.0f);
}

std::size_t TextInput::caret_at(const TextInputState& state, const Rect& area, float x) const {
    const CaretStops stops = caret_stops();
    const float target = x - area.x + scroll_offset(stops, state, area.width);
    if (!(target > 0.0f)) return 0;  // also a NaN position
    // The boundary nearest to the target; the offsets grow along the text.
    const auto it =
        std::lower_bound(stops.begin(), stops.end(), target, [](const auto& stop, float t) { return stop.second < t; });
    if (it == stops.end()) return stops.back().first;
    if (it == stops.begin()) return it->first;
    const auto before = std::prev(it);
    // A tie goes to the earlier boundary. With stops at 10 and 20, a target of 14 or 15 gives the
    // first and 16 the second.
    return target - before->second <= it->second - target ? before->first : it->first;
}

TextInputStatus TextInput::status(const TextInputState& state, bool hovered) const {
    using K = TextInputStatus::Kind;
    // Disabled is tested first because the state can still hold focus after the application stops
    // supplying on_input.
    if (!enabled()) return {K::disabled, hovered};
    if (state.focused) return {K::focused, hovered};
    return {hovered ? K::hovered : K::active, hovered};
}

// Needs on_input_ to be set, since calling an empty std::function throws. on_event() ensures this
// by checking enabled() before it hands over a key.
void TextInput::publish_edit(std::string text, Shell& shell) const { shell.publish_any(on_input_(std::move(text))); }

Status TextInput::handle_key(TextInputState& st, const Event& e, Shell& shell) {
    namespace te = text_editing;
    const bool shift = e.modifiers.shift;
    // Alt rules out a shortcut because Windows reports AltGr as Ctrl+Alt, and characters typed
    // that way must reach the insert below.
    const bool shortcut = (e.modifiers.ctrl || e.modifiers.command) && !e.modifiers.alt;
    std::string text = value_;
    bool changed = false;
    switch (e.key) {
        case NamedKey::enter:
            // Without a submit message the key stays uncaptured, so something else can still act
            // on Enter.
            if (!on_submit_) return Status::ignored;
            shell.publish_any(on_submit_());
            break;
        case NamedKey::escape: st.unfocus(); break;
        case NamedKey::backspace: changed = te::erase_backward(text, st.cursor); break;
        case NamedKey::del: changed = te::erase_forward(text, st.cursor); break;
        case NamedKey::arrow_left: te::move_left(text, st.cursor, shift); break;
        case NamedKey::arrow_right: te::move_right(text, st.cursor, shift); break;
        case NamedKey::home: te::move_home(st.cursor, shift); break;
        case NamedKey::end: te::move_end(text, st.cursor, shift); break;
        case NamedKey::none:
            if (shortcut) {
                switch (e.character) {
                    case U'a': te::select_all(text, st.cursor); break;
                    case U'c':
                        if (st.cursor.has_selection()) clipboard::write(std::string(te::selected(text, st.cursor)));
                        break;
                    case U'x':
                        if (st.cursor.has_selection()) {
                            // The copy has to come first, as the insert then replaces the
                            // selection with nothing.
                            clipboard::write(std::string(te::selected(text, st.cursor)));
                            changed = te::insert(text, st.cursor, {});
                        }
                        break;
                    case U'v': {
                        // A pasted line break ends the line: this input holds one line.
                        const std::string utf8 = clipboard::read();
                        std::u32string pasted;
                        const juce::String decoded = juce_text(utf8);
                        // Reads whole code points, however many units each takes in the string's
                        // own encoding.
                        for (auto c = decoded.getCharPointer(); !c.isEmpty();)
                            pasted.push_back(static_cast<char32_t>(c.getAndAdvance()));
                        // Cutting at the first break turns "ab\r\ncd" into "ab".
                        if (const auto nl = pasted.find_first_of(U"\r\n"); nl != std::u32string::npos) pasted.resize(nl);
                        changed = te::insert(text, st.cursor, te::typeable(pasted));
                        break;
                    }
                    default: return Status::ignored;  // someone else's shortcut
                }
                break;
            }
            {
                const std::string typed = te::typeable(e.text);
                if (typed.empty()) return Status::ignored;
                changed = te::insert(text, st.cursor, typed);
            }
            break;
        default: return Status::ignored;  // Tab, Up, Down: not this input's keys
    }
    // Keys that change no text, such as Home or a copy, publish nothing but are still captured and
    // redrawn.
    if (changed) publish_edit(std::move(text), shell);
    shell.request_redraw();
    shell.capture_event();
    return Status::captured;
}

Status TextInput::on_event(Tree& tree, const Event& e, const LayoutNode& layout, Point cursor, Shell& shell) {
    auto& st = tree.state_as<TextInputState>();
    const Rect& b = layout.bounds;
    using K = Event::Kind;
    switch (e.kind) {
        case K::cursor_moved: {
            const bool over = b.contains(cursor);
            if (over != st.hovered) {
                st.hovered = over;
                shell.request_redraw();
            }
            if (st.selecting && enabled()) {
                // Only the caret follows the drag; the other end of the selection stays where the
                // press put it. Bounds are not checked, so the drag goes on outside the input.
                st.cursor.caret = caret_at(st, text_area(b), cursor.x);
                shell.request_redraw();
                shell.capture_event();
                return Status::captured;
            }
            return Status::ignored;
        }
        case K::cursor_left:
            if (st.hovered) {
                st.hovered = false;
                shell.request_redraw();
            }
            return Status::ignored;
        case K::button_pressed: {
            // A press that another widget has already captured counts as outside, even when it
            // lies within the bounds, and so takes the focus away.
            const bool inside = b.contains(cursor) && !shell.is_event_captured();
            if (!inside || !enabled()) {
                // A press anywhere else takes the focus away.
                if (st.focused) {
                    st.unfocus();
                    shell.request_redraw();
                }
                return Status::ignored;
            }
            if (e.button != MouseButton::left) return Status::ignored;
            // Must be read before focus() sets the flag; otherwise a Shift press on an unfocused
            // input would extend from its old caret.
            const bool extend = st.focused && e.modifiers.shift;
            st.focus();
            const std::size_t at = caret_at(st, text_area(b), cursor.x);
            if (extend)
                st.cursor.caret = at;
            else
                st.cursor.collapse_to(at);
            // Set after focus(), which clears it when the input gains focus.
            st.selecting = true;
            shell.request_redraw();
            shell.capture_event();
            return Status::captured;
        }
        case K::button_released:
            if (st.selecting && e.button == MouseButton::left) {
                st.selecting = false;
                shell.capture_event();
                return Status::captured;
            }
            return Status::ignored;
        case K::focus_lost:  // the release may never come: moves no longer select
            st.selecting = false;
            return Status::ignored;
        case K::key_pressed:
            if (!st.focused || !enabled()) return Status::ignored;
            st.cursor = text_editing::snapped(value_, st.cursor);
            return handle_key(st, e, shell);
        default: return Status::ignored;
    }
}

Interaction TextInput::mouse_interaction(const Tree&, const LayoutNode& layout, Point cursor) const {
    if (!layout.bounds.contains(cursor)) return Interaction::none;
    return enabled() ? Interaction::text : Interaction::idle;
}

void TextInput::draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const {
    const auto& st = tree.state_as<TextInputState>();
    const Rect& b = layout.bounds;
    // Hover is worked out from the current cursor here; st.hovered only tells on_event() when a
    // redraw is due.
    const TextInputStyle s = style_(status(st, b.contains(context.cursor)));
    fill_quad(g, b, s.radius, s.background, std::nullopt, s.border_color, s.border_width);

    const Rect area = text_area(b);
    if (area.width <= 0.0f || area.height <= 0.0f) return;
    juce::Graphics::ScopedSaveState saved(g);
    juce::Path clip;
    // A path keeps fractional edges, which an integer clip rectangle could not. The saved state
    // restores the old clip on return.
    clip.addRectangle(area.x, area.y, area.width, area.height);
    g.reduceClipRegion(clip);

    const juce::Font f = runtime::font(font_, size_);
    g.setFont(f);
    const CaretStops stops = caret_stops();
    const float offset = scroll_offset(stops, st, area.width);
    const float x0 = area.x - offset;
    // Lines are as tall as the text's line height, centred in the area.
    const float line = size_ * 1.3f;
    const float line_y = area.y + (area.height - line) * 0.5f;
    if (st.focused && st.cursor.has_selection()) {
        const float a = prefix_width(stops, st.cursor.start()), z = prefix_width(stops, st.cursor.end());
        g.setColour(to_juce(s.selection));
        g.fillRect(juce::Rectangle<float>(x0 + a, line_y, z - a, line));
    }
    // Area width plus offset reaches exactly to the area's right edge. The extra 4096 gives
    // drawText room for glyphs crossing that edge, so the clip cuts them instead of the text
    // layout dropping them.
    const juce::Rectangle<float> text_box(x0, area.y, std::max(area.width + offset, 1.0f) + 4096.0f, area.height);
    if (value_.empty()) {
        g.setColour(to_juce(s.placeholder));
        g.drawText(juce_text(placeholder_), text_box, juce::Justification::centredLeft, false);
    } else {
        g.setColour(to_juce(s.value));
        g.drawText(juce_text(value_), text_box, juce::Justification::centredLeft, false);
    }
    if (st.focused && !st.cursor.has_selection()) {
        g.setColour(to_juce(s.value));
        g.fillRect(juce::Rectangle<float>(x0 + prefix_width(stops, st.cursor.caret), line_y, 1.0f, line));
    }
}

}  // namespace runtime
