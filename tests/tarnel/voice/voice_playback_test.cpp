// A note through the default patch: voice manager, line settings and voice tick together.
#include <gtest/gtest.h>

#include <cmath>

#include "tarnel/src/params/synth_params.h"
#include "tarnel/src/voice/line_voice_settings.h"
#include "tarnel/src/voice/voice_params_link.h"
#include "tarnel/src/voice/voice_tick.h"

namespace tarnel::voice {
namespace {

// Drives the voice pool one sample at a time from a single parameter set; the settings are read
// again on each call, so a parameter change takes effect on the next sample.
struct Player {
    params::SynthParams p;
    VoiceManager vm;
    float sr = 48000.0f;

    Player() {
        for (const auto& entry : p.list_params()) entry.param.smoother_reset();
    }

    // One sample of the whole voice pool; voices that end while playing go idle.
    float sample(std::uint8_t line_select) {
        const VoiceParamsLink link = voice_params_link(p);
        // Runs before the ticks, so the fade_gain applied below already belongs to this sample.
        vm.advance_voice_fades(sr, link);
        VoiceContext c;
        const auto lines = line_voice_settings(p, line_select);
        c.line1 = lines.line1;
        c.line2 = lines.line2;
        c.sample_rate = sr;
        c.line_select = line_select;
        // 4 fine units are about 6.67 cents, a ratio of about 1.00386.
        c.detune_ratio = std::exp2(4.0f * 1.6666666f / 1200.0f);  // default "Detune Fine" 4
        c.detune_fine = 4.0f;
        float mix = 0.0f;
        for (Voice& v : vm.voices()) {
            if (!v.active) continue;
            if (auto out = voice_tick(v, c, VoiceDestinationSums{})) {
                mix += out->left * v.fade_gain;
            } else if (v.fade_state == FadeState::Playing) {
                // An empty result frees the voice only in the Playing state; in other fade states
                // it stays active here.
                v.active = false;
            }
        }
        return mix;
    }
};

TEST(VoicePlayback, DefaultPatchSoundsAndEndsAfterRelease) {
    for (std::uint8_t line_select : {0, 1, 2, 3}) {
        // A fresh player for each line select keeps notes and envelopes from carrying over.
        Player pl;
        pl.vm.note_on(0.8f, 60, voice_params_link(pl.p));
        float peak = 0.0f;
        // Half a second at 48 kHz, with the note still held.
        for (int i = 0; i < 24000; ++i) {
            const float y = pl.sample(line_select);
            ASSERT_TRUE(std::isfinite(y));
            peak = std::fmax(peak, std::fabs(y));
        }
        EXPECT_GT(peak, 0.2f) << int(line_select);
        EXPECT_LE(peak, 2.0f) << int(line_select);
        EXPECT_TRUE(pl.vm.voices()[0].active);

        pl.vm.note_off(60, voice_params_link(pl.p));
        int samples = 0;
        // The cap of 480000 samples, ten seconds, makes a voice that never ends fail the check
        // below instead of hanging the test.
        while (pl.vm.voices()[0].active && samples < 10 * 48000) {
            pl.sample(line_select);
            ++samples;
        }
        EXPECT_FALSE(pl.vm.voices()[0].active) << int(line_select);
        EXPECT_FALSE(pl.p.note_queue->unpack_held_notes()[60]);
    }
}

}  // namespace
}  // namespace tarnel::voice
