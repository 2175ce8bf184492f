#pragma once
// A strict JSON reader for untrusted bytes (host state streams): RFC 8259 grammar only, valid
// UTF-8, bounded nesting and size, no exceptions for bad input. Numbers keep their text so
// each caller converts them with the precision it needs.
#include <cstddef>
#include <cstdint>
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
    Value* find(std::string_view name) {
        return const_cast<Value*>(static_cast<const Value*>(this)->find(name));
    }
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
std::optional<Value> parse(std::string_view text, std::string* error = nullptr,
                           ParseLimits limits = {});

// A JSON number as a 32-bit float (the nearest one; overflow gives an infinity), or nothing
// when the value is no number.
std::optional<float> to_f32(const Value& v);
// A JSON integer without fraction or exponent that fits 32 bits, or nothing.
std::optional<std::int32_t> to_i32(const Value& v);

}  // namespace wrapper::json
