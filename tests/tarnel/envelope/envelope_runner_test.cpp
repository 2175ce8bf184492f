#include "tarnel/src/voice/envelope_runner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tarnel/src/voice/dco_level.h"
#include "tarnel/src/voice/envelope_time.h"

using namespace tarnel::voice;

namespace {

constexpr float k_sr = 48000.0f;

EnvelopeSnapshot make_envelope(std::initializer_list<EnvelopeStage> stages, int sustain, int end) {
    EnvelopeSnapshot e;
    int i = 0;
    for (const auto& s : stages) e.stages[static_cast<std::size_t>(i++)] = s;
    e.sustain_step = static_cast<std::uint8_t>(sustain);
    e.end_step = static_cast<std::uint8_t>(end);
    return e;
}

// The default amplitude envelope: stages (95, 99), (70, 70), (10, 70), (70, 0), then (50, 0).
EnvelopeSnapshot default_dca() {
    return make_envelope({{95, 99}, {70, 70}, {10, 70}, {70, 0}, {50, 0}, {50, 0}, {50, 0}, {50, 0}}, 2, 3);
}

struct Harness {
    EnvelopeRunner runner;
    EnvelopeSnapshot envelope;
    EnvelopeKind kind;
    float sr = k_sr;
    float multiplier = 1.0f;

    Harness(EnvelopeSnapshot e, EnvelopeKind k) : envelope(e), kind(k) { runner.clear(); }

    void step(bool released) { runner.advance(envelope, kind, released, sr, multiplier); }

    // Samples until the predicate holds (after the advance), or -1 past `limit`.
    template <typename Pred>
    long run_until(bool released, Pred pred, long limit = 20'000'000) {
        for (long n = 1; n <= limit; ++n) {
            step(released);
            if (pred(runner)) return n;
        }
        return -1;
    }
    long run_to_stage(int stage, bool released = false) {
        return run_until(released, [stage](const EnvelopeRunner& r) { return r.stage == stage; });
    }
};

// Samples a linear stage of `distance` level units lasting `seconds` takes at 48 kHz.
long expected_samples(float distance, float seconds) {
    const float step = distance / (seconds * k_sr);
    return static_cast<long>(std::ceil(distance / step));
}

}  // namespace

