#pragma once
// Single-line text editing on UTF-8: a caret and a selection anchor, both byte offsets that
// always sit on code-point boundaries, and the edits a text input makes. The text belongs to
// the application; an edit works on a copy and the input publishes the whole new text.
#include <cstddef>
#include <string>
#include <string_view>

namespace runtime {

struct TextCursor {
    std::size_t caret = 0;   // where typing goes
    std::size_t anchor = 0;  // the other end of the selection (== caret: none)

    bool has_selection() const { return caret != anchor; }
    std::size_t start() const { return caret < anchor ? caret : anchor; }
    std::size_t end() const { return caret < anchor ? anchor : caret; }
    void collapse_to(std::size_t pos) { caret = anchor = pos; }
    friend bool operator==(const TextCursor&, const TextCursor&) = default;
};

namespace text_editing {

// Byte offset of the code point after / before `pos` (clamped to the text). Stray
// continuation bytes count as part of the code point before them.
std::size_t next_boundary(std::string_view text, std::size_t pos);
std::size_t prev_boundary(std::string_view text, std::size_t pos);
// `pos` moved back to the nearest boundary at or before it, within the text.
std::size_t snap(std::string_view text, std::size_t pos);
// Both ends of the cursor snapped into `text` (the text may have changed under it).
TextCursor snapped(std::string_view text, TextCursor cursor);

// The typeable part of `typed` as UTF-8: control characters, surrogates and values beyond
// U+10FFFF are left out.
std::string typeable(std::u32string_view typed);

// Edits: each returns whether the text changed.
// Replaces the selection (or inserts at the caret) with UTF-8 `insertion`.
bool insert(std::string& text, TextCursor& cursor, std::string_view insertion);
// Deletes the selection, or the code point before / after the caret.
bool erase_backward(std::string& text, TextCursor& cursor);
bool erase_forward(std::string& text, TextCursor& cursor);

// Caret moves; with `extend` the anchor stays and the selection grows or shrinks. Without it
// a selection collapses: left/right to its start/end, home/end to the text's ends.
void move_left(std::string_view text, TextCursor& cursor, bool extend);
void move_right(std::string_view text, TextCursor& cursor, bool extend);
void move_home(TextCursor& cursor, bool extend);
void move_end(std::string_view text, TextCursor& cursor, bool extend);
void select_all(std::string_view text, TextCursor& cursor);

std::string_view selected(std::string_view text, const TextCursor& cursor);

}  // namespace text_editing
}  // namespace runtime
