#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fake_plugin.h"
#include "tests/support/alloc_counter.h"
#include "wrapper/core/instance.h"

namespace wrapper {
namespace {

using tarnel::notes::NoteEvent;
using testing::FakePlugin;

struct BlockSplit : ::testing::Test {
    BlockSplit() {
        auto p = std::make_unique<FakePlugin>();
        plugin = p.get();
        instance = std::make_unique<Instance>(std::move(p));
        EXPECT_TRUE(instance->activate(48000.0, 64));
    }
    InputEvent param(std::uint32_t offset, float value) {
        InputEvent e;
        e.type = InputEvent::Type::param_value;
        e.offset = offset;
        e.param_index = 0;  // gain
        e.value = value;
        return e;
    }
    InputEvent note(std::uint32_t offset, int key) {
        InputEvent e;
        e.type = InputEvent::Type::note;
        e.offset = offset;
        e.note = NoteEvent::note_on(key, 1.0f, offset);
        return e;
    }
    void run(std::uint32_t frames) {
        left.fill(-1.0f);
        right.fill(-1.0f);
        float* outs[2] = {left.data(), right.data()};
        instance->run_block(InputEventSpan(events), outs, 2, frames, std::nullopt);
        events.clear();
    }
    FakePlugin* plugin;
    std::unique_ptr<Instance> instance;
    std::vector<InputEvent> events;  // the next block's
    std::array<float, 256> left{}, right{};
};

TEST_F(BlockSplit, SplitsAtParameterChangesAndKeepsNotesInPlace) {
    // Added out of order, as VST3 queues deliver them.
    events.push_back(note(20, 62));
    events.push_back(param(16, 0.25f));
    events.push_back(param(0, 1.0f));
    events.push_back(note(0, 60));
    events.push_back(param(40, 0.0f));
    events.push_back(note(40, 64));
    run(48);
    ASSERT_EQ(plugin->pieces.size(), 3u);
    EXPECT_EQ(plugin->pieces[0].frames, 16u);
    EXPECT_EQ(plugin->pieces[0].gain_at_start, 1.0f);
    ASSERT_EQ(plugin->pieces[0].events.size(), 1u);
    EXPECT_EQ(plugin->pieces[0].events[0].key, 60);
    EXPECT_EQ(plugin->pieces[1].frames, 24u);
    EXPECT_EQ(plugin->pieces[1].gain_at_start, 0.25f);
    ASSERT_EQ(plugin->pieces[1].events.size(), 1u);
    EXPECT_EQ(plugin->pieces[1].events[0].sample_offset, 4u);  // 20 - 16
    EXPECT_EQ(plugin->pieces[2].frames, 8u);
    ASSERT_EQ(plugin->pieces[2].events.size(), 1u);
    EXPECT_EQ(plugin->pieces[2].events[0].sample_offset, 0u);
    // The pieces fill the host buffer without gaps.
    EXPECT_EQ(left[15], 1.0f);
    EXPECT_EQ(left[16], 0.25f);
    EXPECT_EQ(right[39], 0.25f);
    EXPECT_EQ(right[40], 0.0f);
    EXPECT_EQ(left[48], -1.0f);
}

TEST_F(BlockSplit, EmptyAndOneSampleBlocks) {
    events.push_back(param(5, 0.75f));  // beyond a zero-length block: applied anyway
    run(0);
    ASSERT_EQ(plugin->pieces.size(), 1u);
    EXPECT_EQ(plugin->pieces[0].frames, 0u);
    EXPECT_EQ(plugin->gain.value(), 0.75f);
    EXPECT_EQ(left[0], -1.0f);

    events.push_back(note(3, 70));  // beyond the block: clamped to its last sample
    run(1);
    ASSERT_EQ(plugin->pieces.size(), 2u);
    EXPECT_EQ(plugin->pieces[1].frames, 1u);
    ASSERT_EQ(plugin->pieces[1].events.size(), 1u);
    EXPECT_EQ(plugin->pieces[1].events[0].sample_offset, 0u);
    EXPECT_EQ(left[0], 0.75f);
}

TEST_F(BlockSplit, NullBuffersAndOversizedBlocksStaySafe) {
    events.push_back(note(100, 60));
    instance->run_block(InputEventSpan(events), nullptr, 0, 200, std::nullopt);  // rendered to scratch in pieces of 64
    events.clear();
    std::uint32_t total = 0;
    for (const auto& p : plugin->pieces) {
        EXPECT_LE(p.frames, 64u);
        total += p.frames;
    }
    EXPECT_EQ(total, 200u);
    plugin->pieces.clear();
    run(200);  // a host block beyond the announced maximum: cut into pieces the plugin can take
    total = 0;
    for (const auto& p : plugin->pieces) {
        EXPECT_LE(p.frames, 64u);
        total += p.frames;
    }
    EXPECT_EQ(total, 200u);
}

TEST_F(BlockSplit, NonFiniteValuesAreIgnored) {
    events.push_back(param(0, std::numeric_limits<float>::quiet_NaN()));
    events.push_back(param(1, std::numeric_limits<float>::infinity()));
    run(4);
    EXPECT_EQ(plugin->gain.value(), 0.5f);
}

TEST_F(BlockSplit, InactiveInstanceOutputsSilenceButKeepsParameterChanges) {
    instance->deactivate();
    events.push_back(param(2, 0.125f));
    run(8);
    EXPECT_TRUE(plugin->pieces.empty());
    EXPECT_EQ(left[0], 0.0f);
    EXPECT_EQ(left[7], 0.0f);
    EXPECT_EQ(plugin->gain.value(), 0.125f);
}

TEST_F(BlockSplit, LatencyChangeIsReportedOnce) {
    EXPECT_EQ(instance->latency(), 0u);
    plugin->latency_samples = 31;
    run(8);
    EXPECT_EQ(instance->latency(), 31u);
    EXPECT_TRUE(instance->take_latency_change());
    EXPECT_FALSE(instance->take_latency_change());
    run(8);
    EXPECT_FALSE(instance->take_latency_change());
    plugin->latency_samples = 0;
    run(8);
    EXPECT_TRUE(instance->take_latency_change());
    EXPECT_EQ(instance->latency(), 0u);
}

// Hosts ask for the latency right after activation: it is the plugin's answer then, and at a
// state load while inactive; while active only a block changes it.
TEST_F(BlockSplit, LatencyIsKnownAtActivationAndAtALoadWhileInactive) {
    instance->deactivate();
    plugin->latency_samples = 31;
    EXPECT_EQ(instance->latency(), 0u);
    ASSERT_TRUE(instance->activate(48000.0, 64));
    EXPECT_EQ(instance->latency(), 31u);
    run(8);
    EXPECT_FALSE(instance->take_latency_change());  // the first block finds it reported

    const std::string record = instance->save_record();
    instance->deactivate();
    plugin->latency_samples = 0;
    ASSERT_TRUE(instance->load_record(record, nullptr));
    EXPECT_EQ(instance->latency(), 0u);
    ASSERT_TRUE(instance->activate(48000.0, 64));
    plugin->latency_samples = 31;
    ASSERT_TRUE(instance->load_record(record, nullptr));
    EXPECT_EQ(instance->latency(), 0u);
    run(8);
    EXPECT_EQ(instance->latency(), 31u);
    EXPECT_TRUE(instance->take_latency_change());
}

// Blocks holding more events than the instance keeps at once: each note reaches the plugin
// once, on its own sample and in order, and each sample plays the last value set at or before it.
TEST_F(BlockSplit, CrowdedBlocksLoseNoEvent) {
    struct Case {
        const char* name;
        std::uint32_t frames;
        std::uint32_t count;
        std::uint32_t (*offset)(std::uint32_t i);  // of event i, in host order
        bool (*is_note)(std::uint32_t i);
    };
    const Case cases[] = {
        // Changes on every sample in time order, a note on every tenth event.
        {"time order", 256, 100'000, [](std::uint32_t i) { return i * 256 / 100'000; },
         [](std::uint32_t i) { return i % 10 == 9; }},
        // All changes first, then the notes at earlier times, as queues come before the notes.
        {"changes before notes", 200, 30'000, [](std::uint32_t i) { return i < 20'000 ? i % 200 : (i * 7) % 200; },
         [](std::uint32_t i) { return i >= 20'000; }},
        // More events on one sample than the list holds.
        {"one crowded sample", 64, 20'000, [](std::uint32_t i) { return i < 3 ? 0u : 9u; },
         [](std::uint32_t i) { return i % 3 == 0; }},
        {"empty block", 0, 20'000, [](std::uint32_t) { return 0u; }, [](std::uint32_t i) { return i % 2 == 0; }},
        // Twenty queues of changes in time order, one after the other, then the notes.
        {"queues", 256, 60'000, [](std::uint32_t i) { return i < 50'000 ? (i % 2500) * 256 / 2500 : (i * 13) % 256; },
         [](std::uint32_t i) { return i >= 50'000; }},
        // No order at all: more stretches in time order than the instance follows.
        {"shuffled", 256, 30'000, [](std::uint32_t i) { return (i * 2654435761u) >> 24; },
         [](std::uint32_t i) { return i % 4 == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plugin->pieces.clear();
        const float start_gain = plugin->gain.value();
        struct Expected {
            std::uint32_t at, order;
            bool note;
            float value;
        };
        std::vector<Expected> expected;
        for (std::uint32_t i = 0; i < c.count; ++i) {
            const float value = static_cast<float>(i % 1000) / 1000.0f;
            const std::uint32_t at = std::min(c.offset(i), c.frames == 0 ? 0u : c.frames - 1);
            events.push_back(c.is_note(i) ? note(c.offset(i), static_cast<int>(i % 128)) : param(c.offset(i), value));
            expected.push_back({at, i, c.is_note(i), value});
        }
        std::stable_sort(expected.begin(), expected.end(), [](const Expected& a, const Expected& b) { return a.at < b.at; });
        run(c.frames);

        std::vector<std::pair<std::uint32_t, int>> delivered, wanted;  // sample, key
        std::uint32_t pos = 0;
        for (const auto& piece : plugin->pieces) {
            for (const auto& n : piece.events) delivered.emplace_back(pos + n.sample_offset, n.key);
            pos += piece.frames;
        }
        EXPECT_EQ(pos, c.frames);
        float gain = start_gain;
        std::size_t k = 0;
        for (std::uint32_t s = 0; s < std::max(c.frames, 1u); ++s) {
            for (; k < expected.size() && expected[k].at <= s; ++k) {
                if (expected[k].note)
                    wanted.emplace_back(expected[k].at, static_cast<int>(expected[k].order % 128));
                else
                    gain = expected[k].value;
            }
            if (c.frames > 0) {
                ASSERT_EQ(left[s], gain) << "sample " << s;
            }
        }
        EXPECT_EQ(plugin->gain.value(), gain);
        EXPECT_EQ(delivered, wanted);
    }
}

// Events in memory that count the reads the instance makes of them.
class CountingSource final : public InputEventSource {
public:
    explicit CountingSource(const std::vector<InputEvent>& events) : events_(events) {}
    void read(InputEventSink& sink, std::uint32_t first) const override {
        for (std::size_t i = first; i < events_.size(); ++i) {
            ++reads;
            InputEvent e = events_[i];
            e.seq = static_cast<std::uint32_t>(i);
            if (sink.wants(e.offset, e.seq) && !sink.add(e)) return;
        }
    }
    mutable std::size_t reads = 0;

private:
    const std::vector<InputEvent>& events_;
};

// A crowded block whose list is in time order, or made of a few such stretches (as VST3
// queues come one after the other), costs a few reads of each event, however many passes
// it takes: no pass reads again what earlier ones took.
TEST_F(BlockSplit, CrowdedBlocksAreReadAFewTimesNotOncePerPass) {
    plugin->record = false;
    constexpr std::uint32_t k_events = 200'000;
    const struct {
        const char* name;
        std::uint32_t (*offset)(std::uint32_t i);
    } cases[] = {
        {"time order", [](std::uint32_t i) { return i * 64 / k_events; }},
        {"one sample", [](std::uint32_t) { return 7u; }},
        {"twenty queues", [](std::uint32_t i) { return (i % (k_events / 20)) * 64 / (k_events / 20); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::uint32_t i = 0; i < k_events; ++i) events.push_back(param(c.offset(i), 0.5f));
        const CountingSource source(events);
        float* outs[2] = {left.data(), right.data()};
        instance->run_block(source, outs, 2, 64, std::nullopt);
        events.clear();
        EXPECT_LE(source.reads, 2 * k_events + k_events / 2);
    }
}

// A block whose plugin throws leaves the instance free: the next block plays.
TEST_F(BlockSplit, ABlockThatThrowsLeavesTheInstanceFree) {
    plugin->fail_process = true;
    events.push_back(param(0, 0.75f));
    float* outs[2] = {left.data(), right.data()};
    EXPECT_THROW(instance->run_block(InputEventSpan(events), outs, 2, 16, std::nullopt), std::runtime_error);
    events.clear();
    plugin->fail_process = false;
    plugin->pieces.clear();
    run(16);
    ASSERT_EQ(plugin->pieces.size(), 1u);  // a busy instance outputs silence without playing
    EXPECT_EQ(left[15], 0.75f);
}

TEST_F(BlockSplit, CrowdedBlocksDoNotAllocate) {
    plugin->record = false;
    for (std::uint32_t i = 0; i < 30'000; ++i) events.push_back(i % 2 ? param(i % 64, 0.5f) : note(i % 16, 60));
    const std::vector<InputEvent> crowded = events;
    run(64);  // warm-up
    tarnel_test::AllocationScope scope;
    for (int block = 0; block < 4; ++block) {
        float* outs[2] = {left.data(), right.data()};
        instance->run_block(InputEventSpan(crowded), outs, 2, 64, std::nullopt);
        instance->run_block(InputEventSpan(crowded), nullptr, 0, 64, std::nullopt);
    }
    EXPECT_EQ(scope.count(), 0u);
}

TEST_F(BlockSplit, SteadyStateBlocksDoNotAllocate) {
    plugin->record = false;
    run(64);  // warm-up
    events.reserve(40);
    tarnel_test::AllocationScope scope;
    for (int block = 0; block < 4; ++block) {
        for (std::uint32_t i = 0; i < 40; ++i) {
            events.push_back(i % 3 == 0 ? param(i, 0.01f * static_cast<float>(i)) : note(i, 60));
        }
        instance->run_block(InputEventSpan(events), nullptr, 0, 64, 120.0);
        run(64);
    }
    EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
}  // namespace wrapper
