/*
 * Pulls JSON values one at a time from a text, moving a single position forward as the caller asks
 * for keys, strings, numbers or literals. Token readers skip leading whitespace through peek(),
 * then work on raw bytes. A problem is thrown as a JsonReadError carrying a line and column, so
 * callers need no status checks between reads. Unwanted values can be skipped with the same syntax
 * checks but without storing their strings.
 */
#include "tarnel/src/presets/json_pull_reader.h"

#include <utility>
#include "karvel/src/util/utf8.h"

namespace tarnel::presets {

namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string JsonErrorInfo::describe() const {
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// The base class is initialized before info_, so describe() reads the message before it is moved
// away.
JsonReadError::JsonReadError(JsonErrorInfo info) : std::runtime_error(info.describe()), info_(std::move(info)) {}

JsonPullReader::JsonPullReader(std::string_view text, int max_depth) : text_(text), max_depth_(max_depth) {}

void JsonPullReader::skip_ws() {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
        ++pos_;
    }
}

// Moves the position past whitespace but leaves the byte itself unread. Bytes come back as 0..255,
// so -1 can only mean the end of the text.
int JsonPullReader::peek() {
    skip_ws();
    return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1;
}

void JsonPullReader::fail_at(std::size_t offset, std::string message) const {
    JsonErrorInfo info;
    info.message = std::move(message);
    info.line = 1;
    std::size_t line_start = 0;
    const std::size_t limit = offset < text_.size() ? offset : text_.size();
    for (std::size_t i = 0; i < limit; ++i) {
        if (text_[i] == '\n') {
            ++info.line;
            line_start = i + 1;
        }
    }
    info.column = offset - line_start + 1;
    throw JsonReadError(std::move(info));
}

// The end of the text takes precedence over the caller's message. The peek also moves past
// whitespace, so the error points at the offending byte.
void JsonPullReader::fail_unexpected(std::string message, std::string_view eof_context) {
    if (peek() < 0) fail_here("EOF while parsing " + std::string(eof_context));
    fail_here(std::move(message));
}

void JsonPullReader::expect(char c, std::string_view eof_context) {
    if (peek() != static_cast<unsigned char>(c)) {
        fail_unexpected(std::string("expected `") + c + "`", eof_context);
    }
    bump();
}

void JsonPullReader::enter() {
    // Counts first and then compares, so a limit of 128 admits 128 levels and the 129th fails.
    // skip_value() does not come through here, which is why skipped nesting is not counted.
    if (++depth_ > max_depth_) fail_here("recursion limit exceeded");
}

std::uint32_t JsonPullReader::read_hex4() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos_ >= text_.size()) fail_here("EOF while parsing a string");
        const int h = hex_value(static_cast<unsigned char>(text_[pos_]));
        if (h < 0) fail_here("invalid escape");
        v = (v << 4) | static_cast<std::uint32_t>(h);
        ++pos_;
    }
    return v;
}

