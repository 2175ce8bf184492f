/*
 * Reads a preset bank from JSON text in one forward pass, and maps enum values back to their bank
 * names. Record types are described by field tables; read_record() walks the input against a table
 * and calls the field readers, which call it again for nested lines, envelopes and stages. The
 * helpers share one reader whose position moves as they read, so a token's offset is taken before
 * the token is consumed. A failure throws JsonReadError, which unwinds to read_presets_file() and
 * is returned in place of the file.
 */
#include "tarnel/src/presets/bank_reader.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

namespace tarnel::presets {

namespace {

// The position in each of these four arrays is cast straight to the enum, so the order must follow
// the enumerators: "line1_plus2_prime" at index 2 becomes LineSelect::line1_line2.
constexpr std::array<std::string_view, 4> kLineSelectNames = {"line1", "line2", "line1_plus2_prime", "line1_plus1_prime"};
constexpr std::array<std::string_view, 3> kLineModulationNames = {"none", "ring", "noise"};
constexpr std::array<std::string_view, 8> kWaveformNames = {"saw",       "square", "pulse", "double_sine",
                                                            "saw_pulse", "reso1",  "reso2", "reso3"};
constexpr std::array<std::string_view, 4> kVibratoWaveNames = {"triangle", "saw_down", "saw_up", "square"};

using Reader = JsonPullReader;

// Being noreturn lets callers end on this call without returning a value.
[[noreturn]] void fail_invalid_type(Reader& r, std::string_view expected) {
    r.peek();
    // Saved before the value is described, so the error points at the start of the offending value
    // even if describing it moves the reader on.
    const std::size_t start = r.position();
    const std::string found = r.describe_next_value();
    r.fail_at(start, "invalid type: " + found + ", expected " + std::string(expected));
}

// ---- scalars ---------------------------------------------------------------------------

bool starts_number(int c) { return c == '-' || (c >= '0' && c <= '9'); }

// An integer token (no fraction, no exponent) that fits [lo, hi].
std::int64_t read_integer(Reader& r, std::int64_t lo, std::int64_t hi, std::string_view type_name) {
    // Checked before reading, so a string or a list is reported as a wrong type and not as a
    // malformed number.
    if (!starts_number(r.peek())) fail_invalid_type(r, type_name);
    const std::size_t start = r.position();
    const JsonNumber n = r.read_number();
    if (!n.is_integer) {
        r.fail_at(start, "invalid type: floating point `" + std::string(n.text) + "`, expected " + std::string(type_name));
    }
    std::int64_t v = 0;
    const auto res = std::from_chars(n.text.data(), n.text.data() + n.text.size(), v);
    // The error code has to be tested as well as the limits. For 99999999999999999999 from_chars
    // reports out of range and leaves v at 0, which would pass the limits.
    if (res.ec != std::errc{} || v < lo || v > hi) {
        r.fail_at(start, "invalid value: integer `" + std::string(n.text) + "`, expected " + std::string(type_name));
    }
    return v;
}

// The cast loses nothing, because read_integer() has already checked the limits.
std::int32_t read_i32(Reader& r) {
    return static_cast<std::int32_t>(
        read_integer(r, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), "i32"));
}

// A value of 300 is refused here; a bare cast would have turned it into 44.
std::uint8_t read_u8(Reader& r) { return static_cast<std::uint8_t>(read_integer(r, 0, 255, "u8")); }

// Decimal exponent of the leading significant digit of a JSON number token (value ~ 10^e);
// only used to tell overflow from underflow when even a double cannot hold the value.
long long leading_decimal_exponent(std::string_view t) {
    // Two cases by hand: "-123.4e2" has 3 integer digits and exponent 2, giving 3 - 1 + 2 = 4;
    // "0.005" has 2 zeros after the point, giving -2 - 1 = -3.
    std::size_t i = (!t.empty() && t[0] == '-') ? 1 : 0;
    long long int_digits = 0;
    long long frac_zeros = 0;
    bool seen_nonzero = false;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        // Leading zeros do not count, but zeros after the first significant digit do: "100" has 3
        // digits.
        if (t[i] != '0' || seen_nonzero) {
            seen_nonzero = true;
            ++int_digits;
        }
        ++i;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            if (!seen_nonzero) {
                if (t[i] == '0') {
                    ++frac_zeros;
                } else {
                    seen_nonzero = true;
                }
            }
            ++i;
        }
    }
    long long exp = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool neg = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            // Stops growing once it reaches a billion, so a very long exponent cannot overflow;
            // the sign of the result is what matters, and the remaining digits are still skipped.
            if (exp < 1'000'000'000LL) exp = exp * 10 + (t[i] - '0');
            ++i;
        }
        if (neg) exp = -exp;
    }
    return (int_digits > 0 ? int_digits - 1 : -frac_zeros - 1) + exp;
}

