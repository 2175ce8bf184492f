// Every factory preset, played as one note and as a four-note chord straight through the
// voice: it sounds, stays below full scale and fades out without a click after the key-up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tarnel/src/presets/factory_bank.h"
#include "tarnel/src/voice/voice.h"
#include "tarnel/src/voice/voice_context.h"
#include "tarnel/src/voice/voice_tick.h"

namespace tarnel::presets {
namespace {

constexpr float kRate = 48000.0f;
// The engine's fixed output scaling: DC-blocker input 1/(2*sqrt(2)) times the gain factor 2.57.
constexpr float kOutputScale = 0.35355338f * 2.57f;

// Step numbers are limited to the eight stages, and the end step is raised to the sustain step if
// it lies before it. A record with sustain 5 and end 2 gives 5 and 5; sustain 9 and end 2 gives 7
// and 7.
voice::EnvelopeSnapshot snapshot(const QvEnvelope& e) {
    voice::EnvelopeSnapshot s;
    for (std::size_t i = 0; i < 8; ++i) s.stages[i] = {e.stages[i].rate, e.stages[i].level};
    s.sustain_step = std::min<std::uint8_t>(e.sustain_step, 7);
    s.end_step = std::max(std::min<std::uint8_t>(e.end_step, 7), s.sustain_step);
    return s;
}

voice::LineVoiceSettings line_settings(const LineValues& l) {
    voice::LineVoiceSettings s;
    // Scales the record's whole-number settings to fractions: key follow is divided by 9 and
    // velocity by 15, so a key follow of 6 becomes about 0.67 and a velocity amount of 15 becomes
    // 1.
    s.dca_key_follow = static_cast<float>(l.dca_key_follow) / 9.0f;
    s.dcw_key_follow = static_cast<float>(l.dcw_key_follow) / 9.0f;
    s.amp_velocity_amount = static_cast<float>(l.vel_amp) / 15.0f;
    s.timbre_velocity_amount = static_cast<float>(l.vel_wave) / 15.0f;
    s.pitch_velocity_amount = static_cast<float>(l.vel_pitch) / 15.0f;
    s.dcw_envelope = snapshot(l.dcw_env);
    s.dca_envelope = snapshot(l.dca_env);
    s.wave_a = static_cast<std::uint8_t>(l.wave);
    s.wave_b = static_cast<std::uint8_t>(l.wave_b.value_or(l.wave));
    return s;
}

struct Render {
    float peak = 0.0f;
    float tail_peak = 0.0f;  // largest sample in the last 2 ms before every voice ended
    bool ended = false;
};

// Builds the voice context from the record, starts all notes together, releases them after hold_s
// and stops when the last voice has ended. If that takes more than 12 s after the release, ended
// stays false and tail_peak stays 0, so check ended first.
Render render(const PresetValues& v, const std::vector<std::uint8_t>& notes, float hold_s) {
    const bool doubled = v.line_select == LineSelect::line1_line1;
    voice::VoiceContext ctx;
    ctx.line1 = line_settings(v.line1);
    ctx.line2 = doubled ? ctx.line1 : line_settings(v.line2);
    ctx.sample_rate = kRate;
    ctx.octave_factor = std::exp2(static_cast<float>(v.octave));
    ctx.detune_coarse_cents = 1200.0f * v.detune.oct + 100.0f * v.detune.note;
    ctx.detune_fine = static_cast<float>(v.detune.fine);
    // Sixty fine steps make 100 cents. With fine at 4 and no coarse detune that is 6.67 cents, a
    // ratio of about 1.0039.
    ctx.detune_ratio = std::exp2((ctx.detune_fine * 1.6666666f + ctx.detune_coarse_cents) / 1200.0f);
    ctx.line_select = static_cast<std::uint8_t>(v.line_select);
    ctx.line_modulation = static_cast<std::uint8_t>(v.modulation);
    ctx.vibrato_wave = static_cast<std::uint8_t>(v.vibrato_wave);

    std::vector<voice::Voice> voices;
    for (std::size_t k = 0; k < notes.size(); ++k) {
        // The index seeds each voice, so the render repeats exactly from run to run while the
        // notes of a chord get different seeds.
        voice::Voice vo = voice::seeded_voice(static_cast<std::uint32_t>(k));
        vo.active = true;
        vo.note = notes[k];
        vo.velocity = 1.0f;
        vo.glide_pitch = notes[k];
        vo.dco_envelope[0] = snapshot(v.line1.dco_env);
        vo.dco_envelope[1] = snapshot(doubled ? v.line1.dco_env : v.line2.dco_env);
        vo.invalidate_key_follow();
        voices.push_back(vo);
    }
    const float gain = std::pow(10.0f, v.gain_db / 20.0f) * kOutputScale;
    const voice::VoiceDestinationSums sums{};
    Render r;
    const auto hold = static_cast<std::size_t>(hold_s * kRate);
    const auto limit = hold + static_cast<std::size_t>(12.0f * kRate);
    const std::size_t tail = static_cast<std::size_t>(0.002f * kRate);
    std::vector<float> recent(tail, 0.0f);
    for (std::size_t n = 0; n < limit; ++n) {
        if (n == hold) {
            for (auto& vo : voices) vo.released = true;
        }
        float out = 0.0f;
        bool any = false;
        for (auto& vo : voices) {
            if (!vo.active) continue;
            // An empty result means the voice has finished. It is then marked inactive and
            // skipped, so later samples sum only the voices still sounding.
            if (const auto s = voice::voice_tick(vo, ctx, sums)) {
                out += s->left;
                any = true;
            } else {
                vo.active = false;
            }
        }
        // Reached on the first sample with no voice left. The ring then holds the last 96 samples
        // that did sound, and their order does not matter because only the largest is wanted.
        if (!any) {
            r.ended = true;
            for (float x : recent) r.tail_peak = std::max(r.tail_peak, x);
            break;
        }
        const float y = std::fabs(out * gain);
        r.peak = std::max(r.peak, y);
        recent[n % tail] = y;
    }
    return r;
}

TEST(PresetRender, EveryPresetSoundsWithoutClippingOrEndClick) {
    const bool report = std::getenv("PRESET_RENDER_REPORT") != nullptr;
    for (std::size_t i = 0; i < factory_preset_count(); ++i) {
        const Preset& p = factory_bank().preset(i);
        // Two seconds of hold let the envelopes move before the release. The chord includes the
        // same note 60, and shows whether four voices still add up to less than full scale.
        const Render note = render(p.values, {60}, 2.0f);
        const Render chord = render(p.values, {48, 55, 60, 64}, 2.0f);
        if (report) {
            std::printf("%-24s note %.3f chord %.3f tail %.4f %s\n", p.name.c_str(), note.peak, chord.peak,
                        chord.tail_peak, note.ended && chord.ended ? "" : "NOT ENDED");
        }
        EXPECT_GT(note.peak, 0.1f) << p.name << ": too quiet";
        EXPECT_LT(note.peak, 0.9f) << p.name;
        // "init" is the instrument's default sound at unity gain; the others leave headroom.
        if (i > 0) {
            EXPECT_LT(chord.peak, 1.0f) << p.name << ": a four-note chord clips";
        }
        EXPECT_TRUE(note.ended && chord.ended) << p.name << ": still sounding 12 s after the key-up";
        EXPECT_LT(note.tail_peak, 0.01f) << p.name << ": ends with a click";
        EXPECT_LT(chord.tail_peak, 0.01f) << p.name << ": ends with a click";
    }
}

}  // namespace
}  // namespace tarnel::presets
