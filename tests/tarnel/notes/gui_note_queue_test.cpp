/*
 * Tests the queue that carries notes from the editor to the audio side, and the held-note mask
 * stored with it. Pushing waits for the lock, while both drain calls give up at once when it is
 * taken and leave the events queued. The mask is two atomic 64-bit words that can be changed
 * without going through the queue.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "tarnel/src/notes/gui_note_queue.h"
#include "tests/support/alloc_counter.h"

namespace tarnel::notes {
namespace {

TEST(GuiNoteQueue, DrainsOldestFirstAndEmpties) {
    GuiNoteQueue q;
    q.push(GuiNoteEvent::note_on(60, 0.7f));
    q.push(GuiNoteEvent::note_off(60));
    std::vector<GuiNoteEvent> seen;
    EXPECT_TRUE(q.try_drain([&](const GuiNoteEvent& e) { seen.push_back(e); }));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].is_note_off());
    EXPECT_EQ(seen[0].velocity, 0.7f);
    EXPECT_TRUE(seen[1].is_note_off());
    EXPECT_EQ(seen[1].velocity, 0.0f);
    EXPECT_EQ(q.pending(), 0u);
}

TEST(GuiNoteQueue, BusyLockLeavesEventsForTheNextBlock) {
    GuiNoteQueue q;
    q.push(GuiNoteEvent::note_on(60, 0.7f));
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    // One drain holds the lock (inside its callback) while a second one tries.
    std::thread holder([&] {
        q.try_drain([&](const GuiNoteEvent&) {
            // Set from inside the callback, so once the main thread sees it the lock is certainly
            // held.
            inside = true;
            while (!release) std::this_thread::yield();
        });
    });
    while (!inside) std::this_thread::yield();
    int called = 0;
    EXPECT_FALSE(q.try_drain([&](const GuiNoteEvent&) { ++called; }));
    std::array<GuiNoteEvent, 4> out{};
    // Zero is also what an empty queue gives; the bool from try_drain is what tells busy from
    // empty.
    EXPECT_EQ(q.try_drain_into(out), 0u);
    EXPECT_EQ(called, 0);
    // The editor's push waits for the lock instead of failing.
    std::thread editor([&] { q.push(GuiNoteEvent::note_on(64, 0.7f)); });
    // This must come before the joins: the holder spins until it is set, and the editor may be
    // waiting for the holder's lock.
    release = true;
    holder.join();
    editor.join();
    std::vector<int> notes;
    EXPECT_TRUE(q.try_drain([&](const GuiNoteEvent& e) { notes.push_back(e.note); }));
    // Note 60 went to the holder's drain, so the late push of 64 is all that remains.
    EXPECT_EQ(notes, std::vector<int>{64});
}

TEST(GuiNoteQueue, DrainNeverAllocatesEvenAfterGrowth) {
    GuiNoteQueue q;
    // The pushes may allocate as the storage grows, so they stay outside the counted scope.
    for (int i = 0; i < 100; ++i) q.push(GuiNoteEvent::note_on(static_cast<std::uint8_t>(i), 0.5f));
    int count = 0;
    {
        tarnel_test::AllocationScope scope;
        EXPECT_TRUE(q.try_drain([&](const GuiNoteEvent&) { ++count; }));
        EXPECT_EQ(scope.count(), 0u);
    }
    EXPECT_EQ(count, 100);
    for (int i = 0; i < 10; ++i) q.push(GuiNoteEvent::note_off(static_cast<std::uint8_t>(i)));
    std::array<GuiNoteEvent, 4> out{};
    {
        tarnel_test::AllocationScope scope;
        EXPECT_EQ(q.try_drain_into(out), 4u);
        EXPECT_EQ(q.try_drain_into(out), 4u);
        EXPECT_EQ(scope.count(), 0u);
    }
    // Ten events leave in fours: 0 to 3, then 4 to 7 overwrite the array, and 8 and 9 stay
    // pending.
    EXPECT_EQ(out[0].note, 4);
    EXPECT_EQ(q.pending(), 2u);
}

TEST(GuiNoteQueue, HeldMaskCoversBothWordsAndIgnoresBadNotes) {
    GuiNoteQueue q;
    q.set_held(0);
    // Notes 63 and 64 sit on either side of the word boundary: the last bit of word 0 and the
    // first of word 1.
    q.set_held(63);
    q.set_held(64);
    q.set_held(127);
    q.set_held(128);
    q.set_held(-1);
    auto held = unpack_held_notes(q);
    int on = 0;
    for (bool b : held) on += b ? 1 : 0;
    // Four of six calls count, since 128 and -1 set nothing.
    EXPECT_EQ(on, 4);
    EXPECT_TRUE(held[0] && held[63] && held[64] && held[127]);
    q.clear_held(63);
    EXPECT_FALSE(q.is_held(63));
    EXPECT_TRUE(q.is_held(64));
    q.held_words()[1].fetch_or(std::uint64_t{1} << 1);  // note 65, as the voice manager sets it
    EXPECT_TRUE(q.unpack_held_notes()[65]);
    q.clear_all_held();
    for (bool b : q.unpack_held_notes()) EXPECT_FALSE(b);
}

}  // namespace
}  // namespace tarnel::notes
