#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "fake_plugin.h"
#include "tests/support/alloc_counter.h"
#include "wrapper/core/instance.h"
#include "wrapper/core/state_record.h"

namespace wrapper {
namespace {

using testing::FakePlugin;

struct Holder {
    Holder() {
        auto p = std::make_unique<FakePlugin>();
        plugin = p.get();
        instance = std::make_unique<Instance>(std::move(p));
    }
    FakePlugin* plugin;
    std::unique_ptr<Instance> instance;
};

struct Fixture : ::testing::Test, Holder {};

constexpr const char* k_default_record =
    R"({"version":"0.1.0","params":{"fx_x_1":{"f32":0.25},"gain":{"f32":0.5},"l1_wave":{"string":"saw"},)"
    R"("octave":{"i32":0},"porta_on":{"bool":false}},"fields":{"ui-zoom":"1.0"}})";

using StateRecord = Fixture;

TEST_F(StateRecord, DefaultRecordIsCompactAndSorted) {
    EXPECT_EQ(instance->save_record(), k_default_record);
    // The order of the record is the keys', not that of the edits.
    Holder a, b;
    a.plugin->gain.set_normalized(0.25f);
    a.plugin->wave.set_plain(2);
    a.plugin->octave.set_plain(-1);
    b.plugin->octave.set_plain(-1);
    b.plugin->wave.set_plain(2);
    b.plugin->gain.set_normalized(0.25f);
    EXPECT_EQ(a.instance->save_record(), b.instance->save_record());
    EXPECT_NE(a.instance->save_record(), k_default_record);
}

TEST_F(StateRecord, SavesUnmodulatedValuesAndNullForNonFinite) {
    plugin->gain.set_normalized(0.75f);
    plugin->gain.set_modulation_offset(0.1f);
    plugin->octave.set_plain(-2);
    plugin->porta.set_plain(true);
    plugin->wave.set_plain(2);
    plugin->zoom = 0.75f;
    const std::string r = instance->save_record();
    EXPECT_NE(r.find(R"("gain":{"f32":0.75})"), std::string::npos) << r;
    EXPECT_NE(r.find(R"("octave":{"i32":-2})"), std::string::npos);
    EXPECT_NE(r.find(R"("porta_on":{"bool":true})"), std::string::npos);
    EXPECT_NE(r.find(R"("l1_wave":{"string":"pulse"})"), std::string::npos);
    EXPECT_NE(r.find(R"("fields":{"ui-zoom":"0.75"})"), std::string::npos);
}

TEST_F(StateRecord, RoundTripRestoresEveryValue) {
    plugin->gain.set_normalized(0.125f);
    plugin->octave.set_plain(3);
    plugin->porta.set_plain(true);
    plugin->wave.set_plain(1);
    plugin->zoom = 0.75f;
    const std::string saved = instance->save_record();

    Holder other;
    std::string error;
    ASSERT_TRUE(other.instance->load_record(saved, &error)) << error;
    EXPECT_EQ(other.instance->save_record(), saved);
    EXPECT_EQ(other.plugin->gain.value(), 0.125f);
    EXPECT_EQ(other.plugin->wave.value(), 1);
    EXPECT_EQ(other.plugin->zoom, 0.75f);
}

TEST_F(StateRecord, ReadableRecordsApplyWhatFits) {
    plugin->gain.set_normalized(0.9f);
    plugin->octave.set_plain(2);
    // No version, a missing parameter (octave), unknown ids, kinds that do not fit, an enum
    // as an index, an enum id that names no variant, white space around.
    const char* record = R"(  {"params":{"gain":{"i32":5},"porta_on":{"bool":true},"l1_wave":{"i32":2},)"
                         R"("nope":{"f32":1.0},"fx_x_1":{"bool":true}},"fields":{},"extra":[1,2]} )";
    std::string error;
    ASSERT_TRUE(instance->load_record(record, &error)) << error;
    EXPECT_EQ(plugin->gain.value(), 0.9f);  // float from i32: skipped
    EXPECT_EQ(plugin->octave.value(), 2);   // not mentioned: kept
    EXPECT_TRUE(plugin->porta.value());
    EXPECT_EQ(plugin->wave.value(), 2);        // enum from i32
    EXPECT_EQ(plugin->hidden.value(), 0.25f);  // float from bool: skipped

    ASSERT_TRUE(
        instance->load_record(R"({"params":{"l1_wave":{"string":"sine"},"gain":{"f32":null}},"fields":{}})", &error));
    EXPECT_EQ(plugin->wave.value(), 2);     // unknown variant id: unchanged
    EXPECT_EQ(plugin->gain.value(), 0.9f);  // null float: not read back
}

TEST_F(StateRecord, UnreadableRecordsChangeNothing) {
    plugin->gain.set_normalized(0.3f);
    plugin->zoom = 0.75f;
    const std::string before = instance->save_record();
    const char* bad[] = {
        "",
        "garbage",
        "[]",
        R"({"version":"0.1.0","fields":{}})",                            // no params
        R"({"version":"0.1.0","params":{}})",                            // no fields
        R"({"params":{},"fields":{},"params":{}})",                      // key twice
        R"({"version":1,"params":{},"fields":{}})",                      // version not text
        R"({"params":{"gain":{"f32":0.1}},"fields":{}} x)",              // trailing data
        R"({"params":{"gain":{"f32":0.1,"i32":1}},"fields":{}})",        // two kinds
        R"({"params":{"gain":{"f64":0.1}},"fields":{}})",                // unknown kind
        R"({"params":{"gain":{"f32":"0.1"}},"fields":{}})",              // wrong JSON type
        R"({"params":{"octave":{"i32":1.5}},"fields":{}})",              // not an integer
        R"({"params":{"octave":{"i32":4294967296}},"fields":{}})",       // beyond 32 bits
        R"({"params":{"gain":{"f32":0.1}},"fields":{"ui-zoom":1.0}})",   // field not a string
        R"({"params":{"gain":{"f32":0.1}},"fields":{"ui-zoom":"1.0"})",  // truncated
    };
    for (const char* record : bad) {
        std::string error;
        EXPECT_FALSE(instance->load_record(record, &error)) << record;
        EXPECT_FALSE(error.empty()) << record;
        EXPECT_EQ(instance->save_record(), before) << record;
    }
}

// Floats from outside their range are taken at the nearest end of it (and saved that way);
// ints and enums are clamped as before. Of a repeated identifier or field the last counts.
TEST_F(StateRecord, OutOfRangeValuesAreClampedAndTheLastOfARepeatCounts) {
    const struct {
        const char* params;
        float gain;
        std::int32_t octave;
    } cases[] = {
        {R"("gain":{"f32":7.5},"octave":{"i32":9})", 1.0f, 3},
        {R"("gain":{"f32":-1e30},"octave":{"i32":-2147483648})", 0.0f, -3},
        {R"("gain":{"f32":1e400})", 0.0f, -3},  // infinite: not read back, the value stays
        {R"("gain":{"f32":0.25},"gain":{"f32":0.75},"octave":{"i32":1},"octave":{"i32":-1})", 0.75f, -1},
    };
    for (const auto& c : cases) {
        const std::string record =
            std::string(R"({"params":{)") + c.params + R"(},"fields":{"ui-zoom":"1.0","ui-zoom":"0.75"}})";
        std::string error;
        ASSERT_TRUE(instance->load_record(record, &error)) << error;
        EXPECT_EQ(plugin->gain.value(), c.gain) << c.params;
        EXPECT_EQ(plugin->gain.unmodulated_value(), c.gain) << c.params;
        EXPECT_EQ(plugin->octave.value(), c.octave) << c.params;
        EXPECT_EQ(plugin->zoom, 0.75f) << c.params;
        plugin->zoom = 1.0f;
    }
    EXPECT_NE(instance->save_record().find(R"("gain":{"f32":0.75})"), std::string::npos);
}

// The fields' limit is exact: as many as it allows load, one more is refused and changes nothing.
TEST_F(StateRecord, OneFieldBeyondTheLimitIsRefused) {
    const auto record_with = [](std::size_t fields) {
        std::string r = R"({"params":{"gain":{"f32":0.125}},"fields":{)";
        for (std::size_t i = 1; i < fields; ++i) r += "\"f" + std::to_string(i) + "\":\"1\",";
        return r + R"("ui-zoom":"0.75"}})";
    };
    const std::string before = instance->save_record();
    std::string error;
    EXPECT_FALSE(instance->load_record(record_with(state::k_max_fields + 1), &error));
    EXPECT_NE(error.find("more than " + std::to_string(state::k_max_fields)), std::string::npos) << error;
    EXPECT_EQ(instance->save_record(), before);
    ASSERT_TRUE(instance->load_record(record_with(state::k_max_fields), &error)) << error;
    EXPECT_EQ(plugin->gain.value(), 0.125f);
    EXPECT_EQ(plugin->zoom, 0.75f);
}

// Changes every parameter and the zoom.
constexpr const char* k_changing_record =
    R"({"params":{"fx_x_1":{"f32":0.75},"gain":{"f32":0.9},"l1_wave":{"string":"pulse"},"octave":{"i32":2},)"
    R"("porta_on":{"bool":true}},"fields":{"ui-zoom":"0.75"}})";

// A load whose field step fails (memory running out there) leaves every parameter and the
// zoom as they were, before activation and after.
TEST_F(StateRecord, ALoadWhoseFieldsFailChangesNothing) {
    plugin->gain.set_normalized(0.0039f);
    for (const bool active : {false, true}) {
        SCOPED_TRACE(active ? "active" : "inactive");
        if (active) {
            ASSERT_TRUE(instance->activate(48000.0, 64));
        }
        const std::string before = instance->save_record();
        plugin->fail_fields = true;
        std::string error;
        EXPECT_THROW(instance->load_record(k_changing_record, &error), std::bad_alloc);
        EXPECT_EQ(instance->save_record(), before);
        EXPECT_EQ(plugin->gain.value(), 0.0039f);
        plugin->fail_fields = false;
    }
    std::string error;
    ASSERT_TRUE(instance->load_record(k_changing_record, &error)) << error;
    EXPECT_EQ(plugin->gain.value(), 0.9f);
    EXPECT_EQ(plugin->wave.value(), 2);
    EXPECT_EQ(plugin->zoom, 0.75f);
}

// Memory running out at any allocation of a load: the load fails and nothing changed, or it
// completes.
TEST_F(StateRecord, ALoadOutOfMemoryAnywhereChangesNothing) {
    Holder whole;
    std::size_t allocations = 0;
    std::string error;
    {
        tarnel_test::AllocationScope scope;
        ASSERT_TRUE(whole.instance->load_record(k_changing_record, &error)) << error;
        allocations = scope.count();
    }
    const std::string loaded = whole.instance->save_record();
    const std::string before = instance->save_record();
    ASSERT_GT(allocations, 0u);
    for (std::size_t n = 1; n <= allocations; ++n) {
        Holder h;
        bool ok = false;
        try {
            tarnel_test::AllocationScope scope;
            scope.fail_at(n);
            ok = h.instance->load_record(k_changing_record, &error);
        } catch (const std::bad_alloc&) {
        }
        EXPECT_EQ(h.instance->save_record(), ok ? loaded : before) << "allocation " << n;
    }
}

// A top-level key given twice makes the record unreadable wherever the two sit among many
// others; as many distinct keys load. Other top-level keys are checked but ignored.
TEST_F(StateRecord, RepeatedTopLevelKeysAreFoundAmongMany) {
    constexpr int k_keys = 20000;
    auto record_with = [&](int first_repeat, int second_repeat) {
        std::string r = R"({"params":{"gain":{"f32":0.125}},"fields":{})";
        for (int i = 0; i < k_keys; ++i) {
            const int name = i == second_repeat ? first_repeat : i;
            r += ",\"k" + std::to_string(name) + "\":[" + std::to_string(i) + "]";
        }
        return r + "}";
    };
    const std::string before = instance->save_record();
    for (const auto& [a, b] : {std::pair{0, 1}, std::pair{0, k_keys - 1}, std::pair{k_keys / 2, k_keys / 2 + 7},
                               std::pair{k_keys - 2, k_keys - 1}}) {
        std::string error;
        EXPECT_FALSE(instance->load_record(record_with(a, b), &error)) << a << " " << b;
        EXPECT_NE(error.find("'k" + std::to_string(a) + "' appears twice"), std::string::npos) << error;
        EXPECT_EQ(instance->save_record(), before);
    }
    // "params" given again after the flood.
    std::string error;
    EXPECT_FALSE(instance->load_record(record_with(-1, -1).insert(1, R"("params":{},)"), &error));
    ASSERT_TRUE(instance->load_record(record_with(-1, -1), &error)) << error;
    EXPECT_EQ(plugin->gain.value(), 0.125f);
    // An ignored key's value must still be well formed.
    EXPECT_FALSE(instance->load_record(R"({"params":{},"fields":{},"extra":[1,]})", &error));
    EXPECT_FALSE(instance->load_record(R"({"params":{},"fields":{},"extra":"\q"})", &error));
}

// --- CLAP framing ---------------------------------------------------------------------------

struct MemoryStream {
    std::string data;
    std::size_t pos = 0;
    std::size_t chunk = 3;  // partial transfers
    std::int64_t fail_after = -1;