// Any JSON number, rounded to the nearest 32-bit float. std::from_chars ignores the locale.
// Too small for a float: the nearest float (0 or a subnormal). Too large: an error rather
// than an infinity in the records.
float read_f32(Reader& r) {
    if (!starts_number(r.peek())) fail_invalid_type(r, "f32");
    const std::size_t start = r.position();
    const JsonNumber n = r.read_number();
    const char* b = n.text.data();
    const char* e = b + n.text.size();
    // Kept for the last line, where a value too small to hold becomes a zero of the same sign.
    const bool negative = n.text[0] == '-';
    float f = 0.0f;
    // Parsing straight to float comes first, since going through double would round twice and
    // could land on a neighbouring float.
    auto res = std::from_chars(b, e, f);
    if (res.ec == std::errc{} && res.ptr == e) return f;
    // from_chars gives the same error for too large and too small, so the wider type is used to
    // tell them apart.
    double d = 0.0;
    res = std::from_chars(b, e, d);
    bool overflow;
    if (res.ec == std::errc{} && res.ptr == e) {
        // A tiny value such as 1e-40 fits a double and is narrowed to the nearest float; 1e39 fits
        // a double too, but lies above the float maximum and goes on to the error.
        if (std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max())) {
            return static_cast<float>(d);
        }
        overflow = std::fabs(d) >= 1.0;
    } else {
        // Reached when the double parse fails as well: 1e400 has exponent 400 and is an overflow,
        // while 1e-400 has -400 and becomes zero.
        overflow = leading_decimal_exponent(n.text) >= 0;
    }
    if (overflow) r.fail_at(start, "number out of range");
    return negative ? -0.0f : 0.0f;
}

std::string read_text(Reader& r) {
    if (r.peek() != '"') fail_invalid_type(r, "a string");
    return r.read_string();
}

// ---- enumerations ----------------------------------------------------------------------

template <std::size_t N>
std::uint8_t lookup_variant(Reader& r, std::size_t at, const std::string& name,
                            const std::array<std::string_view, N>& names) {
    // The match is exact, case included, and the result is the position in the array.
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name) return static_cast<std::uint8_t>(i);
    }
    // Spells out the accepted names, so for the modulation the message ends in `none`, `ring`,
    // `noise`.
    std::string msg = "unknown variant `" + name + "`, expected one of ";
    for (std::size_t i = 0; i < N; ++i) {
        if (i) msg += ", ";
        msg += "`" + std::string(names[i]) + "`";
    }
    r.fail_at(at, std::move(msg));
}

