/*
 * Builds note actions as small state machines and steps them one item per next() call. Each
 * factory fills only the fields its kind reads, and next() uses those fields up, so an action can
 * be walked once. Copy it beforehand to walk it again.
 */
#include "tarnel/src/notes/note_action.h"

#include <bit>

namespace tarnel::notes {

std::uint8_t NoteSet::pop_lowest() {
    const int w = words[0] != 0 ? 0 : 1;
    const int bit = std::countr_zero(words[w]);
    // Subtracting 1 flips the lowest set bit and the zeros below it, so 0b1100 becomes 0b1000
    // after bit 2 is returned.
    words[w] &= words[w] - 1;  // clear the lowest set bit
    return static_cast<std::uint8_t>(w * 64 + bit);
}

NoteAction NoteAction::single(NoteItem item) {
    NoteAction a(Kind::voice_event);
    a.has_item_ = true;
    a.item_ = item;
    return a;
}

NoteAction NoteAction::release_range(std::uint8_t lo, std::uint8_t hi) {
    NoteAction a(Kind::release_range);
    a.cursor_ = lo;
    a.hi_ = hi;
    return a;
}

NoteAction NoteAction::choke_range(std::uint8_t lo, std::uint8_t hi) {
    NoteAction a(Kind::choke_range);
    a.cursor_ = lo;
    a.hi_ = hi;
    return a;
}

NoteAction NoteAction::release_sustained(NoteSet sustained) {
    NoteAction a(Kind::release_sustained);
    a.pedal_pending_ = true;
    a.set_ = sustained;
    return a;
}

NoteItem NoteAction::next() {
    switch (kind_) {
        case Kind::voice_event:
            if (has_item_) {
                has_item_ = false;
                return item_;
            }
            return {};
        case Kind::release_range:
        case Kind::choke_range:
            if (cursor_ <= hi_) {
                // The cursor is wider than a note, so after note 127 it reaches 128 and ends the
                // range. A range with lo above hi yields nothing.
                const auto note = static_cast<std::uint8_t>(cursor_++);
                return {kind_ == Kind::release_range ? NoteItemCode::release : NoteItemCode::choke, note, 0.0f};
            }
            return {};
        case Kind::release_sustained:
            // The pedal item comes out even when no notes were sustained.
            if (pedal_pending_) {
                pedal_pending_ = false;
                return {NoteItemCode::pedal_change, 0, 0.0f};
            }
            if (!set_.empty()) return {NoteItemCode::release, set_.pop_lowest(), 0.0f};
            return {};
    }
    return {};
}

}  // namespace tarnel::notes
