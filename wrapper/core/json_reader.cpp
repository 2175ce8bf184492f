/*
 * Checks JSON text in a single forward pass and, on request, stores it as a tree of Value nodes.
 * One Parser holds the text, the position, the value count and the first fault; its private
 * functions call each other recursively, each leaving the position just past what it consumed.
 * parse() runs it over a whole document, while Reader drives the same functions in steps and adds
 * a stack of open objects. A null output pointer means check without storing. Numbers stay text
 * until to_f32 or to_i32 converts them, relying on the number grammar having been checked first.
 */
#include "wrapper/core/json_reader.h"
#include "karvel/src/util/utf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace wrapper::json {

// The scan does not stop at a match, so a later duplicate replaces an earlier one. The pointer
// leads into `members` and goes stale when that vector grows.
const Value* Value::find(std::string_view name) const {
    const Value* found = nullptr;
    for (const auto& [key, value] : members) {
        if (key == name) found = &value;
    }
    return found;
}

// A result above 1 reveals duplicates, which find() alone would hide.
std::size_t Value::count(std::string_view name) const {
    std::size_t n = 0;
    for (const auto& member : members) n += member.first == name ? 1 : 0;
    return n;
}

namespace {

// String bytes that stand for themselves: printable ASCII other than quote and backslash.
constexpr auto k_plain = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x80; ++c) t[c] = c != '"' && c != '\\';
    return t;
}();

}  // namespace

namespace detail {

// Invariant: pos_ never passes s_.size(). The unsigned subtractions s_.size() - pos_ and the
// substr calls at pos_ depend on it, so test the remaining length before advancing.
class Parser {
public:
    Parser(std::string_view text, ParseLimits limits) : s_(text), limits_(limits) {}

    // --- piecewise reading (Reader) ---
    char next() {
        skip_ws();
        return at_end() ? '\0' : s_[pos_];
    }
    // Does the opening half of parse_object, which a stepwise walk bypasses. It therefore applies
    // the depth and value limits itself, and an object entered here counts the same as one read by
    // parse_value.
    bool enter_object(int depth) {
        if (!error_.empty()) return false;
        if (next() != '{') return fail("expected an object");
        if (depth > limits_.max_depth) return fail("nesting too deep");
        if (++values_ > limits_.max_values) return fail("too many values");
        ++pos_;
        return true;
    }
    // 1: a member, its name read; 0: the object's end; -1: a fault.
    int next_member(std::string& name, bool first) {
        if (!error_.empty()) return -1;
        skip_ws();
        if (at_end()) return fault("unterminated object");
        if (peek() == '}') {
            ++pos_;
            return 0;
        }
        // The comma is consumed on the way to the next member, not after the previous value. For
        // {"a":1,} the second call steps over the comma, finds '}' where a quote must be, and
        // faults, so a trailing comma is refused.
        if (!first) {
            if (peek() != ',') return fault("expected ',' or '}'");
            ++pos_;
            skip_ws();
        }
        if (at_end() || peek() != '"') return fault("expected a member name");
        name.clear();
        if (!parse_string(&name)) return -1;
        skip_ws();
        if (at_end() || peek() != ':') return fault("expected ':'");
        ++pos_;
        // Leaves pos_ on the first byte of the member's value, so the caller can go straight to
        // value(), enter_object() or another look with next().
        skip_ws();
        return 1;
    }
    // `depth` is the number of objects already open around the value. A container read here is one
    // level deeper, so the nesting limit covers the walked and the parsed levels together.
    bool value(Value* out, int depth) {
        if (!error_.empty()) return false;
        skip_ws();
        return parse_value(out, depth);
    }
    bool finish() {
        if (!error_.empty()) return false;
        skip_ws();
        if (pos_ != s_.size()) return fail("unexpected data after the value");
        return true;
    }
    std::size_t position() const { return pos_; }
    // fail() for functions that return a three-way int instead of a bool.
    int fault(const char* why) {
        fail(why);
        return -1;
    }
    bool failed() const { return !error_.empty(); }
    std::string error() const { return error_ + " at byte " + std::to_string(pos_); }

