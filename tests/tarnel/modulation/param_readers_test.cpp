// The functions that read parameter groups for one sample: envelope snapshots, slot
// snapshots, modulation-envelope, LFO, vibrato and velocity settings, and the editor labels.
#include <gtest/gtest.h>

#include <cmath>

#include "karvel/src/params/env/adsr_params.h"
#include "karvel/src/params/lfo/lfo_params.h"
#include "karvel/src/params/matrix/mod_slot_params.h"
#include "karvel/src/params/model/param_array.h"
#include "karvel/src/params/velocity/velocity_params.h"
#include "tarnel/src/modulation/adsr.h"
#include "tarnel/src/modulation/lfo.h"
#include "tarnel/src/modulation/lfo_settings.h"
#include "tarnel/src/modulation/mod_env_params.h"
#include "tarnel/src/modulation/mod_labels.h"
#include "tarnel/src/modulation/mod_slot_snapshot.h"
#include "tarnel/src/modulation/velocity_curve.h"
#include "tarnel/src/modulation/vibrato.h"
#include "tarnel/src/modulation/vibrato_curves.h"
#include "tarnel/src/modulation/vibrato_params.h"
#include "tarnel/src/params/qv_envelope_params.h"
#include "tarnel/src/params/synth_params.h"
#include "tarnel/src/voice/envelope_runner.h"
#include "tarnel/src/voice/envelope_snapshot.h"
#include "tests/support/alloc_counter.h"

using namespace tarnel::modulation;
namespace kp = karvel::params;

namespace {
// The worked numbers below depend on this rate: a 20 ms smoothing ramp is 960 samples long.
constexpr float k_sr = 48000.0f;

// The wrapper resets every smoother to its parameter's value at activation.
template <typename P>
void activate(const P& p) {
    // Jumps straight to the value, so the next read is not part of a ramp. A const reference is
    // enough because parameters and their smoothers can be changed through const access.
    p.smoothed().reset(p.value());
}

tarnel::params::QvEnvelopeParams default_dca_group() {
    auto g =
        tarnel::params::QvEnvelopeParams::make_shaped("L1 DCA", tarnel::params::QvEnvelopeKind::amplitude, 95, 70, 70, 70);
    for (const auto& p : g.rates) activate(p);
    for (const auto& p : g.levels) activate(p);
    return g;
}
}  // namespace

TEST(EnvelopeSnapshotFromParams, DefaultsAndSteps) {
    const auto group = default_dca_group();
    const auto e = tarnel::voice::snapshot_envelope(group);
    // The steps are zero-based, so the sustain at step 2 holds level 70 and the envelope ends at
    // step 3 with level 0.
    const float rates[8] = {95, 70, 10, 70, 50, 50, 50, 50};
    const float levels[8] = {99, 70, 70, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(e.stages[i].rate, rates[i]) << i;
        EXPECT_EQ(e.stages[i].level, levels[i]) << i;
    }
    EXPECT_EQ(e.sustain_step, 2);
    EXPECT_EQ(e.end_step, 3);

    // The end step never falls below the sustain step.
    group.sustain_step.set_plain(6);
    // The parameter is set below the sustain step, and the captured end step must come out raised
    // to 6.
    group.end_step.set_plain(2);
    const auto f = tarnel::voice::capture_envelope(group);
    EXPECT_EQ(f.sustain_step, 6);
    EXPECT_EQ(f.end_step, 6);
}

