// The main page's own displays and what feeds them: the wave preview, the envelope scope (its
// stage times from the engine's rate law and its live line on the curve), the line-mix
// diagram, the vibrato preview, and the line panel's records built from the parameters and
// the engine's envelope feed.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include <juce_graphics/juce_graphics.h>

#include "editor_runtime/src/platform/headless.h"
#include "tarnel/src/engine/engine.h"
#include "tarnel/src/widgets/main_page/env_scope.h"
#include "tarnel/src/widgets/main_page/line_mix_diagram.h"
#include "tarnel/src/widgets/main_page/line_panel.h"
#include "tarnel/src/widgets/main_page/main_page.h"
#include "tarnel/src/widgets/main_page/wave_preview.h"
#include "tests/editor_runtime/gui_session_environment.h"

namespace {

namespace mp = tarnel::widgets::main_page;
using runtime::Rect;

// Stands for "no value" throughout: an amount or a detune that is not a number, and a feed slot in
// which no voice sounds.
constexpr float k_nan = std::numeric_limits<float>::quiet_NaN();

// ---- wave preview ----

TEST(WavePreview, AtAmountZeroTheCosineWavesDrawOnePlainInvertedCosine) {
    const auto plot = mp::WaveShapePreview::Plot::of({0, 0, 216, 126});  // 200 wide, 50 high
    for (std::uint8_t wave : {0, 1, 2, 4}) {
        mp::WaveShapePreview w;
        w.wave_a = wave;
        for (int i = 0; i < mp::k_preview_points; ++i) {
            // The 192 steps of the preview hold two wave cycles, so point 24 is at phase 0.25,
            // point 96 starts the second cycle, and fmod folds point 120 back to 0.25.
            const float phase = std::fmod(2.0f * static_cast<float>(i) / 192.0f, 1.0f);
            // The minus makes each cycle start at its lowest value. Pixel y grows downwards, so
            // phase 0 is expected 50 pixels below the centre line.
            const float s = -std::cos(6.2831853f * phase);
            EXPECT_NEAR(w.point(plot, i, 0.0f).y, plot.centre - 50.0f * s, 1e-3f) << int(wave) << " " << i;
        }
    }
    // Double Sine: two cycles in each half; a quarter of the way through the first it is at +1.
    mp::WaveShapePreview d;
    // Checked apart from the others because its curve runs twice as fast: at phase 0.25 a plain
    // inverted cosine would still cross the centre, while this one is already at its peak, and at
    // phase 0.5 it is back at the bottom.
    d.wave_a = 3;
    EXPECT_NEAR(d.point(plot, 24, 0.0f).y, plot.centre - 50.0f, 1e-3f);
    EXPECT_NEAR(d.point(plot, 48, 0.0f).y, plot.centre + 50.0f, 1e-3f);
}

TEST(WavePreview, TheSecondHalfDrawsWaveBAndTheLabelsNameWhatIsDrawn) {
    const auto plot = mp::WaveShapePreview::Plot::of({0, 0, 216, 126});
    mp::WaveShapePreview w;
    w.wave_a = 0;
    // 0.64 of the 99 timbre steps is 63.36, which the caption shows as 63. The caption adds
    // SUSTAIN while the amount is not a live one.
    w.amount = 0.64f;
    EXPECT_EQ(w.name_text(), "Saw");
    EXPECT_EQ(w.depth_text(), "TIMBRE 63 \xC2\xB7 SUSTAIN");
    w.live = true;
    EXPECT_EQ(w.depth_text(), "TIMBRE 63");
    w.wave_b = 3;
    EXPECT_EQ(w.name_text(), "Saw + Double Sine");
    // Point 120 is a quarter into the second cycle, which draws Double Sine...
    EXPECT_NEAR(w.point(plot, 120, 1.0f).y, plot.centre - 50.0f * mp::phase_distortion_shape(3, 0.25f, 1.0f), 1e-3f);
    // ...and the first cycle is still Saw.
    EXPECT_NEAR(w.point(plot, 24, 1.0f).y, plot.centre - 50.0f * mp::phase_distortion_shape(0, 0.25f, 1.0f), 1e-3f);
    // An amount that is not a number must still give a readable caption, so it counts as 0.
    w.amount = k_nan;
    EXPECT_EQ(w.depth_text(), "TIMBRE 0");
}

TEST(WavePreview, TinyBoundsKeepAOnePixelPlot) {
    // The larger box above loses 16 pixels of width to its margins. A box 12 wide would go
    // negative the same way, so width and half height are held at 1 or more.
    const auto plot = mp::WaveShapePreview::Plot::of({10, 20, 12, 20});
    EXPECT_EQ(plot.width, 1.0f);
    EXPECT_EQ(plot.half_height, 1.0f);
    // Drawing at this size only has to finish and give an image of the requested width; the
    // picture itself is not checked.
    const juce::Image img = runtime::render_element(mp::wave_shape_preview({}), {12.0f, 20.0f}, 1.0f);
    EXPECT_EQ(img.getWidth(), 12);
}

// ---- envelope scope ----

mp::EnvScope scope_of(mp::EnvKind kind, std::array<float, 8> levels, std::array<float, 8> rates, std::uint8_t sustain,
                      std::uint8_t end) {
    mp::EnvScope s;
    s.kind = kind;
    // The helper takes levels before rates, but a stage is filled rate first. Lists shorter than
    // eight are padded with zeros, so {99, 99} leaves stages 2 to 7 at level 0 and rate 0.
    for (std::size_t i = 0; i < 8; ++i) s.stages[i] = {rates[i], levels[i]};
    s.sustain_step = sustain;
    s.end_step = end;
    return s;
}

TEST(EnvScope, StageTimesFollowTheEnginesRateLaw) {
    // A full swing takes the kind's slowest time at rate 0 and its fastest at rate 99.
    struct Row {
        mp::EnvKind kind;
        float rate, seconds;
    };
    const Row table[] = {{mp::EnvKind::pitch, 0, 239.62f},
                         {mp::EnvKind::timbre, 0, 116.573f},
                         {mp::EnvKind::amplitude, 0, 78.467f},
                         {mp::EnvKind::timbre, 99, 0.002797f},
                         {mp::EnvKind::amplitude, 99, 0.002881f}};
    for (const Row& r : table) {
        // With end step 0 only the first stage counts: the swing from 0 to 99 at the rate under
        // test. The second level and the rate of 50 must have no effect on the result.
        const auto s = scope_of(r.kind, {99, 99}, {r.rate, 50}, 0, 0);
        const auto pts = s.points();
        ASSERT_EQ(pts.size(), 2u);  // end step 0: one stage
        // The tolerance is relative because the times run from under 3 milliseconds to about 240
        // seconds; a fixed one would be too loose at one end or too strict at the other.
        EXPECT_NEAR(pts[1].time, r.seconds, r.seconds * 1e-4f) << int(r.kind) << " " << r.rate;
    }
    // Flat steps still take 2 % of the full swing; the width stands for at least 0.05 s.
    const auto fast = scope_of(mp::EnvKind::timbre, {}, {99, 99, 99, 99, 99, 99, 99, 99}, 0, 7);
    const auto pts = fast.points();
    ASSERT_EQ(pts.size(), 9u);
    for (std::size_t i = 1; i < pts.size(); ++i) EXPECT_NEAR(pts[i].time - pts[i - 1].time, 0.02f * 0.002797f, 1e-8f);
    EXPECT_EQ(fast.plot({0, 0, 100, 50}).duration, 0.05f);
}

TEST(EnvScope, TheSustainMarkIsDrawnOnlyWhereTheEnvelopePlaysIt) {
    // Point 0 is the start of the curve, so the mark for step n sits on point n + 1. A sustain
    // step after the end step is not reached and gives no mark.
    EXPECT_EQ(scope_of(mp::EnvKind::timbre, {}, {}, 0, 0).sustain_point(), std::optional<std::size_t>(1));
    EXPECT_EQ(scope_of(mp::EnvKind::timbre, {}, {}, 1, 0).sustain_point(), std::nullopt);
    EXPECT_EQ(scope_of(mp::EnvKind::timbre, {}, {}, 2, 3).sustain_point(), std::optional<std::size_t>(3));
}

TEST(EnvScope, OnlyAPitchEnvelopeAtZeroIsFlatAndPitchFillsTheHeightAtItsPeak) {
    EXPECT_TRUE(scope_of(mp::EnvKind::pitch, {}, {}, 0, 7).flat());
    EXPECT_FALSE(scope_of(mp::EnvKind::timbre, {}, {}, 0, 7).flat());
    EXPECT_FALSE(scope_of(mp::EnvKind::pitch, {0, 1}, {}, 0, 7).flat());
    // With no peak to scale by, the scale is 1 rather than 0, so that dividing a level by it stays
    // finite.
    EXPECT_EQ(scope_of(mp::EnvKind::pitch, {}, {}, 0, 7).level_scale(), 1.0f);
    EXPECT_EQ(scope_of(mp::EnvKind::pitch, {60, 30}, {}, 0, 7).level_scale(), 60.0f);
    // A level past the end step is not drawn, so it does not scale the curve.
    EXPECT_EQ(scope_of(mp::EnvKind::pitch, {60, 30, 0, 0, 0, 0, 0, 123}, {}, 0, 3).level_scale(), 60.0f);
    // Timbre and amplitude keep the fixed range of 99 whatever their own peak is, so a peak of 60
    // does not fill the height.
    EXPECT_EQ(scope_of(mp::EnvKind::amplitude, {60}, {}, 0, 7).level_scale(), 99.0f);
}

// The feed gives pitch over 123 and the others over 99; the line of a voice at a stage's level
// lies on that stage, whatever the pitch curve's own peak.
TEST(EnvScope, TheLiveLineSitsOnTheCurve) {
    struct Row {
        mp::EnvKind kind;
        std::array<float, 8> levels;
        float voice_level;  // in the parameter's units
        float feed_top;
    };
    // The pitch rows vary the curve's peak against the feed's fixed top: 60 and 4 need rescaling,
    // while at 123 the two scales agree. The timbre and amplitude rows share one scale of 99 for
    // feed and curve.
    const Row table[] = {
        {mp::EnvKind::pitch, {60, 30}, 60, 123},  {mp::EnvKind::pitch, {60, 30}, 30, 123},
        {mp::EnvKind::pitch, {123, 10}, 10, 123}, {mp::EnvKind::pitch, {4}, 4, 123},
        {mp::EnvKind::timbre, {99, 40}, 40, 99},  {mp::EnvKind::amplitude, {80, 20}, 80, 99},
    };
    const Rect box{10, 20, 94, 70};
    for (const Row& r : table) {
        auto s = scope_of(r.kind, r.levels, {}, 1, 1);
        // The feed carries a fraction of its own top. A pitch of 30 arrives as 30/123, about
        // 0.244, and must be turned back into 30 before it is divided by the curve's peak of 60,
        // which puts it at half height.
        s.live_level = r.voice_level / r.feed_top;
        const auto plot = s.plot(box);
        ASSERT_TRUE(s.live_y(box));
        EXPECT_NEAR(*s.live_y(box), plot.y_at(r.voice_level), 1e-3f) << int(r.kind) << " " << r.voice_level;
    }
    // At the pitch curve's peak the line is at the top of the plot, not halfway down.
    auto peak = scope_of(mp::EnvKind::pitch, {60, 30}, {}, 1, 1);
    // 60/123 is about 0.49, so using the feed's fraction directly as a height would put the line
    // near the middle. The expected place is the top margin, 5 pixels below the box's edge.
    peak.live_level = 60.0f / 123.0f;
    EXPECT_NEAR(*peak.live_y(box), box.y + 5.0f, 1e-3f);
    peak.live_level = std::nullopt;
    EXPECT_FALSE(peak.live_y(box));
}

TEST(EnvScope, TheLiveDotIsDrawnAtTheLineAtTheRightEdge) {
    auto s = scope_of(mp::EnvKind::timbre, {99, 50}, {90, 90}, 1, 1);
    s.live_level = 50.0f / 99.0f;
    const Rect box{0, 0, 100, 60};
    const float y = *s.live_y(box);
    const juce::Image img = runtime::render_element(mp::env_scope(s), {100.0f, 60.0f}, 1.0f);
    // The dot is sampled 9 pixels in from the right edge. Rounding y down picks the pixel row that
    // contains the line.
    const juce::Colour dot = img.getPixelAt(100 - 9, static_cast<int>(std::floor(y)));
    EXPECT_GT(dot.getBrightness(), 0.8f);
    // The same pixel is read again with no live level, which shows that the brightness came from
    // the dot and not from the curve or the background.
    s.live_level = std::nullopt;
    const juce::Image none = runtime::render_element(mp::env_scope(s), {100.0f, 60.0f}, 1.0f);
    EXPECT_LT(none.getPixelAt(100 - 9, static_cast<int>(std::floor(y))).getBrightness(), 0.5f);
}

// ---- line-mix diagram ----

TEST(LineMixDiagram, ModesAndModulationDecideWhatSoundsAndTheNode) {
    struct Row {
        std::uint8_t mode, modulation;
        const char* node;
        bool one, two, noise;
        const char* second;
    };
    const char* dot = "\xC2\xB7";
    const char* times = "\xC3\x97";
    // Modulation counts only while both lines sound, so mode 1 with modulation 2 shows no noise
    // and keeps the dot as its node. Values out of range fall back: mode 7 reads as mode 0, and
    // modulation 9 as 0.
    const Row table[] = {
        {0, 0, dot, true, false, false, "LINE 2"},           {0, 1, dot, true, false, false, "LINE 2"},
        {1, 2, dot, false, true, false, "LINE 2"},           {2, 0, "+", true, true, false, "LINE 2"},
        {2, 1, times, true, true, false, "LINE 2"},          {2, 2, "+", true, true, true, "LINE 2"},
        {3, 2, "+", true, true, true, "LINE 1\xE2\x80\xB2"}, {3, 1, times, true, true, false, "LINE 1\xE2\x80\xB2"},
        {7, 1, dot, true, false, false, "LINE 2"},           {2, 9, "+", true, true, false, "LINE 2"},
    };
    for (const Row& r : table) {
        mp::LineMixDiagram d;
        d.line_mode = r.mode;
        d.modulation = r.modulation;
        SCOPED_TRACE(testing::Message() << int(r.mode) << " " << int(r.modulation));
        EXPECT_EQ(d.node_symbol(), r.node);
        EXPECT_EQ(d.line1_sounds(), r.one);
        EXPECT_EQ(d.line2_sounds(), r.two);
        EXPECT_EQ(d.shown_modulation() == 2, r.noise);
        EXPECT_EQ(d.second_label(), r.second);
    }
}

TEST(LineMixDiagram, DetuneTexts) {
    // A whole number of semitones is written without decimals and zero keeps its plus sign. Fine
    // detune comes in sixtieths but is shown as a decimal fraction, so 3/60 reads 0.05 and 30/60
    // reads 0.50.
    EXPECT_EQ(mp::detune_text(0.0f), "+0");
    EXPECT_EQ(mp::detune_text(12.0f), "+12");
    EXPECT_EQ(mp::detune_text(-12.0f), "-12");
    EXPECT_EQ(mp::detune_text(3.0f / 60.0f), "+0.05");
    EXPECT_EQ(mp::detune_text(-30.0f / 60.0f), "-0.50");
    EXPECT_EQ(mp::detune_text(7.0f + 3.0f / 60.0f), "+7.05");
    // Three octaves, eleven notes and a full semitone of fine detune add up to 48, so the carry
    // leaves no fraction to print.
    EXPECT_EQ(mp::detune_text(-3.0f * 12.0f - 11.0f - 1.0f), "-48");
    EXPECT_EQ(mp::detune_text(k_nan), "+0");
}

TEST(LineMixDiagram, ASilentSecondLineIsDrawnFaint) {
    // A point on the second line's straight run, between its start and the detune box.
    const float w = 240.0f, h = 80.0f;
    const int px = 16 + 30, py = static_cast<int>(h - 22.0f);
    const auto brightness = [&](std::uint8_t mode) {
        mp::LineMixDiagram d;
        d.line_mode = mode;
        const juce::Image img = runtime::render_element(mp::line_mix_diagram(d), {w, h}, 1.0f);
        return img.getPixelAt(px, py).getBrightness();
    };
    // Mode 2 sounds both lines and mode 0 only the first. The wide gap between the two limits
    // leaves room for small changes of colour or antialiasing.
    EXPECT_GT(brightness(2), 0.6f);
    EXPECT_LT(brightness(0), 0.3f);
}

// ---- vibrato preview ----

TEST(VibratoPreview, DepthDelayAndRateShapeTheSamples) {
    mp::VibratoPreviewInputs in;
    in.depth = 0;
    for (float v : mp::vibrato_preview_samples(in)) EXPECT_EQ(v, 0.0f);

    in = {54, 99, 99, 0};
    const auto delayed = mp::vibrato_preview_samples(in);
    // Sample i lies at i/159 of the width, so the part before 0.45 is samples 0 to 71. With the
    // longest delay these must be exactly 0; sample 100, at about 0.63, must already be moving.
    for (std::size_t i = 0; i < delayed.size(); ++i)
        if (static_cast<float>(i) / 159.0f < 0.45f) {
            EXPECT_EQ(delayed[i], 0.0f) << i;
        }
    EXPECT_NE(delayed[100], 0.0f);

    // Square: exactly +-(0.25 + 0.75 d) once faded in (0.15 of the width).
    in = {30, 66, 0, 3};
    // A depth of 66 gives 0.25 + 0.75 * 0.667 = 0.75. The fixed quarter keeps a small depth
    // visible, though depth 0 itself draws a flat line, as checked first. The fade ends at 0.15,
    // so the test starts at sample 24.
    const float full = 0.25f + 0.75f * 66.0f / 99.0f;
    const auto square = mp::vibrato_preview_samples(in);
    for (std::size_t i = 0; i < square.size(); ++i)
        if (static_cast<float>(i) / 159.0f >= 0.15f) {
            EXPECT_FLOAT_EQ(std::abs(square[i]), full) << i;
        }

    // Rate 0 draws 2 cycles over the width, rate 99 draws 10: two sign changes per cycle.
    for (auto [rate, cycles] : {std::pair{0, 2}, std::pair{99, 10}}) {
        in = {rate, 99, 0, 3};
        const auto s = mp::vibrato_preview_samples(in);
        int changes = 0;
        // Counting starts with the pair of samples 1 and 2, because the fade-in can leave sample 0
        // at zero, which would read as "not positive" and add a false change.
        for (std::size_t i = 2; i < s.size(); ++i) changes += (s[i] > 0) != (s[i - 1] > 0);
        EXPECT_EQ(changes, 2 * cycles) << rate;
    }
}

TEST(VibratoPreview, IconPlotsRepeatEveryCycleAndOutOfRangeWavesReadAsTheFirst) {
    for (std::uint8_t w = 0; w < 4; ++w)
        for (float x : {0.1f, 0.3f, 0.6f, 0.9f})
            EXPECT_NEAR(mp::vibrato_icon_plot(w, x), mp::vibrato_icon_plot(w, x + 3.0f), 1e-5f);
    // An icon index past the last wave must not read outside the table, so it draws the first
    // wave.
    EXPECT_EQ(mp::vibrato_icon_plot(9, 0.2f), mp::vibrato_icon_plot(0, 0.2f));
    EXPECT_EQ(mp::waveform_icon_plot(200, 0.2f), mp::waveform_icon_plot(0, 0.2f));
    EXPECT_EQ(mp::waveform_options(0, 8).size(), 8u);
    EXPECT_EQ(mp::vibrato_wave_options(0, 4).size(), 4u);
}

// ---- the line panel's records ----

struct Records : ::testing::Test {
    tarnel::engine::Engine engine;
    // Members are initialised in the order they are declared: the engine has to come first because
    // the handles, and the parameters reached through them, are taken from it.
    tarnel::engine::EditorHandles handles = *engine.editor();
    tarnel::params::SynthParams& p = *handles.params;
    // Takes a value in the parameter's own units and converts it to the normalized form that the
    // parameter stores. A failed assertion leaves only this helper, not the test that called it.
    void set(std::string_view id, float plain) {
        auto r = p.find_param(id);
        ASSERT_TRUE(r) << id;
        r->set_normalized(r->to_normalized(plain));
    }
    void feed(std::size_t index, float level, float stage) {
        std::array<tarnel::voice::EnvelopePosition, 6> f{};
        for (auto& e : f) e = {k_nan, 0.0f};
        f[index] = {level, stage};
        handles.env_positions->store(f);
    }
};

TEST_F(Records, WithoutAVoiceThePreviewShowsTheOwnersSustainLevel) {
    set("l1_dcw_env_es", 2);
    set("l1_dcw_env_l2", 99);
    set("l2_dcw_env_es", 1);
    set("l2_dcw_env_l1", 0);
    set("line_sel", 2);
    auto w = mp::wave_preview_record(p, handles.env_positions.get(), 1);
    EXPECT_FALSE(w.live);
    EXPECT_EQ(w.amount, 0.0f);
    set("line_sel", 3);  // the doubled line plays line 1's envelopes
    w = mp::wave_preview_record(p, handles.env_positions.get(), 1);
    EXPECT_EQ(w.amount, 1.0f);
    // A sounding voice of line 2 gives the live level, also while it plays line 1's envelope.
    feed(4, 0.25f, 3.0f);
    w = mp::wave_preview_record(p, handles.env_positions.get(), 1);
    EXPECT_TRUE(w.live);
    EXPECT_EQ(w.amount, 0.25f);
    EXPECT_FALSE(mp::wave_preview_record(p, handles.env_positions.get(), 0).live);
}

TEST_F(Records, TheWavesAreTheLinesOwnAndBOffReadsAsNone) {
    set("line_sel", 3);
    set("l2_wave", 5);
    set("l2_waveb", 2);
    set("l2_wbon", 0);
    auto w = mp::wave_preview_record(p, handles.env_positions.get(), 1);
    EXPECT_EQ(w.wave_a, 5);
    EXPECT_EQ(w.wave_b, mp::k_no_second_wave);
    set("l2_wbon", 1);
    EXPECT_EQ(mp::wave_preview_record(p, handles.env_positions.get(), 1).wave_b, 2);
    set("line_sel", 0);
    EXPECT_TRUE(mp::wave_preview_record(p, handles.env_positions.get(), 1).dimmed);
    EXPECT_FALSE(mp::wave_preview_record(p, handles.env_positions.get(), 0).dimmed);
}

TEST_F(Records, ScopesShowTheOwnersStagesAndTheLinesOwnVoice) {
    set("l1_dca_env_l0", 77);
    set("l1_dca_env_r0", 40);
    set("l1_dca_env_es", 5);
    set("l1_dca_env_en", 2);  // below the sustain step: raised to it
    set("l2_dca_env_l0", 11);
    set("line_sel", 3);
    feed(5, 0.4f, 1.0f);  // line 2's amplitude
    auto s = mp::env_scope_record(p, handles.env_positions.get(), 1, 2);
    EXPECT_EQ(s.kind, mp::EnvKind::amplitude);
    EXPECT_EQ(s.stages[0].level, 77.0f);
    EXPECT_EQ(s.stages[0].rate, 40.0f);
    EXPECT_EQ(s.sustain_step, 5);
    EXPECT_EQ(s.end_step, 5);
    ASSERT_TRUE(s.live_level);
    EXPECT_EQ(*s.live_level, 0.4f);
    EXPECT_FALSE(mp::env_scope_record(p, handles.env_positions.get(), 0, 2).live_level);
    set("line_sel", 2);
    EXPECT_EQ(mp::env_scope_record(p, handles.env_positions.get(), 1, 2).stages[0].level, 11.0f);
}

TEST(LineRoles, ByLineMode) {
    struct Row {
        std::uint8_t mode;
        int line;
        const char* title;
        const char* note;  // "" for none
        bool muted, inherits;
    };
    const Row table[] = {
        {0, 0, "Line 1", "", false, false},
        {0, 1, "Line 2", "not playing in mode 1", true, false},
        {1, 0, "Line 1", "not playing in mode 2", true, false},
        {1, 1, "Line 2", "", false, false},
        {2, 1, "Line 2", "own envelopes, detuned", false, false},
        {3, 1, "Line 1\xE2\x80\xB2", "copies line 1 \xC2\xB7 own wave, detuned", false, true},
        {9, 1, "Line 2", "not playing in mode 1", true, false},
    };
    for (const Row& r : table) {
        // Mode 9 is out of range and reads as mode 0, hence the note about mode 1: the texts count
        // modes from 1.
        const auto role = mp::line_role(r.mode, r.line);
        SCOPED_TRACE(testing::Message() << int(r.mode) << " " << r.line);
        EXPECT_EQ(role.title, r.title);
        EXPECT_EQ(std::string(role.note.value_or("")), r.note);
        EXPECT_EQ(role.muted, r.muted);
        EXPECT_EQ(role.inherits_envelopes, r.inherits);
        EXPECT_EQ(role.envelope_owner, r.inherits ? 0 : r.line);
    }
}

}  // namespace