    // Trailing data is looked for only after the value parsed, and any fault discards the partly
    // filled root, so callers get a whole document or nothing.
    std::optional<Value> run(std::string* error) {
        Value root;
        skip_ws();
        if (parse_value(&root, 0)) {
            skip_ws();
            if (pos_ != s_.size()) fail("unexpected data after the value");
        }
        if (!error_.empty()) {
            if (error) *error = error_ + " at byte " + std::to_string(pos_);
            return std::nullopt;
        }
        return root;
    }

private:
    // Keeps the first message when called again, and returns false so that callers can write
    // `return fail(...)`. The offset reported later is pos_, so nothing may advance it after a
    // fault.
    bool fail(const char* why) {
        if (error_.empty()) error_ = why;
        return false;
    }
    bool at_end() const { return pos_ >= s_.size(); }
    // Requires !at_end(). The unsigned result makes comparisons with 0x80 work and lets the byte
    // index k_plain whatever the signedness of char.
    unsigned char peek() const { return static_cast<unsigned char>(s_[pos_]); }

    void skip_ws() {
        while (!at_end()) {
            const char c = s_[pos_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
            ++pos_;
        }
    }

    bool literal(std::string_view word) {
        // substr shortens at the end of the text, so a cut-off "tru" compares unequal without a
        // length test. Extra letters, as in "truex", are left for the caller, which accepts only a
        // separator, a closing bracket or the end there.
        if (s_.substr(pos_, word.size()) != word) return fail("invalid literal");
        pos_ += word.size();
        return true;
    }

    // Every value is read and checked in full; with `out` null nothing of it is stored.
    bool parse_value(Value* out, int depth) {
        // Counted before anything is read, and for unstored values as well, so skipping parts of a
        // document does not get round max_values.
        if (++values_ > limits_.max_values) return fail("too many values");
        if (at_end()) return fail("unexpected end of data");
        Value& v = out ? *out : scratch_;
        switch (peek()) {
            // Only containers raise the depth. With run() starting at 0, the outermost object is
            // at depth 1, and max_depth = 2 admits [[1]] but not [[[1]]]. This check also bounds
            // the recursion.
            case '{': return parse_object(out, depth + 1);
            case '[': return parse_array(out, depth + 1);
            case '"': v.kind = Value::Kind::string; return parse_string(out ? &out->text : nullptr);
            case 't':
                v.kind = Value::Kind::boolean;
                v.boolean = true;
                return literal("true");
            case 'f':
                v.kind = Value::Kind::boolean;
                v.boolean = false;
                return literal("false");
            case 'n': v.kind = Value::Kind::null; return literal("null");
            default: v.kind = Value::Kind::number; return parse_number(out ? &out->text : nullptr);
        }
    }

    // Whether the value of a member with this name is stored.
    bool keeps(std::string_view name, int depth) const {
        // Depth 1 is the members of an outermost object parsed from depth 0. Once a Reader has
        // entered an object, the objects it parses start at depth 2, so the filter does not touch
        // them.
        if (depth != 1 || limits_.keep_top_level.empty()) return true;
        return std::find(limits_.keep_top_level.begin(), limits_.keep_top_level.end(), name) != limits_.keep_top_level.end();
    }

    bool parse_object(Value* out, int depth) {
        if (depth > limits_.max_depth) return fail("nesting too deep");
        if (out) out->kind = Value::Kind::object;
        ++pos_;
        skip_ws();
        if (!at_end() && peek() == '}') {
            ++pos_;
            return true;
        }
        for (;;) {
            skip_ws();
            if (at_end() || peek() != '"') return fail("expected a member name");
            std::string name;
            if (!parse_string(out ? &name : nullptr)) return false;
            skip_ws();
            if (at_end() || peek() != ':') return fail("expected ':'");
            ++pos_;
            skip_ws();
            Value* member = nullptr;
            if (out) {
                // Must come before the std::move below, which may empty `name`. A member that is
                // not kept still gets its entry, with a null Value, and its value is parsed
                // through a null pointer.
                const bool keep = keeps(name, depth);
                out->members.emplace_back(std::move(name), Value{});
                // This pointer into the vector holds during the recursive call, since out->members
                // does not grow again until that call has returned.
                if (keep) member = &out->members.back().second;
            }
            if (!parse_value(member, depth)) return false;
            skip_ws();
            if (at_end()) return fail("unterminated object");
            // After a comma the loop insists on another name, so a trailing comma fails at the
            // top.
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == '}') {
                ++pos_;
                return true;
            }
            return fail("expected ',' or '}'");
        }
    }

