#pragma once
// The on-screen piano keyboard of the editor's footer: as many whole octaves around middle C
// as the width allows, lit notes (the held-note snapshot and the key the mouse holds), a label
// on every C, and presses, glides and releases of the left button or a finger turned into
// note-on and note-off messages. It never touches the engine; the editor turns its messages
// into note events.
#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "editor_runtime/src/core/color.h"
#include "editor_runtime/src/core/widget.h"
#include "editor_runtime/src/widgets/raster_cache.h"

namespace wendral::widgets {

// Where the keys lie within the keyboard's bounds; computed afresh from the bounds whenever
// needed, never stored.
struct KeyboardLayout {
    runtime::Rect bounds;
    float white_width = 0.0f;
    float black_width = 0.0f;
    float black_height = 0.0f;
    std::uint8_t low = 60;   // lowest note shown, always a C
    std::uint8_t high = 72;  // highest note shown, always a C

    static KeyboardLayout of(const runtime::Rect& bounds);

    static bool is_black(std::uint8_t note);
    // Left edge of a key (a black key already shifted left by half its width).
    float left(std::uint8_t note) const;
    // The key under a point, black keys first in their upper part.
    std::optional<std::uint8_t> key_at(float x, float y) const;
};

class Keyboard : public runtime::Widget {
public:
    using NoteMessage = std::function<std::any(std::uint8_t)>;

    Keyboard(runtime::Length width, runtime::Length height, const std::array<bool, 128>& held, runtime::Color accent)
        : width_(width), height_(height), held_(held), accent_(accent) {}

    Keyboard& on_note_on(NoteMessage make) {
        note_on_ = std::move(make);
        return *this;
    }
    Keyboard& on_note_off(NoteMessage make) {
        note_off_ = std::move(make);
        return *this;
    }

    runtime::SizeHint size() const override { return {width_, height_}; }
    runtime::LayoutNode layout(runtime::Tree& tree, const runtime::Limits& limits) override;
    void draw(const runtime::Tree& tree, juce::Graphics& g, const runtime::LayoutNode& layout,
              const runtime::DrawContext& context) const override;
    runtime::Tag tag() const override;
    std::unique_ptr<runtime::WidgetState> state() const override;
    runtime::Status on_event(runtime::Tree& tree, const runtime::Event& event, const runtime::LayoutNode& layout,
                             runtime::Point cursor, runtime::Shell& shell) override;
    runtime::Interaction mouse_interaction(const runtime::Tree& tree, const runtime::LayoutNode& layout,
                                           runtime::Point cursor) const override;

private:
    void paint(juce::Graphics& g, const KeyboardLayout& k, const std::array<bool, 128>& lit,
               std::optional<std::uint8_t> hover) const;

    runtime::Length width_;
    runtime::Length height_;
    std::array<bool, 128> held_;
    runtime::Color accent_;
    NoteMessage note_on_;
    NoteMessage note_off_;
};

// What the keyboard's picture shows: the lit keys, the hovered key (-1 none) and the accent.
struct KeyboardPicture {
    std::array<bool, 128> lit{};
    int hover = -1;
    runtime::Color accent;
    friend bool operator==(const KeyboardPicture&, const KeyboardPicture&) = default;
};

// The widget's state: the key the mouse or a finger holds, the hovered key (which only decides
// when to redraw) and the last picture drawn, which the window's frequent redraws copy while
// nothing on the keys changes. Dropped while a key is held (the keyboard leaves the view, the
// editor closes), it releases that note.
struct KeyboardState : runtime::WidgetState {
    bool pressed = false;
    std::uint8_t pressed_note = 0;
    bool hovered = false;
    std::uint8_t hovered_note = 0;
    Keyboard::NoteMessage release;  // the note-off maker of the held press
    runtime::KeyedRasterCache<KeyboardPicture> picture;

    void dropped(runtime::Shell& shell) override;
};

}  // namespace wendral::widgets
