/*
 * Edits a UTF-8 string and its cursor by byte offset, without cutting a code point in two.
 * Operations that depend on the old cursor first snap it into the text, which may have changed
 * since. Both erasing functions turn a bare caret into a selection of one code point and hand it
 * to insert, which does the actual replacing.
 */
#include "editor_runtime/src/widgets/text_editing.h"

#include <algorithm>

#include "karvel/src/util/utf8.h"

namespace runtime::text_editing {

namespace {
// UTF-8 continuation bytes have the bit pattern 10xxxxxx, that is 0x80 to 0xBF.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

std::size_t next_boundary(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return text.size();
    // Steps off the current byte first, then over its continuation bytes: in "aé" (61 C3 A9), 1
    // leads to 3.
    ++pos;
    while (pos < text.size() && continuation(text[pos])) ++pos;
    return pos;
}

std::size_t prev_boundary(std::string_view text, std::size_t pos) {
    pos = std::min(pos, text.size());
    if (pos == 0) return 0;
    --pos;
    while (pos > 0 && continuation(text[pos])) --pos;
    return pos;
}

// An offset at the end stays there, as no byte can be read at it; inside "é" (C3 A9), 1 becomes 0.
std::size_t snap(std::string_view text, std::size_t pos) {
    pos = std::min(pos, text.size());
    while (pos > 0 && pos < text.size() && continuation(text[pos])) --pos;
    return pos;
}

TextCursor snapped(std::string_view text, TextCursor cursor) {
    return {snap(text, cursor.caret), snap(text, cursor.anchor)};
}

std::string typeable(std::u32string_view typed) {
    std::string out;
    for (char32_t c : typed) {
        // Covers both control ranges, so tabs and line breaks are dropped and the text stays on
        // one line.
        const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
        const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
        if (control || surrogate || c > 0x10FFFF) continue;
        karvel::utf8::append(out, c);
    }
    return out;
}

bool insert(std::string& text, TextCursor& cursor, std::string_view insertion) {
    // Without this a stale offset could split a code point, or lie past the end, where replace
    // throws.
    cursor = snapped(text, cursor);
    const std::size_t start = cursor.start();
    const std::size_t removed = cursor.end() - start;
    if (insertion.empty() && removed == 0) return false;
    text.replace(start, removed, insertion);
    // With "abcd", caret 3 and anchor 1, inserting "X" removes two bytes at 1, giving "aXd" and
    // caret 2.
    cursor.collapse_to(start + insertion.size());
    return true;
}

bool erase_backward(std::string& text, TextCursor& cursor) {
    cursor = snapped(text, cursor);
    if (!cursor.has_selection()) {
        if (cursor.caret == 0) return false;
        cursor.anchor = prev_boundary(text, cursor.caret);
    }
    return insert(text, cursor, {});
}

bool erase_forward(std::string& text, TextCursor& cursor) {
    cursor = snapped(text, cursor);
    if (!cursor.has_selection()) {
        if (cursor.caret >= text.size()) return false;
        cursor.anchor = next_boundary(text, cursor.caret);
    }
    return insert(text, cursor, {});
}

void move_left(std::string_view text, TextCursor& cursor, bool extend) {
    cursor = snapped(text, cursor);
    if (extend) {
        cursor.caret = prev_boundary(text, cursor.caret);
    } else if (cursor.has_selection()) {
        cursor.collapse_to(cursor.start());
    } else {
        cursor.collapse_to(prev_boundary(text, cursor.caret));
    }
}

void move_right(std::string_view text, TextCursor& cursor, bool extend) {
    cursor = snapped(text, cursor);
    if (extend) {
        cursor.caret = next_boundary(text, cursor.caret);
    } else if (cursor.has_selection()) {
        cursor.collapse_to(cursor.end());
    } else {
        cursor.collapse_to(next_boundary(text, cursor.caret));
    }
}

void move_home(TextCursor& cursor, bool extend) {
    if (extend)
        cursor.caret = 0;
    else
        cursor.collapse_to(0);
}

void move_end(std::string_view text, TextCursor& cursor, bool extend) {
    if (extend) {
        // The caret is overwritten next, so only the anchor needs snapping.
        cursor.anchor = snap(text, cursor.anchor);
        cursor.caret = text.size();
    } else {
        cursor.collapse_to(text.size());
    }
}

void select_all(std::string_view text, TextCursor& cursor) {
    cursor.anchor = 0;
    cursor.caret = text.size();
}

// The result points into `text` and is valid only as long as its storage; the caller's cursor is
// left unsnapped.
std::string_view selected(std::string_view text, const TextCursor& cursor) {
    const TextCursor c = snapped(text, cursor);
    return text.substr(c.start(), c.end() - c.start());
}

}  // namespace runtime::text_editing