TEST(EnvelopeSnapshotFromParams, SmoothedAndRoundedOrPlain) {
    const auto group = default_dca_group();
    group.levels[0].set_plain(50);
    group.levels[0].smoothed().set_target(k_sr, 50);  // as the wrapper does on a change
    // 20 ms = 960 samples from 99 to 50: whole numbers on the way, 50 at the end.
    float seen_mid = 0.0f;
    // One snapshot moves the smoothers on by one sample, so the number of calls sets how far the
    // ramp has come.
    for (int n = 1; n <= 960; ++n) {
        const auto e = tarnel::voice::snapshot_envelope(group);
        ASSERT_EQ(e.stages[0].level, std::round(e.stages[0].level));
        if (n == 480) seen_mid = e.stages[0].level;
    }
    // Halfway from 99 to 50 is 74.5. The snapshot rounds to a whole number, so 74 and 75 both have
    // to pass.
    EXPECT_NEAR(seen_mid, 74.5f, 0.51f);
    EXPECT_EQ(tarnel::voice::snapshot_envelope(group).stages[0].level, 50.0f);

    // A note's captured copy takes the plain values and leaves the smoothers alone.
    group.rates[1].set_plain(20);
    group.rates[1].smoothed().set_target(k_sr, 20);
    EXPECT_EQ(tarnel::voice::capture_envelope(group).stages[1].rate, 20.0f);
    // The full 960 steps are still left, which shows that the capture did not use up a sample of
    // the ramp.
    EXPECT_EQ(group.rates[1].smoothed().steps_left(), 960);
}

TEST(ModSlotSnapshot, FromSlotParameters) {
    // The array is built in place from its index; slot numbers start at 1 while the defaults table
    // starts at 0.
    const auto slots = kp::make_param_array<kp::matrix::k_mod_slot_count>([](std::size_t i) {
        return kp::matrix::ModSlotParams::make(static_cast<int>(i + 1), kp::matrix::k_mod_slot_defaults[i]);
    });
    // Only the amount is smoothed here. The other slot fields are set further down without
    // touching a smoother and take effect at the next snapshot.
    for (const auto& s : slots) activate(s.amount);
    slots[2].source.set_plain(12);
    slots[2].destination.set_plain(32);
    // The via parameter counts from 1, with 0 for none, so 1 selects source 0, Env 1.
    slots[2].via.set_plain(1);
    slots[2].flip.set_plain(true);
    slots[2].bypass.set_plain(true);

    const ModSlots snap = snapshot_mod_slots(slots);
    EXPECT_FLOAT_EQ(snap[0].amount, 0.3f);
    EXPECT_EQ(snap[0].source, mod_source::mod_wheel);
    EXPECT_EQ(snap[0].destination, mod_dest::vib_depth);
    EXPECT_EQ(snap[0].via, k_mod_via_none);
    EXPECT_EQ(snap[1].destination, mod_dest::none);
    EXPECT_EQ(snap[1].amount, 0.0f);
    EXPECT_EQ(snap[2].source, mod_source::pedal_latch);
    EXPECT_EQ(snap[2].destination, mod_dest::last_fx);
    EXPECT_EQ(snap[2].via, mod_source::env1);
    EXPECT_EQ(snap[2].flip, 1);
    EXPECT_EQ(snap[2].bypass, 1);

    // The amount follows its smoother one sample per call.
    slots[0].amount.set_plain(-0.5f);
    slots[0].amount.smoothed().set_target(k_sr, -0.5f);
    // The first read after the change has already taken one of 960 steps from 0.3 towards -0.5:
    // 0.8 / 960 is about 0.00083, which leaves about 0.29917.
    EXPECT_NEAR(snapshot_mod_slots(slots)[0].amount, 0.3f - 0.8f / 960.0f, 1e-6f);
}

TEST(ModEnvParams, NextSmoothedValues) {
    const auto env = kp::env::AdsrParams::make("Env 1", 0.01f, 0.4f, 0.6f, 0.5f);
    activate(env.attack);
    activate(env.decay);
    activate(env.sustain);
    activate(env.release);
    // Reading also advances the four smoothers by one sample, so this should be called once per
    // sample. With the smoothers at rest the values come back unchanged.
    const ModEnvSettings s = read_mod_env_params(env);
    EXPECT_FLOAT_EQ(s.attack_s, 0.01f);
    EXPECT_FLOAT_EQ(s.decay_s, 0.4f);
    EXPECT_FLOAT_EQ(s.sustain, 0.6f);
    EXPECT_FLOAT_EQ(s.release_s, 0.5f);
    env.sustain.set_plain(0.0f);
    env.sustain.smoothed().set_target(k_sr, 0.0f);
    // One step of the ramp from 0.6 to 0 is 0.000625, so the read gives 0.599375.
    EXPECT_NEAR(read_mod_env_params(env).sustain, 0.6f - 0.6f / 960.0f, 1e-6f);
}

