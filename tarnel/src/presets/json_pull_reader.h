#pragma once
// A small strict JSON pull reader over a byte span: the token layer under the bank reader.
// It reads standard JSON only (no comments, no trailing commas, no leading zeros, strings
// valid UTF-8), reports the first error with its line and column, and skips values it is not
// asked about without recursion, so a deeply nested unknown value cannot exhaust the stack.
// Failures are thrown as JsonReadError; the bank reader catches them at its top level.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarnel::presets {

// The first problem met: a description in the reader's own words plus where it is
// (1-based line, and 1-based column counted in bytes).
struct JsonErrorInfo {
    std::string message;
    std::size_t line = 0;
    std::size_t column = 0;

    // "<message> at line L column C".
    std::string describe() const;
};

class JsonReadError : public std::runtime_error {
public:
    explicit JsonReadError(JsonErrorInfo info);
    const JsonErrorInfo& info() const { return info_; }

private:
    JsonErrorInfo info_;
};

// One JSON number as written: the text and whether it has no fraction and no exponent.
struct JsonNumber {
    std::string_view text;
    bool is_integer = true;
};

class JsonPullReader {
public:
    JsonPullReader(std::string_view text, int max_depth);

    // Skips white space and returns the next byte without consuming it; -1 at the end.
    int peek();
    // Consumes the byte that peek() just returned.
    void bump() { ++pos_; }
    std::size_t position() const { return pos_; }
    bool at_end() { return peek() < 0; }

    // Consumes `c` after white space, or fails with "expected `c`" (EOF: eof_context).
    void expect(char c, std::string_view eof_context);

    // Reads a string value at the current position (after white space), decoding escapes.
    std::string read_string();
    // Reads an object key ("key must be a string" otherwise).
    std::string read_key();
    // Reads a number token (validated JSON number grammar).
    JsonNumber read_number();
    // Reads the literal null / true / false; fails unless it is exactly that word.
    void read_literal(std::string_view word);
    // Skips one whole value of any kind, iteratively; nested levels are not counted.
    void skip_value();

    // Describes the value that starts at the current position for an "invalid type" error
    // ("integer `5`", "string \"x\"", "map", ...); consumes nothing on failure paths that
    // follow because the caller throws right after.
    std::string describe_next_value();

    // Nesting of records and enumerations; fails with "recursion limit exceeded".
    void enter();
    void leave() { --depth_; }

    [[noreturn]] void fail_at(std::size_t offset, std::string message) const;
    [[noreturn]] void fail_here(std::string message) { fail_at(pos_, std::move(message)); }
    // Fails at the current position with either `message` or, at the end of the text,
    // "EOF while parsing <eof_context>".
    [[noreturn]] void fail_unexpected(std::string message, std::string_view eof_context);

private:
    void skip_ws();
    void scan_string(std::string* out);
    void skip_key();
    std::uint32_t read_hex4();

    std::string_view text_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    int max_depth_;
};

}  // namespace tarnel::presets