    bool parse_array(Value* out, int depth) {
        if (depth > limits_.max_depth) return fail("nesting too deep");
        if (out) out->kind = Value::Kind::array;
        ++pos_;
        skip_ws();
        if (!at_end() && peek() == ']') {
            ++pos_;
            return true;
        }
        for (;;) {
            skip_ws();
            Value* item = nullptr;
            // The element is added before it is parsed and filled in place. In [1,] the second
            // pass meets ']' as a value, which parse_number rejects.
            if (out) item = &out->items.emplace_back();
            if (!parse_value(item, depth)) return false;
            skip_ws();
            if (at_end()) return fail("unterminated array");
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == ']') {
                ++pos_;
                return true;
            }
            return fail("expected ',' or ']'");
        }
    }

    bool hex4(std::uint32_t& out) {
        // Testing for all four digits up front lets the loop index s_ without checking the end
        // each time.
        if (s_.size() - pos_ < 4) return fail("truncated \\u escape");
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s_[pos_++];
            out <<= 4;
            if (c >= '0' && c <= '9')
                out |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                out |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                out |= static_cast<std::uint32_t>(c - 'A' + 10);
            else
                return fail("invalid \\u escape");
        }
        return true;
    }

    // Steps over the UTF-8 sequences starting at pos_ while they last, validating each (no
    // overlongs, no surrogates, nothing above U+10FFFF).
    bool skip_utf8() {
        while (!at_end() && peek() >= 0x80) {
            // The fast path may stop at the end of the text or at ASCII, hence the second test
            // before a lead byte is read.
            skip_two_byte_words();
            if (at_end() || peek() < 0x80) break;
            const unsigned char c0 = peek();
            // Two-byte sequences (most accented letters) need no code point: every lead byte
            // from 0xC2 to 0xDF with one continuation byte is valid.
            if (c0 >= 0xC2 && c0 <= 0xDF && s_.size() - pos_ >= 2 &&
                (static_cast<unsigned char>(s_[pos_ + 1]) & 0xC0) == 0x80) {
                pos_ += 2;
                continue;
            }
            int len = 0;
            std::uint32_t min = 0;
            std::uint32_t cp = 0;
            // A two-byte lead gets here only when its continuation is missing or wrong; the checks
            // below then choose the message.
            if (c0 >= 0xC2 && c0 <= 0xDF) {
                len = 2;
                cp = c0 & 0x1F;
                min = 0x80;
            } else if (c0 >= 0xE0 && c0 <= 0xEF) {
                len = 3;
                cp = c0 & 0x0F;
                min = 0x800;
            } else if (c0 >= 0xF0 && c0 <= 0xF4) {
                len = 4;
                cp = c0 & 0x07;
                min = 0x10000;
            } else
                return fail("invalid UTF-8");
            if (s_.size() - pos_ < static_cast<std::size_t>(len)) return fail("truncated UTF-8");
            for (int i = 1; i < len; ++i) {
                const unsigned char c = static_cast<unsigned char>(s_[pos_ + i]);
                if ((c & 0xC0) != 0x80) return fail("invalid UTF-8");
                cp = (cp << 6) | (c & 0x3F);
            }
            // `min` catches overlong forms: E0 80 80 decodes to 0, below 0x800. The other tests
            // catch ED A0 80, which is the surrogate 0xD800, and F4 90 80 80, which is 0x110000.
            if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return fail("invalid UTF-8");
            pos_ += static_cast<std::size_t>(len);
        }
        return true;
    }

    // Skips valid two-byte sequences four at a time while a whole word of them follows (text
    // in most accented alphabets): leads 0xC2 to 0xDF at even bytes, continuations between.
    void skip_two_byte_words() {
        // The masks expect the lead in the low byte of each 16-bit lane, which holds only on
        // little-endian machines. Elsewhere this does nothing and skip_utf8 takes the sequences
        // one at a time.
        if constexpr (std::endian::native == std::endian::little) {
            constexpr std::uint64_t shape_mask = 0xC0E0C0E0C0E0C0E0u;
            constexpr std::uint64_t shape = 0x80C080C080C080C0u;      // 10xxxxxx 110xxxxx, four times
            constexpr std::uint64_t lead_bits = 0x001E001E001E001Eu;  // all clear: an overlong 0xC0/0xC1
            constexpr std::uint64_t lane_ones = 0x0001000100010001u;
            constexpr std::uint64_t lane_highs = 0x8000800080008000u;
            while (s_.size() - pos_ >= 8) {
                std::uint64_t w;
                std::memcpy(&w, s_.data() + pos_, 8);
                // For the bytes C3 A9 the lane is 0xA9C3; masked with 0xC0E0 it gives 0x80C0, as
                // required. A mismatch is no fault here: the caller examines the bytes singly.
                if ((w & shape_mask) != shape) return;
                const std::uint64_t leads = w & lead_bits;
                // Nonzero when some lane of `leads` is zero, because subtracting 1 from zero sets
                // the lane's high bit. Lead 0xC3 leaves 2 and passes; 0xC1 leaves 0 and stops the
                // skip.
                if ((leads - lane_ones) & ~leads & lane_highs) return;
                pos_ += 8;
            }
        }
    }

    // Skips plain characters eight at a time while a whole word of them follows (a state can
    // hold hundreds of megabytes of string).
    void skip_plain_words() {
        constexpr std::uint64_t ones = 0x0101010101010101u;
        constexpr std::uint64_t highs = 0x8080808080808080u;
        // Nonzero when some byte of w is below n: the subtraction borrows into that byte's high
        // bit, and ~w drops bytes whose high bit was already set. XOR with a repeated character
        // turns a match into 0, so n = 1 tests for equality.
        const auto has_byte_below = [](std::uint64_t w, std::uint64_t n) { return (w - ones * n) & ~w & highs; };
        while (s_.size() - pos_ >= 8) {
            std::uint64_t w;
            std::memcpy(&w, s_.data() + pos_, 8);
            // Not plain: a byte of 0x80 or above, below 0x20, a quote or a backslash.
            const std::uint64_t stop = (w & highs) | has_byte_below(w, 0x20) | has_byte_below(w ^ (ones * '"'), 1) |
                                       has_byte_below(w ^ (ones * '\\'), 1);
            if (stop) return;
            pos_ += 8;
        }
    }

    // Runs of characters that stand for themselves (plain ASCII and valid UTF-8) are checked
    // first and copied whole, so a long string costs one append, not one per character.
    bool parse_string(std::string* out) {
        ++pos_;  // opening quote
        // `run` marks the first byte not yet copied. Plain and UTF-8 bytes only extend the run; it
        // is flushed at an escape or the closing quote and restarted after the escape.
        std::size_t run = pos_;
        const auto take_run = [&] {
            if (out) out->append(s_.data() + run, pos_ - run);
        };
        for (;;) {
            // This stops in front of the word holding a special byte, or with fewer than 8 bytes
            // left; the bytewise loop then finds the exact place.
            skip_plain_words();
            while (!at_end() && k_plain[peek()]) ++pos_;
            if (at_end()) return fail("unterminated string");
            const unsigned char c = peek();
            if (c >= 0x80) {
                if (!skip_utf8()) return false;
                continue;
            }
            if (c == '"') {
                take_run();
                ++pos_;
                return true;
            }
            if (c < 0x20) return fail("control character in string");
            take_run();
            ++pos_;  // backslash
            if (at_end()) return fail("unterminated escape");
            const char e = s_[pos_++];
            run = pos_;
            if (const char simple = karvel::utf8::json_simple_escape(e)) {
                if (out) out->push_back(simple);
                continue;
            }
            if (e != 'u') return fail("invalid escape");
            std::uint32_t cp = 0;
            if (!hex4(cp)) return false;
            if (karvel::utf8::is_low_surrogate(cp)) return fail("lone low surrogate");
            if (karvel::utf8::is_high_surrogate(cp)) {
                if (s_.substr(pos_, 2) != "\\u") return fail("lone high surrogate");
                pos_ += 2;
                std::uint32_t lo = 0;
                if (!hex4(lo)) return false;
                if (!karvel::utf8::is_low_surrogate(lo)) return fail("invalid surrogate pair");
                cp = karvel::utf8::from_surrogates(cp, lo);
            }
            if (out) karvel::utf8::append(*out, static_cast<char32_t>(cp));
            // Moves the run past the hex digits, which would otherwise be copied as text.
            run = pos_;
        }
    }

    bool digits() {
        const std::size_t start = pos_;
        while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
        return pos_ > start;
    }

    bool parse_number(std::string* out) {
        const std::size_t start = pos_;
        if (!at_end() && peek() == '-') ++pos_;
        if (at_end()) return fail("invalid number");
        // A leading zero ends the integer part. In "01" the 1 is left unread, and the caller
        // refuses it as an unexpected character.
        if (peek() == '0') {
            ++pos_;
        } else if (peek() >= '1' && peek() <= '9') {
            digits();
        } else {
            return fail("invalid value");
        }
        if (!at_end() && peek() == '.') {
            ++pos_;
            if (!digits()) return fail("invalid number");
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            ++pos_;
            if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
            if (!digits()) return fail("invalid number");
        }
        if (out) out->assign(s_.substr(start, pos_ - start));
        return true;
    }

    std::string_view s_;
    ParseLimits limits_;
    std::size_t pos_ = 0;
    std::size_t values_ = 0;
    std::string error_;
    Value scratch_;  // takes the kind of values that are not stored
};

}  // namespace detail

