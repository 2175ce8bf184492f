/*
 * Draws a strip of piano keys and turns left-button presses, glides and releases into note
 * messages. Layout, hit testing and painting all go through KeyboardLayout, so drawing and clicks
 * agree on where the keys lie. on_event keeps the held and hovered key in KeyboardState; draw
 * merges the held key with the notes given to the widget and paints through the state's picture
 * cache. The note-off maker is stored at the press, so the state can release its note without the
 * widget.
 */
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/controls/keyboard.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <juce_graphics/juce_graphics.h>

#include "editor_runtime/src/core/style.h"
#include "editor_runtime/src/platform/fonts.h"
#include "karvel/src/util/numeric.h"

namespace wendral::widgets {

namespace palette = theme::palette;

using runtime::Background;
using runtime::Color;
using runtime::Event;
using runtime::Radius;
using runtime::Rect;

namespace {

constexpr std::uint16_t k_black_mask = 0x54A;  // semitones 1, 3, 6, 8, 10
// White-key slot of each semitone within an octave. A black key takes the slot of the white key to
// its right, so its centre falls on the boundary between its two neighbours.
constexpr int k_white_index[12] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};

constexpr Color k_white_base{0.62f, 0.65f, 0.69f, 1.0f};
constexpr Color k_label{0.47f, 0.5f, 0.54f, 1.0f};

// Slots counted from note 0, seven to an octave: note 60 gives 0 + 7 * 5 = 35, and note 61 gives
// 36.
int position(int note) { return k_white_index[note % 12] + 7 * (note / 12); }

Background key_gradient(Color top, Color bottom) {
    return Background::linear(Background::k_top_to_bottom, {{0.0f, top}, {1.0f, bottom}});
}

Color scaled(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
Color shade(float r, float g, float b, float a) { return {r + a, g + a, b + a, 1.0f}; }

void quad(juce::Graphics& g, const Rect& r, const Radius& radius, const Background& bg) {
    runtime::fill_quad(g, r, radius, bg);
}

void draw_key_label(juce::Graphics& g, const std::string& text, float cx, float cy, Color c) {
    g.setColour(runtime::to_juce(c));
    g.setFont(runtime::font({runtime::FontFamily::geist_mono, runtime::FontWeight::normal}, 9.0f));
    g.drawText(juce::String(text), juce::Rectangle<float>(cx - 40.0f, cy - 9.0f, 80.0f, 18.0f), juce::Justification::centred,
               false);
}

std::optional<std::uint8_t> key_under(const runtime::LayoutNode& layout, runtime::Point cursor) {
    if (!runtime::cursor_available(cursor)) return std::nullopt;
    return KeyboardLayout::of(layout.bounds).key_at(cursor.x, cursor.y);
}

}  // namespace

// Aims at white keys about 20 px wide, then stretches them to fill the width. A width of 500 gives
// 25 keys, 24 / 7 = 3 octaves, notes 48 to 84, and 22 white keys of about 22.7 px.
KeyboardLayout KeyboardLayout::of(const Rect& bounds) {
    KeyboardLayout k;
    k.bounds = bounds;
    const int keys = karvel::num::saturating_cast<int>(std::floor(bounds.width / 20.0f));
    // Signed on purpose: a strip narrower than one key gives (0 - 1) / 7 = 0, one octave.
    const int octaves = std::clamp((keys - 1) / 7, 1, 10);
    // Halving rounds down, so an odd octave count puts the extra octave above middle C. Ten
    // octaves give 0 to 120, which keeps every note inside the 128-entry arrays.
    const int low = 60 - 12 * (octaves / 2);
    const int high = std::min(low + 12 * octaves, 127);
    k.low = static_cast<std::uint8_t>(low);
    k.high = static_cast<std::uint8_t>(high);
    int whites = 0;
    for (int n = low; n <= high; ++n) whites += is_black(static_cast<std::uint8_t>(n)) ? 0 : 1;
    // Infinite, NaN or negative sizes become zero, so the key sizes stay finite and non-negative.
    const float w = std::isfinite(bounds.width) ? std::max(bounds.width, 0.0f) : 0.0f;
    const float h = std::isfinite(bounds.height) ? std::max(bounds.height, 0.0f) : 0.0f;
    k.white_width = w / static_cast<float>(std::max(whites, 1));
    k.black_width = 0.6f * k.white_width;
    k.black_height = 0.62f * h;
    return k;
}

bool KeyboardLayout::is_black(std::uint8_t note) { return ((k_black_mask >> (note % 12)) & 1u) != 0; }

float KeyboardLayout::left(std::uint8_t note) const {
    // For low 48, note 61 lies 36 - 28 = 8 white widths in, less half a black width.
    const float x = bounds.x + static_cast<float>(position(note) - position(low)) * white_width;
    return is_black(note) ? x - 0.5f * black_width : x;
}

std::optional<std::uint8_t> KeyboardLayout::key_at(float x, float y) const {
    // Written as a negated test so that NaN coordinates are rejected too. The right and bottom
    // edges are outside.
    if (!(x >= bounds.x && x < bounds.x + bounds.width && y >= bounds.y && y < bounds.y + bounds.height))
        return std::nullopt;
    auto find = [&](bool black, float width) -> std::optional<std::uint8_t> {
        for (int n = low; n <= high; ++n) {
            const auto note = static_cast<std::uint8_t>(n);
            if (is_black(note) != black) continue;
            const float l = left(note);
            if (x >= l && x < l + width) return note;
        }
        return std::nullopt;
    };
    // A point in the upper part that misses the black keys falls through to the white key beneath.
    if (y < bounds.y + black_height)
        if (auto k = find(true, black_width)) return k;
    return find(false, white_width);
}

runtime::LayoutNode Keyboard::layout(runtime::Tree&, const runtime::Limits& limits) {
    const runtime::Size s = limits.resolve({width_, height_}).clamp({0.0f, 0.0f});
    return {{0.0f, 0.0f, s.width, s.height}, {}};
}

runtime::Tag Keyboard::tag() const { return runtime::Tag::of<KeyboardState>(); }

std::unique_ptr<runtime::WidgetState> Keyboard::state() const { return std::make_unique<KeyboardState>(); }

void KeyboardState::dropped(runtime::Shell& shell) {
    if (!pressed) return;
    // Cleared before publishing, so a second drop sends no second note-off.
    pressed = false;
    if (release) shell.publish_any(release(pressed_note));
}

void Keyboard::draw(const runtime::Tree& tree, juce::Graphics& g, const runtime::LayoutNode& layout,
                    const runtime::DrawContext& context) const {
    const auto& st = tree.state_as<KeyboardState>();
    // Everything the painting depends on besides the bounds has to be in this key. An input left
    // out would not count as a change, and the old picture could stay on screen.
    KeyboardPicture key;
    key.lit = held_;
    if (st.pressed) key.lit[st.pressed_note] = true;
    const std::optional<std::uint8_t> hover = key_under(layout, context.cursor);
    if (hover && !key.lit[*hover]) key.hover = *hover;  // lit keys get no hover look
    key.accent = accent_;
    const KeyboardLayout k = KeyboardLayout::of(layout.bounds);
    st.picture.draw(g, layout.bounds, key, [&](juce::Graphics& pg) {
        paint(pg, k, key.lit,
              key.hover >= 0 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(key.hover)) : std::nullopt);
    });
}