// A bank name as a string, or an object whose one key is the bank name and whose value is null.
template <std::size_t N>
std::uint8_t read_enum(Reader& r, const std::array<std::string_view, N>& names) {
    const int c = r.peek();
    if (c == '"') {
        // Taken in its own statement because the order in which call arguments are evaluated is
        // unspecified; inside the call it could be the offset after the string.
        const std::size_t at = r.position();
        return lookup_variant(r, at, r.read_string(), names);
    }
    if (c != '{') fail_invalid_type(r, "variant identifier");
    // enter() and leave() are paired around nested input. The failing paths skip leave(), since
    // the exception ends the whole read.
    r.enter();
    r.bump();
    if (r.peek() == '}') r.fail_here("invalid type: map without a key, expected variant identifier");
    const std::size_t at = (r.peek(), r.position());
    const std::uint8_t v = lookup_variant(r, at, r.read_key(), names);
    r.expect(':', "an object");
    if (r.peek() == 'n') {
        r.read_literal("null");
    } else {
        fail_invalid_type(r, "unit variant");
    }
    // A second key is refused here: {"ring": null} passes, {"ring": null, "noise": null} does not.
    if (r.peek() != '}') r.fail_unexpected("expected `}`", "an object");
    r.bump();
    r.leave();
    return v;
}

// ---- records ---------------------------------------------------------------------------

template <class Rec>
struct Field {
    // Used by the object form for matching keys; the list form goes by the field's place in the
    // table.
    std::string_view name;
    // A plain function pointer, so the lambdas in the tables cannot capture and get what they need
    // as arguments.
    void (*read)(Reader&, Rec&);
    void (*set_default)(Rec&);  // nullptr: the field is required
};

// Accepts a record as an object with keys in free order, or as a list in table order. A stage can
// thus be {"level": 99, "rate": 95} or [95, 99]. Fields are written into rec as they are read, so
// rec is half filled if a later one fails.
template <class Rec, std::size_t N>
void read_record(Reader& r, Rec& rec, std::string_view struct_name, const std::array<Field<Rec>, N>& fields) {
    const int c = r.peek();
    if (c == '{') {
        r.enter();
        r.bump();
        // Remembers which fields were given, both to refuse repeats and to find the ones left out.
        std::array<bool, N> seen{};
        std::size_t close_at = 0;
        if (r.peek() == '}') {
            close_at = r.position();
            r.bump();
        } else {
            for (;;) {
                r.peek();
                const std::size_t key_at = r.position();
                const std::string key = r.read_key();
                std::size_t idx = N;
                for (std::size_t i = 0; i < N; ++i) {
                    if (fields[i].name == key) {
                        idx = i;
                        break;
                    }
                }
                // Repeats are refused for known fields only; an unknown key may come twice, as its
                // value is skipped each time.
                if (idx < N && seen[idx]) r.fail_at(key_at, "duplicate field `" + key + "`");
                r.expect(':', "an object");
                if (idx < N) {
                    seen[idx] = true;
                    fields[idx].read(r, rec);
                } else {
                    r.skip_value();
                }
                const int n = r.peek();
                if (n == ',') {
                    r.bump();
                    // Looked for here because the next turn of the loop would take the brace for a
                    // key.
                    if (r.peek() == '}') r.fail_here("trailing comma");
                    continue;
                }
                if (n == '}') {
                    close_at = r.position();
                    r.bump();
                    break;
                }
                r.fail_unexpected("expected `,` or `}`", "an object");
            }
        }
        r.leave();
        // Gaps are filled after the closing brace, when no more keys can come. A required field
        // that is missing is reported at that brace, the place where it could still have been
        // added.
        for (std::size_t i = 0; i < N; ++i) {
            if (seen[i]) continue;
            if (!fields[i].set_default) r.fail_at(close_at, "missing field `" + std::string(fields[i].name) + "`");
            fields[i].set_default(rec);
        }
        return;
    }
    if (c == '[') {
        const std::string expected =
            std::string(struct_name) + " with " + std::to_string(N) + (N == 1 ? " element" : " elements");
        r.enter();
        r.bump();
        bool ended = false;
        std::size_t count = 0;
        std::size_t close_at = 0;
        if (r.peek() == ']') {
            ended = true;
            close_at = r.position();
            r.bump();
        }
        // Counts through the fields, not the elements. Once the list has ended, the remaining
        // fields need defaults, so values can be dropped from the end alone. The tables below all
        // finish with a required field, so a short list fails for each of them.
        for (std::size_t i = 0; i < N; ++i) {
            if (ended) {
                if (!fields[i].set_default) {
                    r.fail_at(close_at, "invalid length " + std::to_string(count) + ", expected " + expected);
                }
                fields[i].set_default(rec);
                continue;
            }
            fields[i].read(r, rec);
            ++count;
            const int n = r.peek();
            if (n == ',') {
                r.bump();
                if (r.peek() == ']') r.fail_here("trailing comma");
            } else if (n == ']') {
                ended = true;
                close_at = r.position();
                r.bump();
            } else {
                r.fail_unexpected("expected `,` or `]`", "a list");
            }
        }
        // The fields are used up but a comma promised another element: [95, 99, 3] for a stage
        // stops here.
        if (!ended) {
            r.peek();
            r.fail_here("invalid length: too many elements, expected " + expected);
        }
        r.leave();
        return;
    }
    fail_invalid_type(r, struct_name);
}

