/*
 * Builds JSON text by appending to one string, with a single layout for each value. An object is
 * written as begin_object, then key followed by one value for each member, then end_object; key
 * adds the commas, using the depth and a bit per level that records whether a member was written.
 * Floats go through float_chars, which float_text shares, so both give identical text.
 */
#include "wrapper/core/json_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace wrapper::json {

namespace {

// The text of float_text written into `buf` (room for 32 characters); returns its length.
// No allocation: the record writes hundreds of these per save.
std::size_t float_chars(float value, char* buf) {
    constexpr auto put = [](char* out, std::string_view s) {
        std::memcpy(out, s.data(), s.size());
        return s.size();
    };
    // JSON has no spelling for infinities or NaN. The null reads back as a value from which to_f32
    // returns nothing.
    if (!std::isfinite(value)) return put(buf, "null");
    if (value == 0.0f) return put(buf, std::signbit(value) ? "-0.0" : "0.0");

    // Shortest digits via the scientific form "d.ddde±x", then laid out like Ryu's printer.
    char sci[32];
    const auto res = std::to_chars(sci, sci + sizeof(sci), value, std::chars_format::scientific);
    const char* p = sci;
    const char* const end = res.ptr;
    char* o = buf;
    if (*p == '-') {
        *o++ = '-';
        ++p;
    }
    const char* const e_pos = std::find(p, end, 'e');
    char digits[16];
    int length = 0;
    for (const char* q = p; q < e_pos && length < 16; ++q) {
        if (*q != '.') digits[length++] = *q;
    }
    const char* exp_first = e_pos + 1;
    // from_chars accepts a minus sign but not a plus, and the scientific form writes "e+02".
    if (exp_first < end && *exp_first == '+') ++exp_first;
    int exp10 = 0;
    std::from_chars(exp_first, end, exp10);
    // The value is 0.d1d2d3... x 10^kk.
    const int kk = exp10 + 1;
    // Whole numbers: 100 arrives as "1e+02", so digits "1" and kk = 3 give "1", two zeros and
    // ".0".
    if (kk >= length && kk <= 13) {
        o = std::copy(digits, digits + length, o);
        o = std::fill_n(o, kk - length, '0');
        // The point falls inside the digits: 12.5 has digits "125" and kk = 2.
        o += put(o, ".0");
    } else if (kk > 0 && kk <= 13) {
        o = std::copy(digits, digits + kk, o);
        *o++ = '.';
        o = std::copy(digits + kk, digits + length, o);
    } else if (kk > -6 && kk <= 0) {
        o += put(o, "0.");
        o = std::fill_n(o, -kk, '0');
        o = std::copy(digits, digits + length, o);
    } else {
        *o++ = digits[0];
        if (length > 1) {
            *o++ = '.';
            o = std::copy(digits + 1, digits + length, o);
        }
        *o++ = 'e';
        // kk - 1 restores the scientific exponent, without plus sign or padding: 1.5e-07 comes out
        // as "1.5e-7".
        o = std::to_chars(o, buf + 32, kk - 1).ptr;
    }
    return static_cast<std::size_t>(o - buf);
}

// The bytes a JSON string cannot hold as they are: control characters, quote, backslash.
constexpr auto k_needs_escape = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = true;
    t['"'] = true;
    t['\\'] = true;
    return t;
}();

}  // namespace

std::string float_text(float value) {
    char buf[32];
    return std::string(buf, float_chars(value, buf));
}

void Writer::before_value() { after_key_ = false; }

void Writer::begin_object() {
    before_value();
    out_.push_back('{');
    ++depth_;
    // An earlier object at this depth may have left its bit set, which would put a comma before
    // the first key here.
    if (depth_ < 64) has_member_ &= ~(std::uint64_t{1} << depth_);
}

void Writer::end_object() {
    out_.push_back('}');
    // The parent's bit is still set from the key that introduced this object, so its next key gets
    // a comma.
    if (depth_ > 0) --depth_;
}

void Writer::key(std::string_view name) {
    const std::uint64_t bit = depth_ < 64 ? (std::uint64_t{1} << depth_) : 0;
    if (has_member_ & bit) out_.push_back(',');
    has_member_ |= bit;
    // Names are escaped in the same way as string values.
    string(name);
    out_.push_back(':');
    after_key_ = true;
}

void Writer::string(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    before_value();
    out_.push_back('"');
    // Runs that need no escape are copied whole.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!k_needs_escape[c]) continue;
        out_.append(text.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '\b': out_ += "\\b"; break;
            case '\t': out_ += "\\t"; break;
            case '\n': out_ += "\\n"; break;
            case '\f': out_ += "\\f"; break;
            case '\r': out_ += "\\r"; break;
            default:
                out_ += "\\u00";
                out_.push_back(hex[c >> 4]);
                out_.push_back(hex[c & 15]);
        }
    }
    // Copies what follows the last escape, or the whole text when nothing needed one.
    out_.append(text.data() + run, text.size() - run);
    out_.push_back('"');
}

void Writer::number_f32(float value) {
    before_value();
    char buf[32];
    out_.append(buf, float_chars(value, buf));
}

void Writer::number_i32(std::int32_t value) {
    before_value();
    // The longest value, -2147483648, takes 11 characters. to_chars adds no terminator, so the end
    // comes from res.ptr.
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof(buf), value);
    out_.append(buf, res.ptr);
}

void Writer::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
}

void Writer::null() {
    before_value();
    out_ += "null";
}

}  // namespace wrapper::json
