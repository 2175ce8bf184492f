/*
 * Pins down the conversions between numbers and the text a user reads or types. The formatters are
 * built with a number of decimals and return a callable, while the parsers return an optional that
 * is empty when the text is refused. The parsers for units and notes are checked through tables
 * that pair each text with its expected result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "karvel/src/params/model/text_format.h"
#include "karvel/src/params/model/text_functions.h"

namespace karvel::params {
namespace {

TEST(TextFunctions, FixedDecimalsNeverShowsNegativeZero) {
    const auto two = fixed_decimals_text(2);
    EXPECT_EQ(two(-0.001f), "0.00");
    EXPECT_EQ(two(0.005f), "0.00");  // the f32 is 0.0049999999
    EXPECT_EQ(two(-0.0f), "0.00");
    EXPECT_EQ(two(0.3f), "0.30");
    EXPECT_EQ(two(-0.25f), "-0.25");
    EXPECT_EQ(fixed_decimals_text(3)(0.0105f), "0.010");
    EXPECT_EQ(fixed_decimals_text(0)(-0.4f), "0");
    // 39 integer digits, the point and two decimals make 42 characters.
    EXPECT_EQ(two(3.4e38f).size(), 42u);  // no overflow of the buffer
}

TEST(TextFunctions, ShortestRoundTripNeverUsesExponents) {
    EXPECT_EQ(format_shortest(0.1f), "0.1");
    EXPECT_EQ(format_shortest(1e-7f), "0.0000001");
    EXPECT_EQ(format_shortest(2e10f), "20000000000");
}

TEST(TextFunctions, GainDecibels) {
    const auto one = gain_db_text(1);
    EXPECT_EQ(one(1.0f), "0.0");
    // 0.000001 is -120 dB and shows as -inf, while -60 dB below still shows as a number.
    EXPECT_EQ(one(0.000001f), "-inf");
    EXPECT_EQ(one(0.001f), "-60.0");
    EXPECT_EQ(one(3.9810717f), "12.0");

    struct Case {
        const char* text;
        std::optional<float> gain;
    };
    // "-120" is low enough to become a gain of exactly 0. "1000" would be a gain of 1e50, beyond a
    // float, so it is refused like plain "inf".
    const Case cases[] = {
        {"-inf", 0.0f},        {"-INF", 0.0f},     {"0 dB", 1.0f},        {"6dBFS", 1.9952623f}, {"-6", 0.5011872f},
        {"-6 dB", 0.5011872f}, {"-120", 0.0f},     {"nan", std::nullopt}, {"inf", std::nullopt}, {"1000", std::nullopt},
        {"abc", std::nullopt}, {"", std::nullopt}, {"-in", 0.0f},         {"+6", 1.9952623f},
    };
    for (const Case& c : cases) {
        const auto g = db_text_to_gain(c.text);
        ASSERT_EQ(g.has_value(), c.gain.has_value()) << c.text;
        if (g) {
            EXPECT_FLOAT_EQ(*g, *c.gain) << c.text;
        }
    }
}

TEST(TextFunctions, HzKhz) {
    const auto t = hz_khz_text(0);
    EXPECT_EQ(t(999.4f), "999 Hz");
    // Rounded to no decimals this would read 1000 Hz, so it moves to kHz, which keeps one decimal
    // even when zero are asked for.
    EXPECT_EQ(t(999.6f), "1.0 kHz");
    EXPECT_EQ(t(20000.0f), "20.0 kHz");
    EXPECT_EQ(t(440.0f), "440 Hz");
    EXPECT_EQ(t(1200.0f), "1.2 kHz");
    EXPECT_EQ(hz_khz_text(2)(1234.5f), "1.23 kHz");
}

TEST(TextFunctions, FrequencyText) {
    struct Case {
        const char* text;
        std::optional<float> hz;
    };
    // Cents shift the note by 2 ^ (cents / 1200), so +100 is one semitone and -1200 one octave
    // down. "1.5k" stays 1.5, as the factor of 1000 needs the full "kHz", in either case.
    const Case cases[] = {
        {"A4", 440.0f},
        {"a#3", 233.08188f},
        {"A4, +100 cents", 466.16376f},
        {"A4,-1200", 220.0f},
        {"1.5k", 1.5f},
        {"1.5 kHz", 1500.0f},
        {"1.5KHZ", 1500.0f},
        {"  440 Hz ", 440.0f},
        {"C-1", 8.175799f},
        {"A 4", 440.0f},
        {"abc", std::nullopt},
        {"nan", std::nullopt},
        {"inf Hz", std::nullopt},
        {"A4, x", std::nullopt},
        {"H4", std::nullopt},
        {"A99999999", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto hz = frequency_text_to_hz(c.text);
        ASSERT_EQ(hz.has_value(), c.hz.has_value()) << c.text;
        if (hz) {
            EXPECT_NEAR(*hz, *c.hz, *c.hz * 1e-6f) << c.text;
        }
    }
}

TEST(TextFunctions, NoteNames) {
    EXPECT_EQ(parse_note_name("A4"), 69);
    EXPECT_EQ(parse_note_name("C-1"), 0);
    EXPECT_EQ(parse_note_name("c#-1"), 1);
    // The number is (octave + 1) * 12 plus the semitone: 10 * 12 + 11 = 131. The parser does not
    // stop at 127, the highest MIDI note.
    EXPECT_EQ(parse_note_name("B 9"), 131);
    EXPECT_EQ(parse_note_name("A"), std::nullopt);
    EXPECT_EQ(parse_note_name("Ab4"), std::nullopt);
}

TEST(TextFormat, StrictParsers) {
    EXPECT_EQ(parse_float("+1.5"), 1.5f);
    EXPECT_EQ(parse_float(".5"), 0.5f);
    EXPECT_EQ(parse_float("1e3"), 1000.0f);
    EXPECT_EQ(parse_float("+-1"), std::nullopt);
    EXPECT_EQ(parse_float("1.5x"), std::nullopt);
    EXPECT_EQ(parse_float("0x10"), std::nullopt);
    // Overflow gives infinity, not nullopt, so a caller that needs a finite number must check for
    // it.
    EXPECT_TRUE(std::isinf(*parse_float("1e39")));
    EXPECT_EQ(*parse_float("1e-60"), 0.0f);
    EXPECT_EQ(parse_int("+7"), 7);
    EXPECT_EQ(parse_int("-7"), -7);
    // One more than INT32_MAX.
    EXPECT_EQ(parse_int("2147483648"), std::nullopt);
    EXPECT_EQ(parse_int("1.0"), std::nullopt);
    EXPECT_EQ(parse_int(""), std::nullopt);
}

}  // namespace
}  // namespace karvel::params
