#include "tarnel/src/notes/drain_gui_notes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/alloc_counter.h"

namespace tarnel::notes {
namespace {

struct Fixture {
    GuiNoteQueue queue;
    voice::VoiceManager voices;
    voice::VoiceParamsLink link() { return {queue.held_words(), nullptr, nullptr}; }
    int sounding(int note) const {
        int n = 0;
        for (const auto& v : voices.voices()) n += (v.active && !v.released && v.note == note) ? 1 : 0;
        return n;
    }
};

TEST(DrainGuiNotes, OnAndOffInOneBlockActInOrder) {
    Fixture f;
    f.queue.push(GuiNoteEvent::note_on(60, 0.7f));
    f.queue.push(GuiNoteEvent::note_off(60));
    EXPECT_TRUE(drain_gui_notes(f.queue, f.voices, f.link()));
    // Note-on first, so the voice exists and is released; the key shows up.
    EXPECT_TRUE(f.voices.voices()[0].active);
    EXPECT_TRUE(f.voices.voices()[0].released);
    EXPECT_FLOAT_EQ(f.voices.voices()[0].velocity, 0.7f);
    EXPECT_FALSE(f.queue.unpack_held_notes()[60]);
    EXPECT_EQ(f.queue.pending(), 0u);
}

TEST(DrainGuiNotes, DrainDoesNotAllocate) {
    Fixture f;
    for (int i = 0; i < 40; ++i) f.queue.push(GuiNoteEvent::note_on(static_cast<std::uint8_t>(i), 0.7f));
    tarnel_test::AllocationScope scope;
    EXPECT_TRUE(drain_gui_notes(f.queue, f.voices, f.link()));
    EXPECT_EQ(scope.count(), 0u);
}

// The editor thread pushes a long burst, holding the lock for each append, while the audio
// side drains without waiting: a drain that finds the lock taken plays nothing, and every
// event still acts later, in push order. The editor first holds the lock until the audio side
// has found it taken, so the busy path surely runs.
TEST(DrainGuiNotes, BusyQueueDelaysNeverLoses) {
    Fixture f;
    constexpr int k_events = 20000;
    f.queue.push(GuiNoteEvent::note_off(1));  // taken by the editor's own drain below
    std::atomic<bool> holding{false};
    std::atomic<bool> seen_busy{false};
    std::atomic<bool> done{false};
    std::thread editor([&] {
        f.queue.try_drain([&](const GuiNoteEvent&) {
            holding.store(true);
            while (!seen_busy.load()) std::this_thread::yield();
        });
        for (int i = 0; i < k_events; ++i) {
            const auto note = static_cast<std::uint8_t>(64 + (i % 2));
            f.queue.push(i % 4 < 2 ? GuiNoteEvent::note_on(note, 0.5f) : GuiNoteEvent::note_off(note));
        }
        done.store(true);
    });
    while (!holding.load()) std::this_thread::yield();
    int busy = 0;
    int drained = 0;
    while (!done.load()) {
        const std::uint64_t started = f.voices.note_counter;
        if (drain_gui_notes(f.queue, f.voices, f.link())) {
            ++drained;
        } else {
            ASSERT_EQ(f.voices.note_counter, started) << "a busy drain played something";
            ++busy;
            seen_busy.store(true);
        }
    }
    editor.join();
    ASSERT_TRUE(drain_gui_notes(f.queue, f.voices, f.link()));
    RecordProperty("busy_drains", busy);
    RecordProperty("drains", drained);
    EXPECT_GT(busy, 0);

    EXPECT_EQ(f.queue.pending(), 0u);
    // Every note-on was followed by its note-off: nothing is held at the end.
    EXPECT_EQ(f.voices.note_counter, static_cast<std::uint64_t>(8));  // the first eight started; the rest stole
    EXPECT_EQ(f.sounding(64), 0);
    EXPECT_EQ(f.sounding(65), 0);
    EXPECT_FALSE(f.queue.unpack_held_notes()[64]);
    EXPECT_FALSE(f.queue.unpack_held_notes()[65]);
    int pending_released = 0;
    for (const auto& v : f.voices.voices()) pending_released += v.pending_released ? 1 : 0;
    EXPECT_EQ(pending_released, 8);
}

}  // namespace
}  // namespace tarnel::notes