namespace {

using detail::Parser;

// For a number text outside the float range: +infinity when its magnitude is large, 0 when
// it is tiny. The text already passed the JSON number grammar.
float out_of_range_magnitude(std::string_view t) {
    if (!t.empty() && t.front() == '-') t.remove_prefix(1);
    const std::size_t e = t.find_first_of("eE");
    const std::string_view mant = t.substr(0, e);
    // Only the sign of the decimal exponent matters. Floats overflow near 3.4e38 and underflow
    // near 1e-45, so texts that reach this function lie far to one side of 1.
    long long exp10 = 0;
    if (e != std::string_view::npos) {
        std::string_view ex = t.substr(e + 1);
        bool neg = false;
        if (!ex.empty() && (ex.front() == '+' || ex.front() == '-')) {
            neg = ex.front() == '-';
            ex.remove_prefix(1);
        }
        for (char c : ex) {
            exp10 = exp10 * 10 + (c - '0');
            // Stops an exponent with very many digits from overflowing the accumulator.
            if (exp10 > 1'000'000'000) break;
        }
        if (neg) exp10 = -exp10;
    }
    // Position of the first non-zero digit relative to the decimal point.
    const std::size_t dot = mant.find('.');
    const std::string_view int_part = mant.substr(0, dot);
    long long lead = 0;
    if (int_part != "0") {
        lead = static_cast<long long>(int_part.size());
    } else if (dot != std::string_view::npos) {
        for (char c : mant.substr(dot + 1)) {
            if (c != '0') break;
            --lead;
        }
    }
    // The magnitude is 0.d... x 10^(lead + exp10). "1e39" gives 1 + 39 = 40, an infinity;
    // "0.001e-50" gives -2 - 50 = -52, a zero.
    return lead + exp10 > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
}

}  // namespace

std::optional<Value> parse(std::string_view text, std::string* error, ParseLimits limits) {
    return Parser(text, limits).run(error);
}

// The parser holds views of the text and of the keep_top_level names, not copies, so both must
// outlive the Reader.
Reader::Reader(std::string_view text, ParseLimits limits) : parser_(std::make_unique<Parser>(text, limits)) {}
// Defined here because the header only declares Parser, and unique_ptr needs the complete type to
// delete it.
Reader::~Reader() = default;

// Parser::next() does not look at the fault state, so it is tested here; '\0' thus means the end
// or a fault.
char Reader::next() { return parser_->failed() ? '\0' : parser_->next(); }

// depth_ and first_ change only once the parser has accepted the brace, which keeps them in step
// with the objects actually open.
bool Reader::enter_object() {
    if (!parser_->enter_object(depth_ + 1)) return false;
    ++depth_;
    first_.push_back(true);
    return true;
}

bool Reader::next_member(std::string& name) {
    // With no object open this returns false without recording a fault. Callers tell the end of an
    // object from a fault through failed().
    if (first_.empty()) return false;
    const int r = parser_->next_member(name, first_.back());
    if (r == 1) {
        first_.back() = false;
        return true;
    }
    if (r == 0) {
        --depth_;
        first_.pop_back();
    }
    return false;
}

bool Reader::value(Value* out) { return parser_->value(out, depth_); }
bool Reader::finish() { return parser_->finish(); }
std::size_t Reader::position() const { return parser_->position(); }
bool Reader::failed() const { return parser_->failed(); }
std::string Reader::error() const { return parser_->error(); }

std::optional<float> to_f32(const Value& v) {
    if (v.kind != Value::Kind::number) return std::nullopt;
    const char* first = v.text.data();
    const char* last = first + v.text.size();
    float out = 0.0f;
    const auto res = std::from_chars(first, last, out);
    if (res.ec == std::errc::result_out_of_range) {
        // Beyond the float range: the decimal magnitude tells an overflow (an infinity) from an
        // underflow (a zero); both keep the text's sign.
        const bool negative = v.text.front() == '-';
        return negative ? -out_of_range_magnitude(v.text) : out_of_range_magnitude(v.text);
    }
    // from_chars may stop early and still report success, so the whole text must have been
    // consumed.
    if (res.ec != std::errc() || res.ptr != last) return std::nullopt;
    return out;
}

std::optional<float> number_text_to_f32(std::string_view text) {
    constexpr std::string_view k_blank = " \t\n\r";
    const std::size_t first = text.find_first_not_of(k_blank);
    if (first == std::string_view::npos) return std::nullopt;
    // For "  1.5\n" first is 2 and the last non-blank is at 4, so the length is 4 + 1 - 2 = 3.
    const std::string_view number = text.substr(first, text.find_last_not_of(k_blank) + 1 - first);
    // Only a number starts with these; no other value is read.
    const char lead = number.front();
    if (number.size() > k_max_number_text || (lead != '-' && (lead < '0' || lead > '9'))) return std::nullopt;
    // parse() enforces the full grammar and refuses leftovers, as in "1 2", before to_f32 converts
    // anything.
    const auto value = parse(number);
    return value ? to_f32(*value) : std::nullopt;
}

std::optional<std::int32_t> to_i32(const Value& v) {
    if (v.kind != Value::Kind::number) return std::nullopt;
    // Goes by spelling, not value: "1.0" and "1e3" are refused although they are whole numbers.
    // 2147483648 passes this test but fails the range check of from_chars.
    if (v.text.find_first_of(".eE") != std::string::npos) return std::nullopt;
    std::int32_t out = 0;
    const char* first = v.text.data();
    const char* last = first + v.text.size();
    const auto res = std::from_chars(first, last, out);
    if (res.ec != std::errc() || res.ptr != last) return std::nullopt;
    return out;
}

}  // namespace wrapper::json
