#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "fake_plugin.h"
#include "tests/support/alloc_counter.h"
#include "wrapper/core/instance.h"

namespace wrapper {
namespace {

using testing::FakePlugin;
using tarnel::notes::NoteEvent;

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
        instance->run_block(outs, 2, frames, std::nullopt);
    }
    FakePlugin* plugin;
    std::unique_ptr<Instance> instance;
    std::array<float, 256> left{}, right{};
};

TEST_F(BlockSplit, SplitsAtParameterChangesAndKeepsNotesInPlace) {
    instance->begin_block();
    // Added out of order, as VST3 queues deliver them.
    instance->add_event(note(20, 62));
    instance->add_event(param(16, 0.25f));
    instance->add_event(param(0, 1.0f));
    instance->add_event(note(0, 60));
    instance->add_event(param(40, 0.0f));
    instance->add_event(note(40, 64));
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
    instance->begin_block();
    instance->add_event(param(5, 0.75f));  // beyond a zero-length block: applied anyway
    run(0);
    ASSERT_EQ(plugin->pieces.size(), 1u);
    EXPECT_EQ(plugin->pieces[0].frames, 0u);
    EXPECT_EQ(plugin->gain.value(), 0.75f);
    EXPECT_EQ(left[0], -1.0f);

    instance->begin_block();
    instance->add_event(note(3, 70));  // beyond the block: clamped to its last sample
    run(1);
    ASSERT_EQ(plugin->pieces.size(), 2u);
    EXPECT_EQ(plugin->pieces[1].frames, 1u);
    ASSERT_EQ(plugin->pieces[1].events.size(), 1u);
    EXPECT_EQ(plugin->pieces[1].events[0].sample_offset, 0u);
    EXPECT_EQ(left[0], 0.75f);
}

TEST_F(BlockSplit, NullBuffersAndOversizedBlocksStaySafe) {
    instance->begin_block();
    instance->add_event(note(100, 60));
    instance->run_block(nullptr, 0, 200, std::nullopt);  // rendered to scratch in pieces of 64
    std::uint32_t total = 0;
    for (const auto& p : plugin->pieces) {
        EXPECT_LE(p.frames, 64u);
        total += p.frames;
    }
    EXPECT_EQ(total, 200u);
    plugin->pieces.clear();
    instance->begin_block();
    run(200);  // a host block beyond the announced maximum: cut into pieces the plugin can take
    total = 0;
    for (const auto& p : plugin->pieces) {
        EXPECT_LE(p.frames, 64u);
        total += p.frames;
    }
    EXPECT_EQ(total, 200u);
}

TEST_F(BlockSplit, NonFiniteValuesAreIgnored) {
    instance->begin_block();
    instance->add_event(param(0, std::numeric_limits<float>::quiet_NaN()));
    instance->add_event(param(1, std::numeric_limits<float>::infinity()));
    run(4);
    EXPECT_EQ(plugin->gain.value(), 0.5f);
}

TEST_F(BlockSplit, InactiveInstanceOutputsSilenceButKeepsParameterChanges) {
    instance->deactivate();
    instance->begin_block();
    instance->add_event(param(2, 0.125f));
    run(8);
    EXPECT_TRUE(plugin->pieces.empty());
    EXPECT_EQ(left[0], 0.0f);
    EXPECT_EQ(left[7], 0.0f);
    EXPECT_EQ(plugin->gain.value(), 0.125f);
}

TEST_F(BlockSplit, LatencyChangeIsReportedOnce) {
    EXPECT_EQ(instance->latency(), 0u);
    plugin->latency = 31;
    instance->begin_block();
    run(8);
    EXPECT_EQ(instance->latency(), 31u);
    EXPECT_TRUE(instance->take_latency_change());
    EXPECT_FALSE(instance->take_latency_change());
    run(8);
    EXPECT_FALSE(instance->take_latency_change());
    plugin->latency = 0;
    run(8);
    EXPECT_TRUE(instance->take_latency_change());
    EXPECT_EQ(instance->latency(), 0u);
}

TEST_F(BlockSplit, SteadyStateBlocksDoNotAllocate) {
    plugin->record = false;
    run(64);  // warm-up
    tarnel_test::AllocationScope scope;
    for (int block = 0; block < 4; ++block) {
        instance->begin_block();
        for (std::uint32_t i = 0; i < 40; ++i) {
            instance->add_event(i % 3 == 0 ? param(i, 0.01f * static_cast<float>(i)) : note(i, 60));
        }
        run(64);
        instance->run_block(nullptr, 0, 64, 120.0);
    }
    EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
}  // namespace wrapper
