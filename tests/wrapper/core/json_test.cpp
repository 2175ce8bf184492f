#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "tests/support/alloc_counter.h"
#include "wrapper/core/json_reader.h"
#include "wrapper/core/json_writer.h"

namespace wrapper::json {
namespace {

TEST(FloatText, ShortestRoundTripForms) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {1.0f, "1.0"},
        {0.75f, "0.75"},
        {0.1f, "0.1"},
        {20000.0f, "20000.0"},
        {0.0f, "0.0"},
        {-2.5f, "-2.5"},
        {1e16f, "1e16"},
        {1e-7f, "1e-7"},
        {1.5e-7f, "1.5e-7"},
        {1e13f, "1e13"},
        {1e12f, "1000000000000.0"},
        {0.000001f, "0.000001"},
        {123.456f, "123.456"},
        {3.4028235e38f, "3.4028235e38"},
        {0.005f, "0.005"},
        {-0.001f, "-0.001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(float_text(c.value), c.text) << c.value;
        // And it reads back as the same float.
        const auto v = parse(c.text);
        ASSERT_TRUE(v);
        EXPECT_EQ(to_f32(*v), c.value) << c.text;
    }
    EXPECT_EQ(float_text(std::numeric_limits<float>::quiet_NaN()), "null");
    EXPECT_EQ(float_text(std::numeric_limits<float>::infinity()), "null");
}

TEST(Writer, CompactWithEscapes) {
    Writer w;
    w.begin_object();
    w.key("a");
    w.string("q\"b\\\n\t\x01");
    w.key("b");
    w.begin_object();
    w.key("i32");
    w.number_i32(-7);
    w.end_object();
    w.key("c");
    w.boolean(true);
    w.key("d");
    w.null();
    w.end_object();
    EXPECT_EQ(w.text(), R"({"a":"q\"b\\\n\t\u0001","b":{"i32":-7},"c":true,"d":null})");

    // Escapes at either end and between plain runs; DEL and UTF-8 bytes pass unchanged.
    Writer x;
    x.string("\"ab\x7f\xc3\xa9\x1f\rcd\\");
    EXPECT_EQ(x.text(), "\"\\\"ab\x7f\xc3\xa9\\u001f\\rcd\\\\\"");
    const auto back = parse(x.text());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text, "\"ab\x7f\xc3\xa9\x1f\rcd\\");
}

TEST(Reader, AcceptsValidDocuments) {
    const char* docs[] = {
        R"({})",
        R"( {"a" : [1, -0.5e3, true, false, null, "x\u00e9\ud83d\ude00"]} )",
        "\n[]\r\n",
        R"("\/\b\f\n\r\t")",
        "0",
        "-0.0E+1",
        "\"\xc3\xa9\"",
    };
    for (const char* d : docs) EXPECT_TRUE(parse(d)) << d;
    const auto v = parse(R"({"k":"a\u00e9\ud83d\ude00"})");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->find("k")->text, "a\xc3\xa9\xf0\x9f\x98\x80");
}

TEST(Reader, RejectsInvalidDocuments) {
    const char* docs[] = {
        "",
        " ",
        "{",
        "}",
        "{\"a\":1,}",
        "[1,]",
        "{'a':1}",
        "{\"a\" 1}",
        "01",
        "1.",
        ".5",
        "-",
        "1e",
        "+1",
        "NaN",
        "Infinity",
        "tru",
        "nul",
        "\"\\x\"",
        "\"\\u12\"",
        "\"\\ud800\"",
        "\"\\udc00\"",
        "\"a",
        "{} x",
        "{}{}",
        "\"\x01\"",
        "\"\xff\"",
        "\"\xc0\xaf\"",
        "\"\xed\xa0\x80\"",
        "\"\xf4\x90\x80\x80\"",
        "\xef\xbb\xbf{}",
    };
    for (const char* d : docs) {
        std::string error;
        EXPECT_FALSE(parse(d, &error)) << d;
        EXPECT_FALSE(error.empty()) << d;
    }
    // An embedded NUL byte is no white space.
    EXPECT_FALSE(parse(std::string_view("{}\0", 3)));
}

TEST(Reader, BoundsNestingAndSize) {
    std::string deep(100000, '[');
    EXPECT_FALSE(parse(deep));
    std::string ok = std::string(60, '[') + std::string(60, ']');
    EXPECT_TRUE(parse(ok));
    std::string many = "[";
    for (int i = 0; i < 20; ++i) many += "0,";
    many += "0]";
    EXPECT_FALSE(parse(many, nullptr, ParseLimits{64, 10}));
    EXPECT_TRUE(parse(many));
}

