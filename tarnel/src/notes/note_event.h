#pragma once
// A host note event in the form the note translator reads, independent of the plug-in format:
// the wrapper converts CLAP and VST3 events (and raw MIDI bytes, see midi_bytes.h) into it.
#include <cstdint>

namespace tarnel::notes {

enum class NoteEventKind : std::uint8_t {
    note_on,
    note_off,
    choke,
    channel_pressure,
    pitch_bend,
    midi_cc,
    other,  // every kind the instrument ignores
};

struct NoteEvent {
    NoteEventKind kind = NoteEventKind::other;
    // Sample position inside the block.
    std::uint32_t sample_offset = 0;
    // The host's key; a value outside 0..127 (such as the wildcard -1) means "no note".
    std::int32_t key = -1;
    // Controller number of a MIDI controller event.
    std::uint8_t controller = 0;
    // Note-on velocity 0..1, or the value of a pressure, bend (0..1, 0.5 = centre) or
    // controller (0..1) event.
    float value = 0.0f;

    bool has_note() const { return key >= 0 && key <= 127; }
    std::uint8_t note() const { return static_cast<std::uint8_t>(key); }

    static NoteEvent note_on(std::int32_t key, float velocity, std::uint32_t offset = 0) {
        return {NoteEventKind::note_on, offset, key, 0, velocity};
    }
    static NoteEvent note_off(std::int32_t key, std::uint32_t offset = 0) {
        return {NoteEventKind::note_off, offset, key, 0, 0.0f};
    }
    static NoteEvent choke(std::int32_t key, std::uint32_t offset = 0) {
        return {NoteEventKind::choke, offset, key, 0, 0.0f};
    }
    static NoteEvent channel_pressure(float value, std::uint32_t offset = 0) {
        return {NoteEventKind::channel_pressure, offset, -1, 0, value};
    }
    static NoteEvent pitch_bend(float value, std::uint32_t offset = 0) {
        return {NoteEventKind::pitch_bend, offset, -1, 0, value};
    }
    static NoteEvent cc(std::uint8_t controller, float value, std::uint32_t offset = 0) {
        return {NoteEventKind::midi_cc, offset, -1, controller, value};
    }
};

}  // namespace tarnel::notes
