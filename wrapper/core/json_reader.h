#pragma once
// A strict JSON reader for untrusted bytes (host state streams): RFC 8259 grammar only, valid
// UTF-8, bounded nesting and size, no exceptions for bad input. Numbers keep their text so
// each caller converts them with the precision it needs.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wrapper::json {

struct Value {
    enum class Kind : std::uint8_t { null, boolean, number, string, array, object };

    // User-provided, so that asking whether a Value is default-constructible does not need
    // the member vectors of the still incomplete type (clang with libstdc++ rejects that).
    Value() {}

    Kind kind = Kind::null;
    bool boolean = false;
    // The decoded string, or the number's text exactly as written.
    std::string text;
    std::vector<Value> items;
    // Object members in document order; duplicates are kept for the caller to judge.
    std::vector<std::pair<std::string, Value>> members;

    bool is_object() const { return kind == Kind::object; }
    // The last member with that name, or null.
    const Value* find(std::string_view name) const;
    Value* find(std::string_view name) { return const_cast<Value*>(static_cast<const Value*>(this)->find(name)); }
    std::size_t count(std::string_view name) const;
};

struct ParseLimits {
    int max_depth = 64;
    std::size_t max_values = 1'000'000;
    // When not empty, only the values of these top-level members are stored; the others are
    // read and checked like any value but left null (their names stay, in document order).
    std::span<const std::string_view> keep_top_level = {};
};

// The parsed document, or nothing with `error` describing the first fault and its byte
// offset. White space may surround the value; anything else after it is an error.
std::optional<Value> parse(std::string_view text, std::string* error = nullptr, ParseLimits limits = {});

namespace detail {
class Parser;
}

// Reads a document one piece at a time, so that large inputs need not be held as a tree: the
// caller walks the objects it cares for member by member and reads or skips each value. Every
// piece is checked as strictly as parse() checks it; after a fault every call returns false
// and error() describes it. The limits on depth and on the number of values hold as in parse().
class Reader {
public:
    explicit Reader(std::string_view text, ParseLimits limits = {});
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The first character of the next value ('{', '[', '"', a digit, ...), '\0' at the end.
    char next();
    // At an object: steps inside it. False (a fault) anywhere else.
    bool enter_object();
    // Inside an object: the next member's name, leaving the reader at its value. False at the
    // object's end (stepping out of it) or on a fault.
    bool next_member(std::string& name);
    // The value at the reader, stored in `out` when given, else only checked.
    bool value(Value* out = nullptr);
    // After the document's value: only white space may follow.
    bool finish();

    // Offset of the reader in the text.
    std::size_t position() const;
    bool failed() const;
    // The first fault and its byte offset.
    std::string error() const;

private:
    std::unique_ptr<detail::Parser> parser_;
    int depth_ = 0;
    std::vector<bool> first_;  // per open object: no member read yet
};

// A JSON number as a 32-bit float (the nearest one; overflow gives an infinity), or nothing
// when the value is no number.
std::optional<float> to_f32(const Value& v);
// A text that holds one JSON number, white space around it allowed, as to_f32 reads it; nothing
// for any other text. A number of more than k_max_number_text characters is refused unread, so
// whatever the text holds, reading it costs no more than a scan of it.
inline constexpr std::size_t k_max_number_text = 64;
std::optional<float> number_text_to_f32(std::string_view text);
// A JSON integer without fraction or exponent that fits 32 bits, or nothing.
std::optional<std::int32_t> to_i32(const Value& v);

}  // namespace wrapper::json