void read_stages(Reader& r, std::array<QvStage, 8>& stages);

void read_stage(Reader& r, QvStage& s) {
    // The table is static, so it is built on the first call and shared by later ones.
    static const std::array<Field<QvStage>, 2> fields = {{
        {"rate", [](Reader& rd, QvStage& x) { x.rate = read_f32(rd); }, nullptr},
        {"level", [](Reader& rd, QvStage& x) { x.level = read_f32(rd); }, nullptr},
    }};
    read_record(r, s, "struct QvStage", fields);
}

void read_stages(Reader& r, std::array<QvStage, 8>& stages) {
    constexpr std::string_view expected = "an array of length 8";
    if (r.peek() != '[') fail_invalid_type(r, expected);
    r.enter();
    r.bump();
    std::size_t count = 0;
    if (r.peek() != ']') {
        for (;;) {
            // Tested before reading, so a ninth stage is reported and not written past the end of
            // the array.
            if (count == stages.size()) {
                r.peek();
                r.fail_here("invalid length: too many elements, expected " + std::string(expected));
            }
            read_stage(r, stages[count++]);
            const int n = r.peek();
            if (n == ',') {
                r.bump();
                if (r.peek() == ']') r.fail_here("trailing comma");
                continue;
            }
            if (n == ']') break;
            r.fail_unexpected("expected `,` or `]`", "a list");
        }
    }
    // An empty list arrives here too, with count 0. The closing bracket is not consumed yet, so
    // the error points at it.
    if (count != stages.size()) {
        r.fail_here("invalid length " + std::to_string(count) + ", expected " + std::string(expected));
    }
    r.bump();
    r.leave();
}

void read_envelope(Reader& r, QvEnvelope& env) {
    static const std::array<Field<QvEnvelope>, 3> fields = {{
        {"stages", [](Reader& rd, QvEnvelope& x) { read_stages(rd, x.stages); }, nullptr},
        {"sustain_step", [](Reader& rd, QvEnvelope& x) { x.sustain_step = read_u8(rd); }, nullptr},
        {"end_step", [](Reader& rd, QvEnvelope& x) { x.end_step = read_u8(rd); }, nullptr},
    }};
    read_record(r, env, "struct QvEnvelope", fields);
}

// The cast holds because kWaveformNames follows the order of Waveform.
Waveform read_waveform(Reader& r) { return static_cast<Waveform>(read_enum(r, kWaveformNames)); }