// Paints back to front: the well, the white keys, the shadow along the top, then the black keys,
// which must come last because they overlap the white ones.
void Keyboard::paint(juce::Graphics& g, const KeyboardLayout& k, const std::array<bool, 128>& lit,
                     std::optional<std::uint8_t> hover) const {
    const Rect& b = k.bounds;

    quad(g, b, Radius{0.0f, 0.0f, 3.0f, 3.0f}, Background::solid(palette::well));

    const bool labels = k.white_width >= 15.0f && b.height >= 44.0f;
    for (int n = k.low; n <= k.high; ++n) {
        const auto note = static_cast<std::uint8_t>(n);
        if (KeyboardLayout::is_black(note)) continue;
        // Half a pixel off each side leaves a 1 px gap between neighbours, where the well shows
        // through.
        const float kx = k.left(note) + 0.5f;
        const float kw = std::max(k.white_width - 1.0f, 0.0f);
        const bool on = lit[note];
        if (on) {
            quad(g, {kx, b.y, kw, b.height - 1.0f}, Radius{0.0f, 0.0f, 3.0f, 3.0f},
                 key_gradient(scaled(accent_, 0.78f), accent_));
        } else {
            // An empty hover compares unequal to every note, so no key is brightened.
            const float a = hover == note ? 0.05f : 0.0f;
            quad(g, {kx, b.y, kw, b.height}, Radius{0.0f, 0.0f, 3.0f, 3.0f}, Background::solid(k_white_base));
            // The face stops 4 px short, leaving the base visible as a front lip. A lit key has no
            // lip and so looks pressed down.
            quad(g, {kx, b.y, kw, b.height - 4.0f}, Radius{0.0f, 0.0f, 1.0f, 1.0f},
                 key_gradient(shade(0.74f, 0.76f, 0.79f, a), shade(0.86f, 0.875f, 0.89f, a)));
        }
        // Note 60 is labelled C4: 60 / 12 - 1 = 4.
        if (labels && n % 12 == 0)
            draw_key_label(g, "C" + std::to_string(n / 12 - 1), kx + kw / 2.0f, b.y + b.height - 11.2f,
                           on ? scaled(accent_, 0.4f) : k_label);
    }

    // Drawn between the two passes, so it darkens the white keys but not the black ones.
    quad(g, {b.x, b.y, b.width, 7.0f}, Radius{},
         key_gradient(Color{0.0f, 0.0f, 0.0f, 0.45f}, Color{0.0f, 0.0f, 0.0f, 0.0f}));

    for (int n = k.low; n <= k.high; ++n) {
        const auto note = static_cast<std::uint8_t>(n);
        if (!KeyboardLayout::is_black(note)) continue;
        const float bx = k.left(note), bw = k.black_width, bh = k.black_height;
        const bool on = lit[note];
        // A rim in the well's colour, 1 px at the sides and bottom, separates the black key from
        // the white ones.
        quad(g, {bx - 1.0f, b.y, bw + 2.0f, bh + 1.0f}, Radius{0.0f, 0.0f, 3.0f, 3.0f}, Background::solid(palette::well));
        quad(g, {bx, b.y, bw, bh}, Radius{0.0f, 0.0f, 2.5f, 2.5f},
             on ? key_gradient(scaled(accent_, 0.35f), scaled(accent_, 0.5f))
                : key_gradient({0.06f, 0.065f, 0.075f, 1.0f}, {0.1f, 0.11f, 0.12f, 1.0f}));
        // At least 1.5 px: a 10 px key would get only 1.2 from the factor. The max calls below
        // keep the face from going negative on tiny keys.
        const float inset = std::max(0.12f * bw, 1.5f);
        const float a = !on && hover == note ? 0.06f : 0.0f;
        quad(g, {bx + inset, b.y, std::max(bw - 2.0f * inset, 0.0f), std::max(bh - (on ? 2.5f : 6.0f), 0.0f)},
             Radius{0.0f, 0.0f, 2.0f, 2.0f},
             on ? key_gradient(scaled(accent_, 0.75f), accent_)
                : key_gradient(shade(0.12f, 0.13f, 0.15f, a), shade(0.2f, 0.215f, 0.235f, a)));
    }
}