// Reads a string starting at its opening quote; decodes into `out` when given.
void JsonPullReader::scan_string(std::string* out) {
    if (peek() != '"') fail_unexpected("expected a string", "a string");
    ++pos_;
    for (;;) {
        if (pos_ >= text_.size()) fail_here("EOF while parsing a string");
        const unsigned char c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"') {
            ++pos_;
            return;
        }
        if (c < 0x20) fail_here("control character (\\u0000-\\u001F) found while parsing a string");
        if (c == '\\') {
            // Kept so that surrogate errors point at the backslash of the first escape, not at the
            // place where the pair broke off.
            const std::size_t escape_start = pos_;
            ++pos_;
            if (pos_ >= text_.size()) fail_here("EOF while parsing a string");
            const char e = text_[pos_++];
            if (const char simple = karvel::utf8::json_simple_escape(e)) {
                if (out) out->push_back(simple);
                continue;
            }
            if (e != 'u') fail_at(pos_ - 1, "invalid escape");
            std::uint32_t cp = read_hex4();
            // A low surrogate is valid only as the second half of a pair, which is consumed below;
            // one met here has no partner.
            if (karvel::utf8::is_low_surrogate(cp)) {
                fail_at(escape_start, "lone trailing surrogate in hex escape");
            }
            if (karvel::utf8::is_high_surrogate(cp)) {
                if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
                    fail_at(escape_start, "lone leading surrogate in hex escape");
                }
                pos_ += 2;
                const std::uint32_t low = read_hex4();
                if (!karvel::utf8::is_low_surrogate(low)) {
                    fail_at(escape_start, "lone leading surrogate in hex escape");
                }
                // The pair D83D DE00 becomes the single code point U+1F600.
                cp = karvel::utf8::from_surrogates(cp, low);
            }
            if (out) karvel::utf8::append(*out, static_cast<char32_t>(cp));
            continue;
        }
        if (c < 0x80) {
            if (out) out->push_back(static_cast<char>(c));
            ++pos_;
            continue;
        }
        // Multi-byte UTF-8: shortest form only, no surrogates, at most U+10FFFF.
        int extra = 0;
        std::uint32_t cp = 0;
        // C0 and C1 could only begin overlong forms, F5 and above would exceed U+10FFFF, and
        // 80..BF are continuation bytes, so none of them may start a character.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            fail_here("invalid UTF-8 in string");
        }
        // The last continuation byte sits at pos_ + extra, which must be a valid index before the
        // loop reads it.
        if (pos_ + static_cast<std::size_t>(extra) >= text_.size()) {
            fail_here("invalid UTF-8 in string");
        }
        for (int i = 1; i <= extra; ++i) {
            const unsigned char cc = static_cast<unsigned char>(text_[pos_ + static_cast<std::size_t>(i)]);
            if ((cc & 0xC0) != 0x80) fail_here("invalid UTF-8 in string");
            // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The lead byte alone cannot exclude these cases: E0 80 80 would decode to 0, and F4 90 80
        // 80 to 0x110000.
        const bool overlong = (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
        if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            fail_here("invalid UTF-8 in string");
        }
        if (out) out->append(text_.substr(pos_, static_cast<std::size_t>(extra) + 1));
        pos_ += static_cast<std::size_t>(extra) + 1;
    }
}

std::string JsonPullReader::read_key() {
    // Tested before read_string() so that the error speaks of a key in an object instead of a
    // general string.
    if (peek() != '"') fail_unexpected("key must be a string", "an object");
    return read_string();
}

void JsonPullReader::skip_key() {
    if (peek() != '"') fail_unexpected("key must be a string", "an object");
    scan_string(nullptr);
}

std::string JsonPullReader::read_string() {
    std::string s;
    scan_string(&s);
    return s;
}

// Checks the JSON grammar and returns the matching slice of text without converting it, so size
// and precision are left to the caller. A fraction or an exponent clears is_integer, even for
// `1.0` or `1e2`.
JsonNumber JsonPullReader::read_number() {
    const int first = peek();
    if (first != '-' && !is_digit(first)) fail_unexpected("expected a number", "a value");
    const std::size_t start = pos_;
    JsonNumber n;
    // Unlike peek(), this does not skip whitespace, so a space ends the number.
    auto cur = [&]() -> int { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; };
    if (cur() == '-') ++pos_;
    if (cur() == '0') {
        ++pos_;
        // A leading zero must stand alone: `01` fails at the 1, while `0` and `0.5` pass.
        if (is_digit(cur())) fail_here("invalid number");
    } else if (is_digit(cur())) {
        while (is_digit(cur())) ++pos_;
    } else {
        fail_here("invalid number");
    }
    if (cur() == '.') {
        n.is_integer = false;
        ++pos_;
        if (!is_digit(cur())) fail_here("invalid number");
        while (is_digit(cur())) ++pos_;
    }
    if (cur() == 'e' || cur() == 'E') {
        n.is_integer = false;
        ++pos_;
        if (cur() == '+' || cur() == '-') ++pos_;
        if (!is_digit(cur())) fail_here("invalid number");
        while (is_digit(cur())) ++pos_;
    }
    n.text = text_.substr(start, pos_ - start);
    return n;
}

