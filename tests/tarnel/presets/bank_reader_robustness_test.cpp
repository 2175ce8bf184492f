// The reader takes any bytes: cut and corrupted bank texts give an error that points into the
// text, or a result, never a crash.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "karvel/src/util/xorshift32.h"
#include "tarnel/src/presets/bank_reader.h"
#include "tests/tarnel/presets/bank_text_builder.h"

namespace tarnel::presets {
namespace {

std::string outcome(const BankReadResult& r) {
    if (const auto* e = std::get_if<JsonErrorInfo>(&r)) return e->describe();
    return "ok " + std::to_string(std::get<PresetsFile>(r).presets.size());
}

TEST(BankReaderRobustness, EveryPrefixFailsCleanly) {
    const std::string text = test::bank_json(test::preset_json() + ", " + test::preset_json());
    ASSERT_EQ(outcome(read_presets_file(text)), "ok 2");
    for (std::size_t n = 0; n < text.size(); ++n) {
        const auto r = read_presets_file(std::string_view(text.data(), n));
        const auto* e = std::get_if<JsonErrorInfo>(&r);
        ASSERT_NE(e, nullptr) << "prefix of " << n << " bytes read";
        EXPECT_EQ(e->line, 1u);
        EXPECT_LE(e->column, n + 1);
    }
}

// A corrupted text is read or refused; a refusal names a place inside the text (a line that
// exists, a column at most one past its end), and a text that still reads holds the one preset.
TEST(BankReaderRobustness, CorruptedBytesNeverCrash) {
    const std::string text = test::bank_json();
    karvel::Xorshift32 rng(0x5eed1234u);
    const char specials[] = "{}[],:\"\\-0123456789.eE+ntfu \t\r\n\x80\xC3\xFF";
    int read = 0;
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string t = text;
        const int edits = 1 + static_cast<int>(rng.next() % 4);
        for (int k = 0; k < edits; ++k) {
            const std::size_t at = rng.next() % t.size();
            const char c = specials[rng.next() % (sizeof specials - 1)];
            switch (rng.next() % 3) {
                case 0: t[at] = c; break;
                case 1: t.insert(t.begin() + static_cast<std::ptrdiff_t>(at), c); break;
                default: t.erase(at, 1); break;
            }
        }
        const BankReadResult r = read_presets_file(t);
        if (const auto* file = std::get_if<PresetsFile>(&r)) {
            EXPECT_EQ(file->presets.size(), 1u) << t;
            ++read;
            continue;
        }
        const JsonErrorInfo& e = std::get<JsonErrorInfo>(r);
        std::vector<std::size_t> line_lengths{0};
        for (char ch : t) {
            if (ch == '\n') {
                line_lengths.push_back(0);
            } else {
                ++line_lengths.back();
            }
        }
        ASSERT_GE(e.line, 1u) << t;
        ASSERT_LE(e.line, line_lengths.size()) << t;
        EXPECT_GE(e.column, 1u) << t;
        EXPECT_LE(e.column, line_lengths[e.line - 1] + 1) << e.describe() << "\n" << t;
        ++refused;
    }
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}

TEST(BankReaderRobustness, DeepUnknownValuesDoNotExhaustTheStack) {
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    const std::string text = R"({"x": )" + deep + R"(, "presets": []})";
    EXPECT_EQ(outcome(read_presets_file(text)), "ok 0");
    const std::string unclosed = R"({"x": )" + std::string(200000, '{');
    EXPECT_EQ(std::get<JsonErrorInfo>(read_presets_file(unclosed)).message, "key must be a string");
}

}  // namespace
}  // namespace tarnel::presets
