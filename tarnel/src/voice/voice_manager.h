#pragma once
// The eight voices and who plays which note: first idle voice, else a stolen one after a 3 ms
// fade; release, choke, reset, glide start and the envelope positions of the newest voice.
// Audio thread only; nothing here allocates, locks or fails.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "tarnel/src/voice/envelope_snapshot.h"
#include "tarnel/src/voice/voice.h"

namespace karvel {
class ModFeed;
}

namespace tarnel::voice {

inline constexpr std::size_t k_voice_count = 8;

// What a note start reads from the parameter tree: the "Portamento" switch, the "Line
// Select" value, both lines' pitch envelopes (plain values; line 2's is line 1's in line
// select 3) and the velocity group.
struct NoteStartSettings {
    bool portamento_on = false;
    std::array<EnvelopeSnapshot, 2> dco_envelopes{};
    float velocity_sensitivity = 0.5f;
    float velocity_curve = 0.0f;
};

// How the voice manager reaches the shared parameter tree. Settings are read only when a voice
// actually starts (a fade that ends, a free voice), never per sample.
struct VoiceParamsLink {
    // The held-note mask: two words, notes 0..63 then 64..127. May be null (no display).
    std::atomic<std::uint64_t>* held_words = nullptr;
    NoteStartSettings (*read_settings)(const void* source) = nullptr;
    const void* source = nullptr;

    NoteStartSettings settings() const { return read_settings ? read_settings(source) : NoteStartSettings{}; }
};

// Level (0..1) and stage (0..7) of one envelope as the editor draws it.
struct EnvelopePosition {
    float level;
    float stage;
};

class VoiceManager {
public:
    // Eight template voices, voice k carrying the generator seeds of index k.
    VoiceManager();

    void note_on(float velocity, std::uint8_t note, const VoiceParamsLink& link);
    void note_off(std::uint8_t note, const VoiceParamsLink& link);
    void choke_note(std::uint8_t note, const VoiceParamsLink& link);
    // Once per sample, after the sample's events and before the voices run. Returns the voices
    // whose fade ended (bit k for voice k): restarted with their pending note, or idle.
    std::uint32_t advance_voice_fades(float sample_rate, const VoiceParamsLink& link);
    // Whether some active voice is fading (a steal or a choke).
    bool any_fading() const;
    // Every voice idle at once, pending notes dropped, held-note mask cleared.
    void reset_voices(const VoiceParamsLink& link);
    void start_voice(std::size_t k, float velocity, std::uint8_t note, const VoiceParamsLink& link);

    // DCO, DCW, DCA of line 1, then of line 2, of the newest active voice; (NaN, 0) each
    // when none is active.
    void envelope_positions(std::array<EnvelopePosition, 6>& out) const;
    // The same, stored as twelve floats (level, stage, level, stage ...) into a feed.
    void envelope_positions(karvel::ModFeed& out) const;

    // Index of the active voice with the largest age (the later index on a tie), or -1.
    int newest_active_voice() const;

    std::array<Voice, k_voice_count>& voices() { return voices_; }
    const std::array<Voice, k_voice_count>& voices() const { return voices_; }

    std::uint32_t played = 0;  // 1 once a voice started since construction or reset
    float last_note = 0.0f;    // note of the latest start; read only while `played`
    std::uint64_t note_counter = 0;
    // Counts the note operations (on, off, choke, reset): a change means voices may have
    // changed from outside the sample loop.
    std::uint64_t revision = 0;
    float vibrato_phase = 0.0f;  // shared vibrato, advanced by the engine
    float vibrato_time = 0.0f;

private:
    std::array<Voice, k_voice_count> voices_;
};

// The voice to take when all are busy: not fading before fading, released before held, among
// released the quieter (IEEE total order of the louder DCA runner), then the older; the
// earlier index on a full tie. 0 for n below 2.
std::size_t choose_voice_to_steal(const Voice* voices, std::size_t n);

// The voice's "Random" source value for note counter c: SplitMix64 of c * 0x94D049BB133111EB,
// top 24 bits, mapped to [-1, 1).
float note_random_value(std::uint64_t note_counter);

// Held-note mask bit operations (sequentially consistent read-modify-writes); notes of 128
// or more have no bit.
void set_held_note(std::atomic<std::uint64_t>* words, std::uint8_t note);
void clear_held_note(std::atomic<std::uint64_t>* words, std::uint8_t note);

}  // namespace tarnel::voice
