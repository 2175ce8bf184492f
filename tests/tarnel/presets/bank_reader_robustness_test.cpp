// The reader takes any bytes: cut and corrupted bank texts give an error or a result, never a
// crash, and the same bytes always give the same answer.
#include <gtest/gtest.h>

#include <string>
#include <variant>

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

TEST(BankReaderRobustness, CorruptedBytesNeverCrash) {
    const std::string text = test::bank_json();
    karvel::Xorshift32 rng(0x5eed1234u);
    const char specials[] = "{}[],:\"\\-0123456789.eE+ntfu \t\r\n\x80\xC3\xFF";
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
        const std::string first = outcome(read_presets_file(t));
        EXPECT_EQ(outcome(read_presets_file(t)), first);
    }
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