void read_line(Reader& r, LineValues& line) {
    using L = LineValues;
    // The list form depends on this order, so a field added in the middle shifts the later
    // elements of such banks. The three velocity amounts become 0 when an object leaves them out.
    static const std::array<Field<L>, 10> fields = {{
        {"wave", [](Reader& rd, L& x) { x.wave = read_waveform(rd); }, nullptr},
        {"wave_b",
         [](Reader& rd, L& x) {
             // A waveform starts with a quote or a brace, so an n can only be the start of null.
             // The reset makes null mean no second waveform, whatever the record held before.
             if (rd.peek() == 'n') {
                 rd.read_literal("null");
                 x.wave_b.reset();
             } else {
                 x.wave_b = read_waveform(rd);
             }
         },
         nullptr},
        {"dca_key_follow", [](Reader& rd, L& x) { x.dca_key_follow = read_i32(rd); }, nullptr},
        {"dcw_key_follow", [](Reader& rd, L& x) { x.dcw_key_follow = read_i32(rd); }, nullptr},
        {"vel_amp", [](Reader& rd, L& x) { x.vel_amp = read_i32(rd); }, [](L& x) { x.vel_amp = 0; }},
        {"vel_wave", [](Reader& rd, L& x) { x.vel_wave = read_i32(rd); }, [](L& x) { x.vel_wave = 0; }},
        {"vel_pitch", [](Reader& rd, L& x) { x.vel_pitch = read_i32(rd); }, [](L& x) { x.vel_pitch = 0; }},
        {"dco_env", [](Reader& rd, L& x) { read_envelope(rd, x.dco_env); }, nullptr},
        {"dcw_env", [](Reader& rd, L& x) { read_envelope(rd, x.dcw_env); }, nullptr},
        {"dca_env", [](Reader& rd, L& x) { read_envelope(rd, x.dca_env); }, nullptr},
    }};
    // wave_b may be missing only in the object form: there it defaults to none.
    if (r.peek() == '{') {
        // A copy of the table with one entry changed, built once.
        static const std::array<Field<L>, 10> object_fields = [] {
            auto f = fields;
            // Index 1 is wave_b by position; adding a field ahead of it means changing this
            // number.
            f[1].set_default = [](L& x) { x.wave_b.reset(); };
            return f;
        }();
        read_record(r, line, "struct LineValues", object_fields);
        return;
    }
    read_record(r, line, "struct LineValues", fields);
}

// The detune block is optional as a whole, but once present it needs its three numbers.
void read_detune(Reader& r, DetuneValues& d) {
    using D = DetuneValues;
    static const std::array<Field<D>, 3> fields = {{
        {"oct", [](Reader& rd, D& x) { x.oct = read_i32(rd); }, nullptr},
        {"note", [](Reader& rd, D& x) { x.note = read_i32(rd); }, nullptr},
        {"fine", [](Reader& rd, D& x) { x.fine = read_i32(rd); }, nullptr},
    }};
    read_record(r, d, "struct DetuneValues", fields);
}

void read_values(Reader& r, PresetValues& v) {
    using V = PresetValues;
    // Octave and detune may be left out of an object and then count as zero octave and a default
    // DetuneValues. Integers are checked for type and 32-bit size here, not against the parameter
    // ranges such as -3..3 for the octave.
    static const std::array<Field<V>, 11> fields = {{
        {"line_select", [](Reader& rd, V& x) { x.line_select = static_cast<LineSelect>(read_enum(rd, kLineSelectNames)); },
         nullptr},
        {"modulation",
         [](Reader& rd, V& x) { x.modulation = static_cast<LineModulation>(read_enum(rd, kLineModulationNames)); }, nullptr},
        {"octave", [](Reader& rd, V& x) { x.octave = read_i32(rd); }, [](V& x) { x.octave = 0; }},
        {"detune", [](Reader& rd, V& x) { read_detune(rd, x.detune); }, [](V& x) { x.detune = DetuneValues{}; }},
        {"line1", [](Reader& rd, V& x) { read_line(rd, x.line1); }, nullptr},
        {"line2", [](Reader& rd, V& x) { read_line(rd, x.line2); }, nullptr},
        {"vibrato_wave",
         [](Reader& rd, V& x) { x.vibrato_wave = static_cast<VibratoWave>(read_enum(rd, kVibratoWaveNames)); }, nullptr},
        {"vibrato_rate", [](Reader& rd, V& x) { x.vibrato_rate = read_i32(rd); }, nullptr},
        {"vibrato_depth", [](Reader& rd, V& x) { x.vibrato_depth = read_i32(rd); }, nullptr},
        {"vibrato_delay", [](Reader& rd, V& x) { x.vibrato_delay = read_i32(rd); }, nullptr},
        {"gain_db", [](Reader& rd, V& x) { x.gain_db = read_f32(rd); }, nullptr},
    }};
    read_record(r, v, "struct PresetValues", fields);
}