TEST(LfoSettings, FreeAndSyncedRates) {
    // with_sync() and with_delay() make those two parameters visible, and only then does the read
    // take them into account.
    const auto lfo = kp::lfo::LfoParams::make("LFO 1", 5.0f, kp::lfo::LfoShape::tri).with_sync().with_delay();
    activate(lfo.rate);
    LfoSettings s = read_lfo_settings(lfo, 120.0f, k_sr);
    EXPECT_EQ(s.increment, lfo_increment(5.0f, k_sr));
    EXPECT_EQ(s.shape, lfo_shape::tri);
    EXPECT_EQ(s.delay_s, 0.0f);

    lfo.sync.set_plain(5);  // "1/4"
    // Sync and delay are read without smoothing, so setting the plain value is enough for the next
    // read.
    lfo.delay.set_plain(1.0f);
    s = read_lfo_settings(lfo, 120.0f, k_sr);
    EXPECT_EQ(s.increment, lfo_increment(2.0f, k_sr));
    EXPECT_EQ(s.delay_s, 1.0f);
    // A NaN tempo stands for no tempo and acts as 120 BPM, so "1/4" still gives 2 Hz.
    EXPECT_EQ(read_lfo_settings(lfo, std::nanf(""), k_sr).increment, lfo_increment(2.0f, k_sr));

    // Without the visible sync and delay parameters the LFO runs free and undelayed.
    const auto plain = kp::lfo::LfoParams::make("LFO 2", 0.5f, kp::lfo::LfoShape::sine);
    activate(plain.rate);
    // Both values are set although they are hidden, to show that the read ignores them and keeps
    // the free 0.5 Hz.
    plain.sync.set_plain(5);
    plain.delay.set_plain(2.0f);
    s = read_lfo_settings(plain, 120.0f, k_sr);
    EXPECT_EQ(s.increment, lfo_increment(0.5f, k_sr));
    EXPECT_EQ(s.delay_s, 0.0f);
}

TEST(VelocityCurveParams, UsesTheGroupValues) {
    const auto vel = kp::velocity::VelocityParams::make(0.5f);
    // Sensitivity blends between full level and the velocity: 1 - 0.5 + 0.5 x 0.4 = 0.7. At
    // sensitivity 0 the velocity has no effect and the result is 1.
    EXPECT_FLOAT_EQ(velocity_curve(0.4f, vel), 0.7f);
    vel.sensitivity.set_plain(0.0f);
    EXPECT_FLOAT_EQ(velocity_curve(0.1f, vel), 1.0f);
    vel.sensitivity.set_plain(1.0f);
    vel.curve.set_plain(1.0f);
    // The curve setting 1 raises the velocity to the power 2^1.5, about 2.828, so 0.5 drops to
    // about 0.141.
    EXPECT_NEAR(velocity_curve(0.5f, vel), std::pow(0.5f, 2.8284271f), 1e-6f);
}

