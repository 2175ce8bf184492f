/*
 * Decodes one channel message by its status nibble, scaling data bytes to the ranges NoteEvent
 * expects.
 */
#include "tarnel/src/notes/midi_bytes.h"

namespace tarnel::notes {

NoteEvent note_event_from_midi(std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::uint32_t sample_offset) {
    // Dropping the top bit keeps keys in 0..127 and scaled values at or below 1.
    const std::uint8_t d1 = data1 & 0x7f;
    const std::uint8_t d2 = data2 & 0x7f;
    // The low nibble is the channel, so 0x93 is handled as 0x90.
    switch (status & 0xf0) {
        case 0x80: return NoteEvent::note_off(d1, sample_offset);
        case 0x90:
            if (d2 == 0) return NoteEvent::note_off(d1, sample_offset);
            return NoteEvent::note_on(d1, static_cast<float>(d2) / 127.0f, sample_offset);
        case 0xb0: return NoteEvent::cc(d1, static_cast<float>(d2) / 127.0f, sample_offset);
        case 0xd0: return NoteEvent::channel_pressure(static_cast<float>(d1) / 127.0f, sample_offset);
        case 0xe0: {
            // The first data byte holds the low seven bits: bytes 0 and 64 give 8192.
            const unsigned value14 = static_cast<unsigned>(d1) | (static_cast<unsigned>(d2) << 7);
            return NoteEvent::pitch_bend(static_cast<float>(value14) / 16383.0f, sample_offset);
        }
        default: break;
    }
    NoteEvent e;
    e.sample_offset = sample_offset;
    return e;
}

}  // namespace tarnel::notes