// Members whose values a caller does not keep are read and checked all the same.
TEST(Reader, UnkeptTopLevelValuesAreCheckedButNotStored) {
    static constexpr std::string_view keep[] = {"a"};
    ParseLimits limits;
    limits.keep_top_level = keep;
    const auto doc = parse(R"({"a":{"x":[1,"s"]},"b":{"y":"long text \u00e9\n"},"c":[true,null]})", nullptr, limits);
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->members.size(), 3u);  // every name stays, in order
    EXPECT_EQ(doc->members[1].first, "b");
    EXPECT_EQ(doc->find("a")->find("x")->items.at(1).text, "s");
    EXPECT_EQ(doc->find("b")->kind, Value::Kind::null);
    EXPECT_TRUE(doc->find("b")->members.empty());
    EXPECT_EQ(doc->find("c")->kind, Value::Kind::null);
    for (const char* bad : {R"({"a":1,"b":[1,]})", R"({"a":1,"b":"\x"})", R"({"a":1,"b":"\ud800"})",
                            "{\"a\":1,\"b\":\"\xc3\x28\"}", R"({"a":1,"b":{"k" 1}})", R"({"a":1,"b":01})"}) {
        EXPECT_FALSE(parse(bad, nullptr, limits)) << bad;
    }
    // They count against the value limit too.
    ParseLimits small = limits;
    small.max_values = 4;
    EXPECT_FALSE(parse(R"({"a":1,"b":[1,2,3]})", nullptr, small));
}

// Long strings are scanned a word at a time: whatever stops the scan (a quote, an escape, a
// control character, a byte of a UTF-8 sequence) is found at every position in the word.
TEST(Reader, LongStringsKeepEveryCharacterAndFault) {
    for (std::size_t at = 0; at < 20; ++at) {
        for (const std::string& special : {std::string("\\\""), std::string("\xc3\xa9"), std::string("\\u0041")}) {
            const std::string body = std::string(at, 'a') + special + std::string(21 - at, 'b');
            const auto doc = parse("\"" + body + "\"");
            ASSERT_TRUE(doc) << at;
            const std::string want = std::string(at, 'a') +
                                     (special[1] == '"'      ? "\""
                                      : special == "\\u0041" ? "A"
                                                             : special) +
                                     std::string(21 - at, 'b');
            EXPECT_EQ(doc->text, want) << at;
        }
        for (const char stop : {'\n', '\x1f', '\x7f'}) {
            const std::string body = std::string(at, 'a') + stop + std::string(21 - at, 'b');
            EXPECT_EQ(static_cast<bool>(parse("\"" + body + "\"")), stop == '\x7f') << at << " " << int(stop);
        }
    }
}

// Runs of two-byte characters are read whole, and a broken or overlong sequence anywhere in
// them is found: each bad pair is put at every position of a run, and the run at every offset
// from the string's start.
TEST(Reader, AccentedRunsKeepEveryCharacterAndFault) {
    const std::string e_acute = "\xc3\xa9", n_tilde = "\xc3\xb1";
    for (std::size_t lead = 0; lead < 3; ++lead) {
        for (std::size_t at = 0; at < 12; ++at) {
            std::string body(lead, 'a');
            for (std::size_t k = 0; k < 12; ++k) body += k == at ? n_tilde : e_acute;
            const auto doc = parse("\"" + body + "\"");
            ASSERT_TRUE(doc) << lead << " " << at;
            EXPECT_EQ(doc->text, body);
            for (const char* bad : {"\xc1\xa9", "\xc0\x80", "\xc3\x41", "\xc3\xc3", "\xe0\xa9"}) {
                std::string broken(lead, 'a');
                for (std::size_t k = 0; k < 12; ++k) broken += k == at ? std::string(bad) : e_acute;
                EXPECT_FALSE(parse("\"" + broken + "\"")) << lead << " " << at << " " << bad;
            }
        }
    }
}

// Walks the object at the reader: each member as name=value, nested objects walked in turn,
// other values read whole (arrays shown as []).
std::string walk_object(Reader& r) {
    std::string out = "{";
    std::string name;
    if (!r.enter_object()) return out + "!";
    while (r.next_member(name)) {
        out += name + "=";
        if (r.next() == '{') {
            out += walk_object(r);
        } else {
            Value v;
            r.value(&v);
            out += v.kind == Value::Kind::array ? "[]" : v.text;
        }
        out += " ";
    }
    return out + "}";
}

