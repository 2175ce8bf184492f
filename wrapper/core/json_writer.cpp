#include "wrapper/core/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace wrapper::json {

std::string float_text(float value) {
    if (!std::isfinite(value)) return "null";
    if (value == 0.0f) return std::signbit(value) ? "-0.0" : "0.0";

    // Shortest digits via the scientific form "d.ddde±x", then laid out like Ryu's printer.
    char sci[32];
    const auto res = std::to_chars(sci, sci + sizeof(sci), value, std::chars_format::scientific);
    std::string_view s(sci, static_cast<std::size_t>(res.ptr - sci));
    std::string out;
    if (s.front() == '-') {
        out.push_back('-');
        s.remove_prefix(1);
    }
    const std::size_t e_pos = s.find('e');
    std::string digits;
    for (char c : s.substr(0, e_pos)) {
        if (c != '.') digits.push_back(c);
    }
    const int exp10 = std::atoi(std::string(s.substr(e_pos + 1)).c_str());
    const int length = static_cast<int>(digits.size());
    // The value is 0.d1d2d3... x 10^kk.
    const int kk = exp10 + 1;
    if (kk >= length && kk <= 13) {
        out += digits;
        out.append(static_cast<std::size_t>(kk - length), '0');
        out += ".0";
    } else if (kk > 0 && kk <= 13) {
        out += digits.substr(0, static_cast<std::size_t>(kk));
        out.push_back('.');
        out += digits.substr(static_cast<std::size_t>(kk));
    } else if (kk > -6 && kk <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += digits;
    } else {
        out.push_back(digits[0]);
        if (length > 1) {
            out.push_back('.');
            out += digits.substr(1);
        }
        out.push_back('e');
        out += std::to_string(kk - 1);
    }
    return out;
}

void Writer::before_value() { after_key_ = false; }

void Writer::begin_object() {
    before_value();
    out_.push_back('{');
    ++depth_;
    if (depth_ < 64) has_member_ &= ~(std::uint64_t{1} << depth_);
}

void Writer::end_object() {
    out_.push_back('}');
    if (depth_ > 0) --depth_;
}

void Writer::key(std::string_view name) {
    const std::uint64_t bit = depth_ < 64 ? (std::uint64_t{1} << depth_) : 0;
    if (has_member_ & bit) out_.push_back(',');
    has_member_ |= bit;
    string(name);
    out_.push_back(':');
    after_key_ = true;
}

void Writer::string(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    before_value();
    out_.push_back('"');
    for (unsigned char c : text) {
        switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '\b': out_ += "\\b"; break;
            case '\t': out_ += "\\t"; break;
            case '\n': out_ += "\\n"; break;
            case '\f': out_ += "\\f"; break;
            case '\r': out_ += "\\r"; break;
            default:
                if (c < 0x20) {
                    out_ += "\\u00";
                    out_.push_back(hex[c >> 4]);
                    out_.push_back(hex[c & 15]);
                } else {
                    out_.push_back(static_cast<char>(c));
                }
        }
    }
    out_.push_back('"');
}

void Writer::number_f32(float value) {
    before_value();
    out_ += float_text(value);
}

void Writer::number_i32(std::int32_t value) {
    before_value();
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
