// Raw MIDI bytes and host note events through the translator and its controller state.
// Input: a sequence of records. A tag byte below 0x80 starts a raw MIDI message (three bytes
// follow); 0x80..0xfe a host event (kind, 4-byte key, controller, 4-byte value, any bits);
// 0xff a host reset. Every action must end within one item per key plus the pedal item,
// name keys 0..127, carry note-on velocities in (0, 1], and leave every controller finite and
// in range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tarnel/src/notes/midi_bytes.h"
#include "tarnel/src/notes/midi_state.h"
#include "tarnel/src/notes/translate_note_event.h"

namespace {

using namespace tarnel::notes;

bool unit(float x) { return std::isfinite(x) && x >= 0.0f && x <= 1.0f; }

void check_state(const MidiState& m) {
    if (!(std::isfinite(m.bend) && m.bend >= -1.0f && m.bend <= 1.0f)) std::abort();
    if (!unit(m.mod_wheel) || !unit(m.aftertouch) || !unit(m.breath) || !unit(m.expression)) std::abort();
    // Keys are only held back while the pedal is down.
    if (!m.pedal && !m.sustained.empty()) std::abort();
}

void walk(NoteAction action) {
    for (int i = 0;; ++i) {
        if (i > 130) std::abort();  // 128 keys and a pedal item at most
        const NoteItem item = action.next();
        if (item.code == NoteItemCode::end) break;
        if (item.note > 127) std::abort();
        if (item.code == NoteItemCode::note_on && !(item.velocity > 0.0f && item.velocity <= 1.0f)) std::abort();
    }
    if (action.next().code != NoteItemCode::end) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MidiState midi;
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t tag = data[i++];
        NoteEvent event;
        if (tag < 0x80) {
            if (size - i < 3) break;
            event = note_event_from_midi(data[i], data[i + 1], data[i + 2], tag);
            i += 3;
            if (!(event.kind == NoteEventKind::other || event.has_note() || event.key == -1)) std::abort();
            if (event.kind != NoteEventKind::other && !unit(event.value)) std::abort();
        } else if (tag < 0xff) {
            if (size - i < 10) break;
            event.kind = static_cast<NoteEventKind>(data[i] % 8);
            std::memcpy(&event.key, data + i + 1, 4);
            event.controller = data[i + 5];
            std::memcpy(&event.value, data + i + 6, 4);
            event.sample_offset = tag;
            i += 10;
        } else {
            midi.reset();
            check_state(midi);
            continue;
        }
        walk(translate_note_event(event, midi));
        check_state(midi);
    }
    return 0;
}