// A document read member by member gives the names and values parse() gives, and stops at
// the fault parse() reports, at the same byte.
TEST(PiecewiseReading, WalksMembersAndStopsWhereParseStops) {
    const struct {
        const char* text;
        const char* walk;  // up to the fault, if any
    } cases[] = {
        {R"({"a":1,"b\u00e9":{"c":[true,null],"e":{}},"d":"x\n\u00e9y"})", "{a=1 b\xc3\xa9={c=[] e={} } d=x\n\xc3\xa9y }"},
        {" { } ", "{}"},
        {R"({"a":1 "b":2})", "{a=1 }"},
        {R"({"a":1} x)", "{a=1 }"},
        {"{\"\xff\":1}", "{}"},
        {R"({"a":{"b":1})", "{a={b=1 } }"},
        {R"({"a":[1,]})", "{a=[] }"},
        {R"({"a" 1})", "{}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Reader r(c.text);
        EXPECT_EQ(walk_object(r), c.walk);
        const bool finished = r.finish();
        std::string parse_error;
        const bool parsed = parse(c.text, &parse_error).has_value();
        EXPECT_EQ(finished, parsed);
        EXPECT_EQ(r.failed(), !parsed);
        if (!parsed) {
            EXPECT_EQ(r.error(), parse_error);
        }
    }
    // Asked for an object where there is none: a fault.
    Reader array("[1]");
    EXPECT_EQ(walk_object(array), "{!");
    EXPECT_TRUE(array.failed());
}

TEST(Reader, NumberConversions) {
    auto num = [](const char* t) { return *parse(t); };
    EXPECT_EQ(to_i32(num("2147483647")), 2147483647);
    EXPECT_EQ(to_i32(num("-2147483648")), -2147483648LL);
    EXPECT_FALSE(to_i32(num("2147483648")));
    EXPECT_FALSE(to_i32(num("1.0")));
    EXPECT_FALSE(to_i32(num("1e2")));
    EXPECT_FALSE(to_i32(*parse("\"1\"")));
    EXPECT_EQ(to_f32(num("1e39")), std::numeric_limits<float>::infinity());
    EXPECT_EQ(to_f32(num("-1e400")), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(to_f32(num("1e-50")), 0.0f);
    EXPECT_EQ(to_f32(num("0.0000000000000000000000000000000000000000000000000001")), 0.0f);
    EXPECT_EQ(to_f32(num("100000000000000000000000000000000000000000000000000")), std::numeric_limits<float>::infinity());
    EXPECT_FALSE(to_f32(*parse("null")));
}

// A number in a text of its own (a persisted field's value): white space around it, nothing else.
TEST(NumberText, TakesOneNumberAndNothingElse) {
    const struct {
        std::string text;
        std::optional<float> number;
    } cases[] = {
        {"1.25", 1.25f},
        {"1.25 ", 1.25f},
        {" \t0.9\r\n", 0.9f},
        {"-2e-1", -0.2f},
        {"1e400", std::numeric_limits<float>::infinity()},
        {std::string(1'000'000, ' ') + "0.75" + std::string(1'000'000, '\n'), 0.75f},
        {std::string(k_max_number_text - 2, '0').insert(1, "."), 0.0f},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"null", std::nullopt},
        {"abc", std::nullopt},
        {"\"1\"", std::nullopt},
        {"[1]", std::nullopt},
        {"1 2", std::nullopt},
        {"01", std::nullopt},
        {"1.", std::nullopt},
        {"\f1", std::nullopt},
        {std::string(k_max_number_text, '0').insert(1, "."), std::nullopt},  // too long to read
    };
    for (const auto& c : cases) EXPECT_EQ(number_text_to_f32(c.text), c.number) << c.text.substr(0, 80);
}

// Whatever a text holds, reading it as a number takes next to no memory: no tree of its values.
TEST(NumberText, AnyTextCostsNextToNoMemory) {
    std::string array = "[0";
    for (int i = 0; i < 1'000'000; ++i) array += ",0";
    array += "]";
    const struct {
        std::string text;
        std::optional<float> number;
    } cases[] = {
        {array, std::nullopt},
        {"{\"a\":" + array + "}", std::nullopt},
        {"1" + std::string(2'000'000, '0'), std::nullopt},
        {std::string(2'000'000, ' ') + "1.0", 1.0f},
    };
    for (const auto& c : cases) {
        tarnel_test::AllocationScope scope;
        EXPECT_EQ(number_text_to_f32(c.text), c.number) << c.text.substr(0, 40);
        EXPECT_LE(scope.peak_bytes(), 1024u) << c.text.substr(0, 40);
    }
}

}  // namespace
}  // namespace wrapper::json