TEST(VibratoParams, ReadsTheSmoothedSettings) {
    const auto params = tarnel::params::SynthParams::create();
    activate(params->vib_rate);
    activate(params->vib_depth);
    activate(params->vib_delay);
    VibratoFrame f = read_vibrato(*params, 0.0f);
    EXPECT_EQ(f.settings.rate_hz, vibrato_rate_curve(54));  // default rate setting 54
    EXPECT_EQ(f.settings.depth_semitones, 0.0f);
    EXPECT_EQ(f.settings.delay_s, 0.0f);
    EXPECT_EQ(f.wave, 0);
    EXPECT_EQ(f.depth_setting, 0.0f);

    params->vib_wave.set_plain(3);
    params->vib_depth.set_plain(99);
    // The depth is read through its smoother, so it has to be moved to 99 as well; the wave is
    // read directly and needs no such step.
    activate(params->vib_depth);
    // The second argument shifts the rate setting as a fraction of 99: 10 / 99 moves the default
    // 54 to 64 before the rate curve is applied.
    f = read_vibrato(*params, 10.0f / 99.0f);
    EXPECT_EQ(f.wave, 3);
    EXPECT_EQ(f.depth_setting, 99.0f);
    EXPECT_FLOAT_EQ(f.settings.depth_semitones, 10.702f * 1.124f);
    EXPECT_FLOAT_EQ(f.settings.rate_hz, vibrato_rate_curve(64));
}

TEST(ModLabels, EditorTexts) {
    using kp::matrix::ModDestination;
    using kp::matrix::ModSource;
    struct Case {
        ModDestination d;
        const char* label;
    };
    // The last row casts a number that is no destination and expects "Off" rather than a read past
    // the labels.
    const Case cases[] = {
        {ModDestination::none, "Off"},
        {ModDestination::line1_dcw, "Line 1 Timbre"},
        {ModDestination::line2_level, "Line 2 Level"},
        {ModDestination::vibrato_rate, "Vibrato Rate"},
        {ModDestination::fx_dist_drive, "FX Distortion Drive"},
        {ModDestination::fx_eq_mid_freq, "FX EQ Mid Freq"},
        {ModDestination::fx_eq_high_gain, "FX EQ High Gain"},
        {static_cast<ModDestination>(200), "Off"},
    };
    for (const auto& c : cases) EXPECT_EQ(mod_destination_label(c.d), c.label);
    EXPECT_EQ(mod_source_label(ModSource::env1), "Env 1");
    EXPECT_EQ(mod_source_label(ModSource::pedal_latch), "Pedal latch");
}

TEST(AudioPath, PerSampleReadsAndSourcesDoNotAllocate) {
    const auto params = tarnel::params::SynthParams::create();
    tarnel::voice::EnvelopeRunner runner;
    Lfo lfo;
    Adsr env;
    float phase = 0.0f, time = 0.0f;
    ModSums sums;
    // Opened after the parameters have been created, so their own allocations are not counted.
    tarnel_test::AllocationScope scope;
    // Runs the reads in the order a sample needs them: parameters first, then the sources, then
    // the matrix. From n = 501 the key counts as released, so the held and the released paths are
    // both covered.
    for (int n = 0; n < 1000; ++n) {
        const auto e = tarnel::voice::snapshot_envelope(params->line1.dca_env);
        runner.advance(e, tarnel::voice::EnvelopeKind::Dca, n > 500, k_sr, 1.0f);
        const ModSlots slots = snapshot_mod_slots(params->mod_slots);
        const LfoSettings l = read_lfo_settings(params->lfo1, 120.0f, k_sr);
        const ModEnvSettings m = read_mod_env_params(params->env1);
        const VibratoFrame v = read_vibrato(*params, 0.0f);
        env.next(n > 500, m.attack_s, m.decay_s, m.sustain, m.release_s, k_sr);
        const float value = lfo.next(l.increment, l.shape, l.delay_s, 0.0f);
        vibrato_next(phase, time, v.settings.rate_hz, v.settings.delay_s, v.wave, k_sr);
        ModSourceValues values{};
        values[mod_source::lfo1] = value;
        // The route list is rebuilt for every sample here, so building it must not allocate
        // either.
        mod_matrix_sums(values, mod_routes(slots), sums);
    }
    EXPECT_EQ(scope.count(), 0u);
}