void JsonPullReader::read_literal(std::string_view word) {
    // Called for its side effect of skipping whitespace, so that start falls on the word.
    peek();
    const std::size_t start = pos_;
    if (text_.substr(start, word.size()) != word) {
        // Point at the first byte that differs (or the end).
        std::size_t i = 0;
        while (start + i < text_.size() && i < word.size() && text_[start + i] == word[i]) ++i;
        pos_ = start + i;
        if (pos_ >= text_.size()) fail_here("EOF while parsing a value");
        fail_here("expected ident");
    }
    pos_ += word.size();
}

// Words the next value for an error message. Strings, numbers and literals are consumed, and a
// malformed one throws its own error; for a map or sequence the opening bracket is left unread.
std::string JsonPullReader::describe_next_value() {
    switch (peek()) {
        case '"': return "string \"" + read_string() + "\"";
        case '{': return "map";
        case '[': return "sequence";
        case 't': read_literal("true"); return "boolean `true`";
        case 'f': read_literal("false"); return "boolean `false`";
        case 'n': read_literal("null"); return "null";
        case -1: fail_here("EOF while parsing a value");
        default: break;
    }
    const int c = peek();
    if (c == '-' || is_digit(c)) {
        const JsonNumber n = read_number();
        return (n.is_integer ? "integer `" : "floating point `") + std::string(n.text) + "`";
    }
    fail_here("expected value");
}

// Skips one complete value with a loop and a string of pending closers instead of recursion, so
// deep nesting does not consume call stack. For `{"a":[1]}` it pushes `}`, skips the key, pushes
// `]`, reads 1, then pops both and returns with nothing open.
void JsonPullReader::skip_value() {
    // Closing brackets of the containers we are inside, innermost last.
    std::string open;
    for (;;) {
        // One value starts here.
        const int c = peek();
        // Becomes false when a non-empty container was opened; the outer loop must then read its
        // first value before any closer or comma is looked for.
        bool scalar_done = true;
        switch (c) {
            case '{':
                bump();
                if (peek() == '}') {
                    bump();
                } else {
                    open.push_back('}');
                    skip_key();
                    expect(':', "an object");
                    scalar_done = false;
                }
                break;
            case '[':
                bump();
                if (peek() == ']') {
                    bump();
                } else {
                    open.push_back(']');
                    scalar_done = false;
                }
                break;
            case '"': scan_string(nullptr); break;
            case 't': read_literal("true"); break;
            case 'f': read_literal("false"); break;
            case 'n': read_literal("null"); break;
            case -1: fail_here("EOF while parsing a value");
            default:
                if (c == '-' || is_digit(c)) {
                    read_number();
                } else {
                    fail_here("expected value");
                }
        }
        if (!scalar_done) continue;
        // The value is complete: close containers until one continues with a comma.
        for (;;) {
            if (open.empty()) return;
            const char closer = open.back();
            const int n = peek();
            if (n == static_cast<unsigned char>(closer)) {
                bump();
                open.pop_back();
                // A closed container is itself a finished value of its parent, so the same check
                // runs again one level up.
                continue;
            }
            if (n == ',') {
                bump();
                // Looked at before going on, so that `[1,]` is reported as a trailing comma and
                // not as a missing value.
                const int after = peek();
                if (after == '}' || after == ']') fail_here("trailing comma");
                if (closer == '}') {
                    skip_key();
                    expect(':', "an object");
                }
                // Leaves the inner loop only; the outer one reads the value after the comma, and
                // in an object its key and colon are already consumed.
                break;
            }
            if (closer == '}') fail_unexpected("expected `,` or `}`", "an object");
            fail_unexpected("expected `,` or `]`", "a list");
        }
    }
}

}  // namespace tarnel::presets