TEST(EnvelopeTime, RateLawPerKind) {
    struct Case {
        EnvelopeKind kind;
        float rate;
        double seconds;
    };
    const Case cases[] = {
        {EnvelopeKind::Dco, 0, 239.62},
        {EnvelopeKind::Dco, 99, 0.005697},
        {EnvelopeKind::Dco, 50, 1.107},
        {EnvelopeKind::Dcw, 0, 116.573},
        {EnvelopeKind::Dcw, 99, 0.002797},
        {EnvelopeKind::Dcw, 50, 0.541},
        {EnvelopeKind::Dca, 0, 78.467},
        {EnvelopeKind::Dca, 99, 0.002881},
        {EnvelopeKind::Dca, 50, 0.452},
        // Amplitude rates run to 106, below the short time; the law clamps there and at 0.
        {EnvelopeKind::Dca, 106, 0.0013994},
        {EnvelopeKind::Dca, 500, 0.0013994},
        {EnvelopeKind::Dca, -3, 78.467},
        {EnvelopeKind::Dca, std::numeric_limits<float>::quiet_NaN(), 78.467},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(envelope_full_scale_time(c.kind, c.rate), c.seconds, c.seconds * 1.5e-3)
            << int(c.kind) << " rate " << c.rate;
}

TEST(EnvelopeTime, PitchLevelMap) {
    struct Case {
        float level;
        float semitones;
    };
    const Case cases[] = {
        {0, 0},    {1, 0.125f},       {8, 1},         {64, 8}, {65, 10},       {100, 80},
        {109, 98}, {109.5f, 99.077f}, {123, 99.077f}, {-4, 0}, {500, 99.077f}, {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(dco_level_semitones(c.level), c.semitones) << c.level;
}

TEST(EnvelopeTime, StepRuleClampsSustainAndEnd) {
    EXPECT_EQ(envelope_steps(2, 3).sustain_step, 2);
    EXPECT_EQ(envelope_steps(2, 3).end_step, 3);
    EXPECT_EQ(envelope_steps(5, 1).end_step, 5);  // never below the sustain step
    EXPECT_EQ(envelope_steps(-4, 9).sustain_step, 0);
    EXPECT_EQ(envelope_steps(-4, 9).end_step, 7);
    EXPECT_EQ(envelope_steps(40, 0).sustain_step, 7);
    EXPECT_EQ(envelope_steps(40, 0).end_step, 7);
}

TEST(EnvelopeRunner, DefaultAmplitudeEnvelopeStageByStage) {
    Harness h(default_dca(), EnvelopeKind::Dca);

    // Stage 0: 0 -> 99 at rate 95, a full-scale move.
    const float t95 = envelope_full_scale_time(EnvelopeKind::Dca, 95);
    const long attack = h.run_to_stage(1);
    EXPECT_NEAR(attack, expected_samples(99, t95), 1);
    EXPECT_FLOAT_EQ(h.runner.level, 99.0f);

    // Stage 1: 99 -> 70 at rate 70 over 29/99 of the full-scale time.
    const float t70 = envelope_full_scale_time(EnvelopeKind::Dca, 70);
    const long decay = h.run_to_stage(2);
    EXPECT_NEAR(decay, expected_samples(29, t70 * 29.0f / 99.0f), 1);
    EXPECT_FLOAT_EQ(h.runner.level, 70.0f);

    // Stage 2 is the sustain step, already at its level: it holds while the key is down.
    h.step(false);
    EXPECT_TRUE(h.runner.holding);
    for (int i = 0; i < 48000; ++i) h.step(false);
    EXPECT_EQ(h.runner.stage, 2);
    EXPECT_FLOAT_EQ(h.runner.level, 70.0f);
    EXPECT_FALSE(h.runner.finished);

    // Key-off: stage 3 falls 70 -> 0 at rate 70, then the envelope ends (level 0, no fast release).
    const long release = h.run_until(true, [](const EnvelopeRunner& r) { return r.finished != 0; });
    EXPECT_NEAR(release, expected_samples(70, t70 * 70.0f / 99.0f), 1);
    EXPECT_EQ(h.runner.stage, 3);
    EXPECT_EQ(h.runner.fast_release, 0);
    EXPECT_EQ(h.runner.level, 0.0f);

    // A finished runner no longer changes.
    h.step(true);
    EXPECT_EQ(h.runner.level, 0.0f);
}

TEST(EnvelopeRunner, ShortestMovesPerKind) {
    // Rate 99 moves full scale in the short time; a small multiplier never beats the floor.
    struct Case {
        EnvelopeKind kind;
        float multiplier;
        double seconds;
    };
    const Case cases[] = {
        {EnvelopeKind::Dca, 1.0f, 0.002881},
        {EnvelopeKind::Dcw, 1.0f, 0.002797},
        {EnvelopeKind::Dca, 0.05f, 0.0015},
        {EnvelopeKind::Dcw, 0.05f, 0.001},
    };
    for (const auto& c : cases) {
        Harness h(make_envelope({{99, 99}, {99, 99}}, 1, 1), c.kind);
        h.multiplier = c.multiplier;
        const long n = h.run_to_stage(1);
        EXPECT_NEAR(n, c.seconds * k_sr, 1.0) << int(c.kind) << " x" << c.multiplier;
    }
}

TEST(EnvelopeRunner, KeyFollowMultiplierShortensAmplitudeStages) {
    Harness h(make_envelope({{0, 99}, {0, 99}}, 1, 1), EnvelopeKind::Dca);
    h.multiplier = 0.109f;
    const long n = h.run_to_stage(1);
    // About 8.55 s; 400 000 single-precision additions to a level near 99 run slightly fast.
    EXPECT_NEAR(n / k_sr, 78.467 * 0.109, 0.05);
}

TEST(EnvelopeRunner, PitchStageDurationFollowsSemitones) {
    // 0 -> 64 is 8 semitones, 64 -> 109 another 90: the time follows the interval.
    Harness h(make_envelope({{99, 64}, {99, 109}, {99, 109}}, 2, 2), EnvelopeKind::Dco);
    const long first = h.run_to_stage(1);
    EXPECT_NEAR(first, 0.005697 * 8.0 / 78.0 * k_sr, 1.0);
    const long second = h.run_to_stage(2);
    EXPECT_NEAR(second, 0.005697 * 90.0 / 78.0 * k_sr, 1.0);
    EXPECT_FLOAT_EQ(h.runner.level, 109.0f);
}

TEST(EnvelopeRunner, KeyOffMovesToTheStepAfterSustain) {
    // Sustain 2, end 3: held at stage 2's level; key-off runs stage 3 and a level-0 end finishes.
    Harness h(make_envelope({{99, 99}, {99, 50}, {99, 80}, {99, 0}}, 2, 3), EnvelopeKind::Dca);
    for (int i = 0; i < 4800; ++i) h.step(false);
    EXPECT_TRUE(h.runner.holding);
    EXPECT_EQ(h.runner.stage, 2);
    EXPECT_FLOAT_EQ(h.runner.level, 80.0f);
    h.step(true);
    EXPECT_EQ(h.runner.stage, 3);
    EXPECT_LT(h.runner.level, 80.0f);
    EXPECT_GT(h.run_until(true, [](const EnvelopeRunner& r) { return r.finished != 0; }), 0);
    EXPECT_EQ(h.runner.fast_release, 0);
    EXPECT_EQ(h.runner.level, 0.0f);
}

TEST(EnvelopeRunner, EarlyKeyOffJumpsToTheLastStage) {
    // Sustain 2, end 5, key-off during stage 0: stage 5 begins at once and moves at its rate.
    Harness h(make_envelope({{50, 99}, {99, 10}, {99, 20}, {99, 30}, {99, 40}, {60, 45}}, 2, 5), EnvelopeKind::Dcw);
    for (int i = 0; i < 100; ++i) h.step(false);
    ASSERT_EQ(h.runner.stage, 0);
    const float start = h.runner.level;
    h.step(true);
    EXPECT_EQ(h.runner.stage, 5);
    const float t60 = envelope_full_scale_time(EnvelopeKind::Dcw, 60);
    const float distance = 45.0f - start;
    const long n = h.run_until(true, [](const EnvelopeRunner& r) { return r.finished != 0; });
    EXPECT_NEAR(n + 1, expected_samples(distance, t60 * distance / 99.0f), 1);
    EXPECT_FLOAT_EQ(h.runner.level, 45.0f);  // a timbre envelope keeps its last level
}

TEST(EnvelopeRunner, SustainEqualToEndAtKeyOff) {
    const auto envelope = make_envelope({{99, 99}, {99, 70}}, 1, 1);
    // Amplitude above 0 falls to 0 in 1.5 ms of full scale, then finishes.
    Harness dca(envelope, EnvelopeKind::Dca);
    for (int i = 0; i < 4800; ++i) dca.step(false);
    ASSERT_TRUE(dca.runner.holding);
    dca.step(true);
    EXPECT_TRUE(dca.runner.fast_release);
    EXPECT_FLOAT_EQ(dca.runner.level, 70.0f);  // nothing more happens in the key-off sample
    const long n = dca.run_until(true, [](const EnvelopeRunner& r) { return r.finished != 0; });
    EXPECT_EQ(n, static_cast<long>(std::ceil(70.0f / (99.0f / (0.0015f * k_sr)))));
    EXPECT_EQ(dca.runner.level, 0.0f);

    // Pitch and timbre envelopes finish on the spot and keep their level.
    for (EnvelopeKind kind : {EnvelopeKind::Dco, EnvelopeKind::Dcw}) {
        Harness h(envelope, kind);
        for (int i = 0; i < 48000; ++i) h.step(false);
        ASSERT_TRUE(h.runner.holding);
        h.step(true);
        EXPECT_TRUE(h.runner.finished);
        EXPECT_FLOAT_EQ(h.runner.level, 70.0f);
    }
}

TEST(EnvelopeRunner, HeldSustainFollowsAChangedLevel) {
    Harness h(make_envelope({{99, 99}, {90, 60}}, 1, 1), EnvelopeKind::Dcw);
    for (int i = 0; i < 48000; ++i) h.step(false);
    ASSERT_FLOAT_EQ(h.runner.level, 60.0f);
    h.envelope.stages[1].level = 40.0f;
    h.step(false);
    EXPECT_LT(h.runner.level, 60.0f);
    EXPECT_GT(h.runner.level, 40.0f);
    for (int i = 0; i < 48000; ++i) h.step(false);
    EXPECT_FLOAT_EQ(h.runner.level, 40.0f);
    EXPECT_TRUE(h.runner.holding);
}

TEST(EnvelopeRunner, NeverFinishesWithoutKeyOff) {
    Harness h(make_envelope({{99, 0}, {99, 0}, {99, 0}, {99, 0}}, 2, 3), EnvelopeKind::Dca);
    for (int i = 0; i < 10 * 48000; ++i) h.step(false);
    EXPECT_FALSE(h.runner.finished);
    EXPECT_FALSE(h.runner.fast_release);
}

TEST(EnvelopeRunner, ClearKeepsTheTimeCache) {
    Harness h(default_dca(), EnvelopeKind::Dca);
    h.run_to_stage(2);
    h.runner.stage_distance = 3.0f;
    h.runner.finished = h.runner.holding = h.runner.key_off_handled = h.runner.fast_release = 1;
    h.runner.clear();
    EXPECT_EQ(h.runner.level, 0.0f);
    EXPECT_EQ(h.runner.stage, 0);
    EXPECT_EQ(h.runner.stage_distance, 0.0f);
    EXPECT_EQ(h.runner.finished + h.runner.holding + h.runner.key_off_handled + h.runner.fast_release, 0);
    EXPECT_EQ(h.runner.time_cache_valid, 1u);
    EXPECT_FLOAT_EQ(h.runner.cached_time, envelope_full_scale_time(EnvelopeKind::Dca, h.runner.cached_rate));
}

TEST(EnvelopeRunner, UnusableSampleRatesStillMoveAndEnd) {
    const float rates[] = {0.0f, -48000.0f, 0.5f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity()};
    for (float sr : rates) {
        for (EnvelopeKind kind : {EnvelopeKind::Dco, EnvelopeKind::Dcw, EnvelopeKind::Dca}) {
            Harness h(default_dca(), kind);
            h.sr = sr;
            for (int i = 0; i < 1000; ++i) {
                h.step(i >= 500);
                ASSERT_TRUE(std::isfinite(h.runner.level)) << sr << " kind " << int(kind);
            }
            EXPECT_TRUE(h.runner.finished) << sr << " kind " << int(kind);
        }
    }
}

TEST(EnvelopeRunner, RateChangesTakeEffectMidStage) {
    // A stage's speed follows its rate and the multiplier sample by sample.
    Harness h(make_envelope({{50, 99}, {50, 99}}, 1, 1), EnvelopeKind::Dca);
    const float t50 = envelope_full_scale_time(EnvelopeKind::Dca, 50);
    const long half = static_cast<long>(t50 * k_sr / 2);
    for (long i = 0; i < half; ++i) h.step(false);
    const float at_half = h.runner.level;
    EXPECT_NEAR(at_half, 49.5f, 0.1f);
    h.multiplier = 0.5f;                           // twice as fast from here
    EXPECT_NEAR(h.run_to_stage(1), half / 2, 12);  // NOLINT(bugprone-integer-division): within single-precision drift
    // A faster rate on the same stage takes over at once.
    Harness g(make_envelope({{50, 99}, {50, 99}}, 1, 1), EnvelopeKind::Dcw);
    for (long i = 0; i < 100; ++i) g.step(false);
    const float before = g.runner.level;
    g.envelope.stages[0].rate = 99;
    g.step(false);
    EXPECT_NEAR(g.runner.level - before, 99.0f / (0.002797f * k_sr), 1e-3f);
}

// advance() stands still exactly when resting() says the runner is at rest, through every
// stage, a sustain level moved while holding, the release and the end, for each kind.
TEST(EnvelopeRunner, AdvanceStandsStillExactlyWhenAtRest) {
    struct Case {
        EnvelopeKind kind;
        EnvelopeSnapshot envelope;
        float scale;
    };
    const Case cases[] = {
        {EnvelopeKind::Dca, default_dca(), 1.0f},
        {EnvelopeKind::Dca, default_dca(), 0.7f},
        {EnvelopeKind::Dcw, make_envelope({{99, 99}, {90, 60}, {80, 0}}, 1, 2), 0.5f},
        {EnvelopeKind::Dco, make_envelope({{90, 70}, {80, 40}, {85, 50}}, 1, 2), 1.0f},
    };
    for (const Case& c : cases) {
        EnvelopeRunner r;
        r.clear();
        EnvelopeSnapshot e = c.envelope;
        int still = 0;
        for (int i = 0; i < 4 * 48000 && !r.finished; ++i) {
            const bool released = i >= 3 * 48000;
            if (i == 2 * 48000) e.stages[e.sustain_step].level *= 0.5f;
            const bool resting = r.resting(e, released, c.scale);
            const float level = r.level;
            const bool stood = r.advance(e, c.kind, released, k_sr, 1.0f, c.scale);
            ASSERT_EQ(stood, resting) << "kind " << static_cast<int>(c.kind) << ", sample " << i;
            if (stood) {
                ASSERT_EQ(r.level, level);
                ++still;
            }
        }
        EXPECT_GT(still, 48000) << "kind " << static_cast<int>(c.kind);
        EXPECT_TRUE(r.finished) << "kind " << static_cast<int>(c.kind);
    }
}
