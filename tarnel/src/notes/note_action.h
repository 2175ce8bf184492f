#pragma once
// What one host note event means for the voices: zero or more voice items, yielded one at a
// time. Fixed size (the sustained-note set is copied by value), so the audio thread can make
// and walk actions without allocating.
#include <cstdint>

namespace tarnel::notes {

// Item codes as the engine dispatches them: note-on to note_on, release to note_off, choke to
// choke_note; a pedal change carries no voice work.
enum class NoteItemCode : std::uint8_t {
    note_on = 0,
    release = 1,
    choke = 2,
    pedal_change = 3,
    end = 255,
};

struct NoteItem {
    NoteItemCode code = NoteItemCode::end;
    std::uint8_t note = 0;
    float velocity = 0.0f;  // note-on only
};

// A 128-bit note set: notes 0..63 in words[0] (bit = note), 64..127 in words[1].
struct NoteSet {
    std::uint64_t words[2] = {0, 0};

    void insert(std::uint8_t note) {
        if (note < 128) words[note >> 6] |= std::uint64_t{1} << (note & 63);
    }
    void erase(std::uint8_t note) {
        if (note < 128) words[note >> 6] &= ~(std::uint64_t{1} << (note & 63));
    }
    bool contains(std::uint8_t note) const { return note < 128 && ((words[note >> 6] >> (note & 63)) & 1u) != 0; }
    bool empty() const { return words[0] == 0 && words[1] == 0; }
    void clear() { words[0] = words[1] = 0; }
    // Removes and returns the lowest note; the set must not be empty.
    std::uint8_t pop_lowest();
};

class NoteAction {
public:
    enum class Kind : std::uint8_t { voice_event, release_range, choke_range, release_sustained };

    static NoteAction none() { return NoteAction(Kind::voice_event); }
    static NoteAction single(NoteItem item);
    static NoteAction note_on(std::uint8_t note, float velocity) { return single({NoteItemCode::note_on, note, velocity}); }
    static NoteAction pedal_change() { return single({NoteItemCode::pedal_change, 0, 0.0f}); }
    static NoteAction release_range(std::uint8_t lo, std::uint8_t hi);
    static NoteAction choke_range(std::uint8_t lo, std::uint8_t hi);
    static NoteAction release_sustained(NoteSet sustained);

    // The next item, then `end` forever.
    NoteItem next();

    Kind kind() const { return kind_; }

private:
    explicit NoteAction(Kind kind) : kind_(kind) {}

    Kind kind_;
    bool has_item_ = false;       // voice event: item not yet yielded
    bool pedal_pending_ = false;  // release sustained: the pedal item comes first
    std::uint16_t cursor_ = 0;    // ranges: next note (up to 128 so hi = 127 can end)
    std::uint16_t hi_ = 0;
    NoteItem item_{};
    NoteSet set_{};
};

}  // namespace tarnel::notes