    std::int64_t read(void* buf, std::uint64_t size) {
        if (fail_after >= 0 && pos >= static_cast<std::size_t>(fail_after)) return -1;
        const std::size_t n = std::min<std::size_t>({size, chunk, data.size() - pos});
        std::memcpy(buf, data.data() + pos, n);
        pos += n;
        return static_cast<std::int64_t>(n);
    }
    std::int64_t write(const void* buf, std::uint64_t size) {
        if (fail_after >= 0 && data.size() >= static_cast<std::size_t>(fail_after)) return -1;
        const std::size_t n = std::min<std::size_t>(size, chunk);
        data.append(static_cast<const char*>(buf), n);
        return static_cast<std::int64_t>(n);
    }
    state::ReadFn reader() {
        return [this](void* b, std::uint64_t s) { return read(b, s); };
    }
    state::WriteFn writer() {
        return [this](const void* b, std::uint64_t s) { return write(b, s); };
    }
};

std::string le64(std::uint64_t n) {
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i) s[i] = static_cast<char>(n >> (8 * i));
    return s;
}

// The worst shapes of large states, scaled down: loaded or refused, a state never takes more
// than three times its own size in memory (the stream's buffer included).
TEST_F(StateRecord, LargeStatesTakeAtMostThreeTimesTheirSizeInMemory) {
    const auto repeat = [](std::size_t n, const auto& member) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += member(i);
        return out;
    };
    std::string accents;  // 4 MB of U+00E9
    for (int i = 0; i < 2'000'000; ++i) accents += "\xc3\xa9";
    const std::string long_name(1000, 'n');
    const struct {
        const char* name;
        std::string record;
        bool loads;
    } cases[] = {
        {"two-byte characters in a field", R"({"params":{},"fields":{"pad":")" + accents + R"("}})", true},
        {"two-byte characters in an ignored key", R"({"params":{},"fields":{},"pad":")" + accents + R"("})", true},
        {"fields with long names, as many as taken",
         R"({"params":{},"fields":{)" +
             repeat(state::k_max_fields - 1,
                    [&](std::size_t i) { return "\"" + long_name + std::to_string(i) + "\":\"1\","; }) +
             R"("ui-zoom":"0.75"}})",
         true},
        {"a flood of short fields",
         R"({"params":{},"fields":{)" +
             repeat(200'000, [](std::size_t i) { return "\"f" + std::to_string(i) + "\":\"1\","; }) +
             R"("ui-zoom":"0.75"}})",
         false},
        {"a flood of unknown parameters",
         R"({"params":{)" + repeat(200'000, [](std::size_t i) { return "\"p" + std::to_string(i) + "\":{\"f32\":0.5},"; }) +
             R"("gain":{"f32":0.25}},"fields":{}})",
         true},
        {"a flood of top-level keys",
         R"({"params":{},"fields":{})" + repeat(200'000, [](std::size_t i) { return ",\"k" + std::to_string(i) + "\":0"; }) +
             "}",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string stream = le64(c.record.size()) + c.record;
        std::size_t at = 0;
        const state::ReadFn read = [&](void* buffer, std::uint64_t size) -> std::int64_t {
            const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), stream.size() - at);
            std::memcpy(buffer, stream.data() + at, n);
            at += n;
            return static_cast<std::int64_t>(n);
        };
        bool loaded = false;
        std::size_t peak = 0;
        {
            tarnel_test::AllocationScope scope;
            std::string error;
            const auto record = state::read_clap_stream(read, 0x10000000, &error);
            loaded = record && instance->load_record(*record, &error);
            peak = scope.peak_bytes();
        }
        EXPECT_EQ(loaded, c.loads);
        EXPECT_LE(peak, 3 * stream.size()) << "bytes " << stream.size();
    }
}

TEST(ClapStream, WritesCountThenRecordAndReadsItBack) {
    MemoryStream s;
    std::string error;
    ASSERT_TRUE(state::write_clap_stream(s.writer(), k_default_record, &error)) << error;
    EXPECT_EQ(s.data, le64(std::strlen(k_default_record)) + k_default_record);
    const auto back = state::read_clap_stream(s.reader(), 0x10000000, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, k_default_record);
}

TEST(ClapStream, WriteFailuresAreReported) {
    std::string error;
    MemoryStream s;
    s.fail_after = 4;
    EXPECT_FALSE(state::write_clap_stream(s.writer(), "{}", &error));
    EXPECT_EQ(error, "Failed to save state: Error or end of stream while writing the state length");
    MemoryStream t;
    t.fail_after = 9;
    EXPECT_FALSE(state::write_clap_stream(t.writer(), "{\"params\":{}}", &error));
    EXPECT_EQ(error, "Failed to save state: Error or end of stream while writing the state buffer");
    // A stream that accepts nothing is a failure, not an endless loop.
    EXPECT_FALSE(state::write_clap_stream([](const void*, std::uint64_t) -> std::int64_t { return 0; }, "{}", &error));
}

TEST(ClapStream, BadStreamsFailWithTheirMessages) {
    const struct {
        std::string bytes;
        std::int64_t fail_after;
        const char* message;  // null: reads, but the bytes are not a full record
    } cases[] = {
        {"", -1, "Failed to load state: Error or end of stream while reading the state length"},
        {"\x01\x02\x03\x04\x05", -1, "Failed to load state: Error or end of stream while reading the state length"},
        {le64(0x10000001) + "{}", -1, "Failed to load state: Malformed length"},
        {le64(~std::uint64_t{0}), -1, "Failed to load state: Malformed length"},
        {le64(10) + "{}", 9, "Failed to load state: Error while reading the state buffer"},
        {le64(100) + "{\"params\":{}", -1, nullptr},
    };
    for (const auto& c : cases) {
        MemoryStream s;
        s.data = c.bytes;
        s.fail_after = c.fail_after;
        std::string error;
        const auto r = state::read_clap_stream(s.reader(), 0x10000000, &error);
        if (c.message) {
            EXPECT_FALSE(r);
            EXPECT_EQ(error, c.message);
        } else {
            ASSERT_TRUE(r);
            EXPECT_FALSE(state::parse_record(*r));
        }
    }
}

// A stream without framing: the record is whatever lies between the position and the end.
TEST(UnframedStream, ReadsToTheEndAndRefusesShortOrOversizedStreams) {
    const struct {
        std::string bytes;
        std::optional<std::uint64_t> remaining;  // what the stream says is left, when it can tell
        std::int64_t fail_after;
        std::optional<std::string> record;  // null: refused
        const char* message;                // logged on refusal; null: nothing to log
    } cases[] = {
        {"{\"params\":{}}", 13, -1, "{\"params\":{}}", nullptr},
        {"{\"params\":{}}", std::nullopt, -1, "{\"params\":{}}", nullptr},
        {"", 0, -1, "", nullptr},
        {"", std::nullopt, -1, "", nullptr},
        {"{\"par", 13, -1, std::nullopt, nullptr},  // ends before the size it reported
        {"{\"params\":{}}", 13, 6, std::nullopt, nullptr},
        {"{\"params\":{}}", std::nullopt, 6, std::nullopt, nullptr},
        {"0123456789abcdef!", 17, -1, std::nullopt, "Failed to load state: Malformed length"},
        {"0123456789abcdef!", std::nullopt, -1, std::nullopt, "Failed to load state: Malformed length"},
    };
    for (const auto& c : cases) {
        MemoryStream s;
        s.data = c.bytes;
        s.fail_after = c.fail_after;
        std::string error;
        const auto r = state::read_stream_to_end(s.reader(), c.remaining, 16, &error);
        EXPECT_EQ(r, c.record) << c.bytes;
        EXPECT_EQ(error, c.message ? c.message : "") << c.bytes;
    }
}

// Found by fuzzing (fuzz/regressions/clap_state/): a length field claiming far more than the
// stream holds made the reader reserve and clear the whole claimed size, up to 256 MiB for a
// stream of a few bytes. The buffer grows only with the bytes that arrive.
TEST(ClapStream, ClaimedLengthDoesNotReserveMemoryTheStreamLacks) {
    MemoryStream s;
    s.chunk = 1 << 20;
    s.data = le64(0x0ff00000) + "{\"version\":\"0.1.0\"}";
    std::string error;
    std::optional<std::string> r;
    std::size_t largest = 0;
    {
        tarnel_test::AllocationScope scope;
        r = state::read_clap_stream(s.reader(), 0x10000000, &error);
        largest = scope.largest();
    }
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(*r, "{\"version\":\"0.1.0\"}");
    EXPECT_GT(largest, 0u);
    EXPECT_LE(largest, std::size_t{16} << 10);
}

// A record larger than several read pieces arrives whole, through whole and through short reads.
TEST(ClapStream, LongRecordsArriveWhole) {
    std::string record(300'000, 'x');
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<char>('a' + i % 26);
    for (const std::size_t chunk : {std::size_t{1} << 20, std::size_t{4093}, std::size_t{1}}) {
        MemoryStream s;
        s.chunk = chunk;
        s.data = le64(record.size()) + record;
        std::string error;
        const auto r = state::read_clap_stream(s.reader(), 0x10000000, &error);
        ASSERT_TRUE(r) << error;
        EXPECT_EQ(*r, record) << chunk;
    }
}

}  // namespace
}  // namespace wrapper

namespace wrapper {
namespace {

// Mutated records: every load either fails and changes nothing, or succeeds with a state that
// saves and loads again to the same record in a fresh instance; none crashes.
TEST(StateRecordFuzz, MutatedRecordsNeverCorruptTheInstance) {
    Holder h;
    const std::string good = h.instance->save_record();
    std::uint32_t rng = 0x12345678u;
    auto next = [&] {
        rng ^= rng << 13;
        rng ^= rng >> 17;
        rng ^= rng << 5;
        return rng;
    };
    int accepted = 0;
    int rejected = 0;
    int gain_unnamed = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = good;
        const int edits = 1 + static_cast<int>(next() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = next() % bytes.size();
            switch (next() % 4) {
                case 0: bytes[at] = static_cast<char>(next()); break;
                case 1: bytes.erase(at, 1 + next() % 8); break;
                case 2: bytes.insert(at, 1, "{}[]\",:0\\"[next() % 9]); break;
                default: bytes.resize(at); break;
            }
            if (bytes.empty()) bytes = "{";
        }
        Holder target;
        target.plugin->gain.set_normalized(0.875f);
        const std::string before = target.instance->save_record();
        std::string error;
        if (!target.instance->load_record(bytes, &error)) {
            ASSERT_EQ(target.instance->save_record(), before) << bytes;
            ++rejected;
            continue;
        }
        ++accepted;
        // A parameter the record no longer names keeps its value.
        if (bytes.find("\"gain\"") == std::string::npos) {
            ASSERT_EQ(target.plugin->gain.value(), 0.875f) << bytes;
            ++gain_unnamed;
        }
        const std::string after = target.instance->save_record();
        Holder fresh;
        ASSERT_TRUE(fresh.instance->load_record(after, &error)) << error << "\n" << after;
        ASSERT_EQ(fresh.instance->save_record(), after) << bytes;
    }
    EXPECT_GT(accepted, 0);
    EXPECT_GT(rejected, 0);
    EXPECT_GT(gain_unnamed, 0);
}

}  // namespace
}  // namespace wrapper