runtime::Status Keyboard::on_event(runtime::Tree& tree, const Event& event, const runtime::LayoutNode& layout,
                                   runtime::Point cursor, runtime::Shell& shell) {
    auto& st = tree.state_as<KeyboardState>();
    // Uses the maker stored at the press rather than the current note_off_, so the note-off
    // matches the press that began the note. pressed_note stays readable after the flag is
    // cleared.
    auto release = [&] {
        st.pressed = false;
        shell.request_redraw();
        if (st.release) shell.publish_any(st.release(st.pressed_note));
    };
    switch (event.kind) {
        case Event::Kind::cursor_moved: {
            // Without a cursor position (above an open menu) a held key stays as it is.
            if (!runtime::cursor_available(cursor)) return runtime::Status::ignored;
            const auto note = key_under(layout, cursor);
            // An empty note also differs from the held one, so gliding off the keys releases it.
            // Coming back then plays nothing until a new press, since pressed is false. Between
            // two keys, the old note's off goes out before the new note's on.
            if (st.pressed && note != st.pressed_note) {
                release();
                if (note) {
                    st.pressed = true;
                    st.pressed_note = *note;
                    st.release = note_off_;
                    if (note_on_) shell.publish_any(note_on_(*note));
                }
            }
            // Redraws only when the hovered key changes, not on each move within it.
            if (note && !(st.hovered && st.hovered_note == *note)) {
                st.hovered = true;
                st.hovered_note = *note;
                shell.request_redraw();
            } else if (!note && st.hovered) {
                st.hovered = false;
                shell.request_redraw();
            }
            return runtime::Status::ignored;
        }
        case Event::Kind::cursor_left:
            // Only the hover goes; a held key keeps sounding until its release, a glide off the
            // keys or a loss of focus.
            if (st.hovered) {
                st.hovered = false;
                shell.request_redraw();
            }
            return runtime::Status::ignored;
        case Event::Kind::button_pressed: {
            if (event.button != runtime::MouseButton::left) return runtime::Status::ignored;
            if (st.pressed) release();  // the release of an earlier press never came
            // Checked after the release above, so a stale note ends even when another widget has
            // taken this press.
            if (shell.is_event_captured()) return runtime::Status::ignored;
            const auto note = key_under(layout, cursor);
            if (!note) return runtime::Status::ignored;
            st.pressed = true;
            st.pressed_note = *note;
            // Stored with the press because the widget's own note_off_ may be out of reach by the
            // time the state is dropped.
            st.release = note_off_;
            shell.request_redraw();
            if (note_on_) shell.publish_any(note_on_(*note));
            shell.capture_event();
            return runtime::Status::captured;
        }
        case Event::Kind::button_released:
            // The cursor is not consulted: the release ends the held note wherever it happens.
            // Without a held key the event is left to others.
            if (event.button != runtime::MouseButton::left || !st.pressed) return runtime::Status::ignored;
            release();
            shell.capture_event();
            return runtime::Status::captured;
        case Event::Kind::focus_lost:  // another window took over: the release may never come
            if (st.pressed) release();
            return runtime::Status::ignored;
        default: return runtime::Status::ignored;
    }
}

runtime::Interaction Keyboard::mouse_interaction(const runtime::Tree&, const runtime::LayoutNode& layout,
                                                 runtime::Point cursor) const {
    return key_under(layout, cursor) ? runtime::Interaction::pointer : runtime::Interaction::none;
}

}  // namespace wendral::widgets