// Id, name and values are all required; an empty string is accepted for the first two.
void read_preset(Reader& r, Preset& p) {
    static const std::array<Field<Preset>, 3> fields = {{
        {"id", [](Reader& rd, Preset& x) { x.id = read_text(rd); }, nullptr},
        {"name", [](Reader& rd, Preset& x) { x.name = read_text(rd); }, nullptr},
        {"values", [](Reader& rd, Preset& x) { read_values(rd, x.values); }, nullptr},
    }};
    read_record(r, p, "struct Preset", fields);
}

void read_preset_list(Reader& r, std::vector<Preset>& list) {
    if (r.peek() != '[') fail_invalid_type(r, "a sequence");
    r.enter();
    r.bump();
    // Earlier contents are dropped, so the list holds what this input gives. An empty JSON list is
    // valid and leaves no presets.
    list.clear();
    if (r.peek() != ']') {
        for (;;) {
            // The preset is read in place at the end of the vector; the reference stays good
            // because the vector does not grow again until this preset is complete.
            read_preset(r, list.emplace_back());
            const int n = r.peek();
            if (n == ',') {
                r.bump();
                if (r.peek() == ']') r.fail_here("trailing comma");
                continue;
            }
            if (n == ']') break;
            r.fail_unexpected("expected `,` or `]`", "a list");
        }
    }
    r.bump();
    r.leave();
}

// With a single field, the list form applies here as well: [[...]] reads like {"presets": [...]}.
void read_file(Reader& r, PresetsFile& f) {
    static const std::array<Field<PresetsFile>, 1> fields = {{
        {"presets", [](Reader& rd, PresetsFile& x) { read_preset_list(rd, x.presets); }, nullptr},
    }};
    read_record(r, f, "struct PresetsFile", fields);
}

}  // namespace

// Gives back either a complete file or the error details; a partly read file is dropped when the
// exception leaves the block. Exceptions of other types, such as running out of memory, pass on to
// the caller.
BankReadResult read_presets_file(std::string_view text, int max_depth) {
    JsonPullReader reader(text, max_depth);
    try {
        PresetsFile file;
        read_file(reader, file);
        // The record ends at its closing bracket, so anything but the end of the text after it is
        // an error.
        if (!reader.at_end()) reader.fail_here("trailing characters");
        return file;
    } catch (const JsonReadError& e) {
        return e.info();
    }
}

// Views the same bytes as text without copying them, then takes the path above.
BankReadResult read_presets_file(std::span<const unsigned char> bytes, int max_depth) {
    return read_presets_file(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), max_depth);
}

// These four lookups return the spelling the reader accepts, so a written name reads back as the
// same value. The modulo keeps the index inside the array: a value of 6 would give entry 6 % 4 =
// 2. The views point at string literals and stay valid for the whole run.
std::string_view line_select_bank_name(LineSelect v) {
    return kLineSelectNames[static_cast<std::size_t>(v) % kLineSelectNames.size()];
}
std::string_view line_modulation_bank_name(LineModulation v) {
    return kLineModulationNames[static_cast<std::size_t>(v) % kLineModulationNames.size()];
}
std::string_view waveform_bank_name(Waveform v) {
    return kWaveformNames[static_cast<std::size_t>(v) % kWaveformNames.size()];
}
std::string_view vibrato_wave_bank_name(VibratoWave v) {
    return kVibratoWaveNames[static_cast<std::size_t>(v) % kVibratoWaveNames.size()];
}

}  // namespace tarnel::presets
