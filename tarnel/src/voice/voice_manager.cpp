/*
 * Shares eight voices among incoming notes and keeps their fades, ages and held-note bits. note_on
 * starts an idle voice at once, or else marks one for a fade and parks the note in its pending
 * fields. advance_voice_fades, run once per sample after the events, finishes that fade and calls
 * start_voice with the parked note. note_off and choke_note therefore look at both the sounding
 * and the pending note. Age comes from note_counter, which orders voices for stealing, picks the
 * glide start and seeds the random value.
 */
#include "tarnel/src/voice/voice_manager.h"

#include <bit>
#include <cmath>
#include <limits>

#include "karvel/src/feeds/mod_feed.h"
#include "karvel/src/util/numeric.h"
#include "tarnel/src/modulation/velocity_curve.h"
#include "tarnel/src/voice/voice_scales.h"

namespace tarnel::voice {

namespace {

// A voice's loudness for stealing: the louder DCA runner, a NaN level yielding to the other.
float steal_level(const Voice& v) { return std::fmax(v.dca[0].level, v.dca[1].level); }

// IEEE 754 totalOrder as a signed integer key (-NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN).
std::int32_t total_order_key(float x) {
    const auto bits = std::bit_cast<std::int32_t>(x);
    // For a negative float the shift yields 0x7FFFFFFF, which flips every bit but the sign, so
    // larger magnitudes sort lower; positives stay as they are. -0 (0x80000000) becomes -1, just
    // below +0 at 0.
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

// True when `cand` is strictly preferred to `best` for stealing.
bool preferred_for_steal(const Voice& cand, const Voice& best) {
    const bool cand_playing = cand.fade_state == FadeState::Playing;
    const bool best_playing = best.fade_state == FadeState::Playing;
    // A fading voice may already carry a pending note, so one is taken only when no voice is
    // playing normally.
    if (cand_playing != best_playing) return cand_playing;
    if (cand.released != best.released) return cand.released;
    if (cand.released) {
        // Integer keys keep the order consistent even when both runner levels are NaN, where a
        // plain float comparison would be false both ways.
        const std::int32_t a = total_order_key(steal_level(cand));
        const std::int32_t b = total_order_key(steal_level(best));
        if (a != b) return a < b;
    }
    return cand.age < best.age;
}

bool dca_finished(const Voice& v) { return v.dca[0].finished && v.dca[1].finished; }

}  // namespace

void set_held_note(std::atomic<std::uint64_t>* words, std::uint8_t note) {
    if (words == nullptr || note >= 128) return;
    // Note 70 lands in word 1, bit 6. The atomic OR leaves the other notes' bits alone even if
    // another thread touches the word.
    words[note >> 6].fetch_or(std::uint64_t{1} << (note & 63), std::memory_order_seq_cst);
}

void clear_held_note(std::atomic<std::uint64_t>* words, std::uint8_t note) {
    if (words == nullptr || note >= 128) return;
    words[note >> 6].fetch_and(~(std::uint64_t{1} << (note & 63)), std::memory_order_seq_cst);
}

std::size_t choose_voice_to_steal(const Voice* voices, std::size_t n) {
    if (n < 2) return 0;
    std::size_t best = 0;
    for (std::size_t i = 1; i < n; ++i)
        if (preferred_for_steal(voices[i], voices[best])) best = i;
    return best;
}

float note_random_value(std::uint64_t note_counter) {
    std::uint64_t z = note_counter * 0x94D049BB133111EBull;
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    // 24 bits fit a float exactly, so u cannot round up to 1: the largest result is 1 - 2^-23, the
    // smallest -1.
    const float u = static_cast<float>(z >> 40) * 0x1p-24f;
    return 2.0f * u - 1.0f;
}

VoiceManager::VoiceManager() {
    for (std::uint32_t k = 0; k < k_voice_count; ++k) voices_[k] = seeded_voice(k);
}

int VoiceManager::newest_active_voice() const {
    int newest = -1;
    for (std::size_t k = 0; k < k_voice_count; ++k) {
        const Voice& v = voices_[k];
        if (v.active && (newest < 0 || v.age >= voices_[static_cast<std::size_t>(newest)].age)) newest = static_cast<int>(k);
    }
    return newest;
}

void VoiceManager::note_on(float velocity, std::uint8_t note, const VoiceParamsLink& link) {
    ++revision;
    // Editor or host may hand anything; a voice only ever sees 0..1 (NaN as silence).
    const float v = karvel::num::clamp_ignore_nan(velocity, 0.0f, 1.0f);
    for (std::size_t k = 0; k < k_voice_count; ++k) {
        if (!voices_[k].active) {
            start_voice(k, v, note, link);
            return;
        }
    }
    // The old note keeps sounding through its fade; the new one waits in the pending fields,
    // replacing any note already waiting there.
    Voice& stolen = voices_[choose_voice_to_steal(voices_.data(), k_voice_count)];
    // Restarting the countdown of a voice halfway through its fade would make its gain jump back
    // up.
    if (stolen.fade_state == FadeState::Playing) stolen.fade_countdown = 1.0f;  // a running fade keeps its place
    stolen.fade_state = FadeState::FadingToRetrigger;
    stolen.pending_velocity = v;
    stolen.pending_note = note;
    // The flag may be left from a pending note that this one replaces.
    stolen.pending_released = false;
    set_held_note(link.held_words, note);
}

void VoiceManager::note_off(std::uint8_t note, const VoiceParamsLink& link) {
    ++revision;
    for (Voice& v : voices_) {
        // Both tests run for each voice, since a stolen voice can have the same note sounding and
        // pending. Release only sets a flag; the voice stays active.
        if (v.active && !v.released && v.note == note) v.released = true;
        if (v.fade_state == FadeState::FadingToRetrigger && v.pending_note == note) v.pending_released = true;
    }
    clear_held_note(link.held_words, note);
}

void VoiceManager::choke_note(std::uint8_t note, const VoiceParamsLink& link) {
    ++revision;
    for (Voice& v : voices_) {
        if (!v.active) continue;
        // Here only the pending note matters: the sounding one is already fading, so choking it
        // must not cancel its successor.
        if (v.fade_state == FadeState::FadingToRetrigger) {
            if (v.pending_note == note) {
                // The steal fade runs on and leaves the voice idle.
                v.fade_state = FadeState::FadingOut;
                v.pending_released = false;
            }
        } else if (v.fade_state == FadeState::Playing && v.note == note) {
            v.fade_countdown = 1.0f;
            v.fade_state = FadeState::FadingOut;
            v.pending_released = false;
        }
    }
    clear_held_note(link.held_words, note);
}

// Uses the same test as advance_voice_fades, so false means that call would change nothing.
bool VoiceManager::any_fading() const {
    for (const Voice& v : voices_)
        if (v.active && v.fade_state != FadeState::Playing) return true;
    return false;
}

std::uint32_t VoiceManager::advance_voice_fades(float sample_rate, const VoiceParamsLink& link) {
    std::uint32_t ended_fades = 0;
    // At 44100 Hz the fade spans 132.3 steps and ends on the 133rd sample. The floor of 1 avoids
    // dividing by zero.
    const float step = 1.0f / std::fmax(0.003f * sample_rate, 1.0f);
    // An infinite rate would give a step of 0 and a fade without end, so an unusable rate ends
    // fades at once.
    const bool usable_rate = sample_rate > 0.0f && std::isfinite(sample_rate);
    for (std::size_t k = 0; k < k_voice_count; ++k) {
        Voice& v = voices_[k];
        if (!v.active || v.fade_state == FadeState::Playing) continue;
        // A released voice with both DCA runners finished has nothing left to fade, so its pending
        // note need not wait.
        const bool silent = v.released && dca_finished(v);
        if (usable_rate && !silent) {
            v.fade_countdown -= step;
            if (v.fade_countdown > 0.0f) {
                const float c = v.fade_countdown;
                // Smoothstep: 1 at c = 1, 0.5 at c = 0.5 and 0 at c = 0, flat at both ends to
                // avoid a click.
                v.fade_gain = (3.0f - 2.0f * c) * c * c;
                continue;
            }
        }
        // The fade ends on this sample.
        ended_fades |= 1u << k;
        // Copied first because the flag is cleared below, and again by start_voice.
        const bool pending_released = v.pending_released;
        const FadeState ended = v.fade_state;
        v.fade_state = FadeState::Playing;
        v.fade_countdown = 1.0f;
        v.pending_released = false;
        if (ended == FadeState::FadingToRetrigger) {
            start_voice(k, v.pending_velocity, v.pending_note, link);
            if (pending_released) {
                // The key went up during the fade: the note starts already released.
                v.released = true;
                // Must follow start_voice, which clears released and sets the note's bit again.
                clear_held_note(link.held_words, v.pending_note);
            }
        } else {
            v.active = false;
            v.released = false;
            v.fade_gain = 1.0f;
        }
    }
    return ended_fades;
}

void VoiceManager::reset_voices(const VoiceParamsLink& link) {
    ++revision;
    for (Voice& v : voices_) {
        v.active = false;
        v.released = false;
        v.fade_gain = 1.0f;
        // Leaving the retrigger state is enough to drop a pending note, as its fields are read
        // only in that state.
        v.fade_state = FadeState::Playing;
        v.fade_countdown = 1.0f;
        v.pending_released = false;
        v.ring_dc = {};
    }
    // The next note then glides from nowhere but itself. note_counter runs on, so ages keep
    // rising.
    played = 0;
    for (unsigned n = 0; n < 128; ++n) clear_held_note(link.held_words, static_cast<std::uint8_t>(n));
}

void VoiceManager::start_voice(std::size_t k, float velocity, std::uint8_t note, const VoiceParamsLink& link) {
    const NoteStartSettings settings = link.settings();
    const float n = static_cast<float>(note);

    // 1. Is a key held (voice k itself counts when it is retriggered)?
    bool key_held = false;
    // Must run before voice k is changed below: a retriggered voice still shows its old note's
    // state here.
    for (const Voice& v : voices_) key_held = key_held || (v.active && !v.released);

    // 2. Glide start: on from wherever the newest note has got to.
    float glide_start = n;
    if (settings.portamento_on) {
        const int newest = newest_active_voice();
        if (newest >= 0) {
            // With the newest voice at 66 on its way from 60 to 72, the new note starts gliding
            // from 66, not 72.
            glide_start = voices_[static_cast<std::size_t>(newest)].glide_pitch;
        } else if (played != 0) {
            glide_start = last_note;
        }
    }

    // 3, 4. Note counter; a phrase's first note restarts the vibrato.
    ++note_counter;
    // Overlapping notes share one running vibrato, so restarting it here would disturb those still
    // held.
    if (!key_held) {
        vibrato_phase = 0.0f;
        vibrato_time = 0.0f;
    }

    Voice& v = voices_[k];
    // 5.
    v.active = true;
    v.released = false;
    v.fade_countdown = 1.0f;
    v.pending_released = false;
    v.fade_gain = 1.0f;
    v.fade_state = FadeState::Playing;
    v.glide_pitch = glide_start;
    // 6, 7.
    played = 1;
    last_note = n;
    v.note = note;
    v.velocity = velocity;
    v.age = note_counter;
    // 8. Running state restarts.
    v.phase = {0.0f, 0.0f};
    v.wave_toggle = {0, 0};
    v.noise_phase = 0.0f;
    // Zero makes the first noise sample draw a new sign; the generator state itself carries on.
    v.noise_countdown = 0;
    v.ring_dc = {};
    // update_key_follow compares only the settings, so without this the multipliers of the
    // previous note would stay in use.
    v.invalidate_key_follow();
    v.env1.start();
    v.env2.start();
    v.time = 0.0f;
    // 9. LFO phases 0 and a fresh sample-and-hold value each, LFO 1 first.
    v.lfo1.start();
    v.lfo2.start();
    // 10, 11.
    v.random_value = note_random_value(note_counter);
    v.velocity_gain = modulation::velocity_curve(velocity, settings.velocity_sensitivity, settings.velocity_curve);
    // 12, 13. Pitch envelopes are fixed for the note; the runners start over.
    v.dco_envelope = settings.dco_envelopes;
    // The pitch envelope copied above serves the whole note, whereas voice_control reads the
    // timbre and amplitude envelopes from its context as they change.
    for (int l = 0; l < 2; ++l) {
        v.dco[l].clear();
        v.dcw[l].clear();
        v.dca[l].clear();
    }
    // 14.
    set_held_note(link.held_words, note);
}

void VoiceManager::envelope_positions(std::array<EnvelopePosition, 6>& out) const {
    const int newest = newest_active_voice();
    if (newest < 0) {
        // A NaN level marks "no voice"; an active voice's levels are clamped, so they cannot be
        // mistaken for it.
        out.fill({std::numeric_limits<float>::quiet_NaN(), 0.0f});
        return;
    }
    const Voice& v = voices_[static_cast<std::size_t>(newest)];
    auto pos = [](const EnvelopeRunner& r, float full) {
        return EnvelopePosition{karvel::num::clamp_ignore_nan(r.level / full, 0.0f, 1.0f), static_cast<float>(r.stage)};
    };
    for (std::size_t l = 0; l < 2; ++l) {
        // Pitch levels have their own full scale: 61.5 of 123 shows as 0.5, as does 49.5 of 99 for
        // the other two.
        out[3 * l] = pos(v.dco[l], 123.0f);
        out[3 * l + 1] = pos(v.dcw[l], k_stage_full_scale);
        out[3 * l + 2] = pos(v.dca[l], k_stage_full_scale);
    }
}

void VoiceManager::envelope_positions(karvel::ModFeed& out) const {
    std::array<EnvelopePosition, 6> positions;
    envelope_positions(positions);
    float flat[12];
    for (std::size_t i = 0; i < 6; ++i) {
        flat[2 * i] = positions[i].level;
        flat[2 * i + 1] = positions[i].stage;
    }
    out.store(flat);
}

}  // namespace tarnel::voice
