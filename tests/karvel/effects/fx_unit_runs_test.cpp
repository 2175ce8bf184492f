// An effect handed one record per sample gives, bit for bit, what it gives one sample at a
// time: while other effects' settings move every sample (its own hold, so it runs them in
// pieces), while its own move now and then, and through a NaN in its own settings.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "karvel/src/effects/chorus/chorus.h"
#include "karvel/src/effects/delay/delay.h"
#include "karvel/src/effects/distortion/distortion.h"
#include "karvel/src/effects/eq/eq_effect.h"
#include "karvel/src/effects/filter/filter.h"
#include "karvel/src/effects/flanger/flanger.h"
#include "karvel/src/effects/reverb/reverb_effect.h"
#include "karvel/src/effects/rotary/rotary_effect.h"

namespace karvel::effects {
namespace {

constexpr float k_runs_rate = 48000.0f;
constexpr std::size_t k_runs_length = 4096;

// `own` moves one of the unit's own fields by `x`; every record moves the fields of the others.
template <typename Unit, typename Own>
void expect_runs_match(const char* name, Own own) {
    std::vector<FxSettings> records(k_runs_length);
    std::vector<float> left(k_runs_length), right(k_runs_length);
    std::uint32_t seed = 0x6C8E9CF5u;
    for (std::size_t i = 0; i < k_runs_length; ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        left[i] = 0.5f * std::sin(0.013f * static_cast<float>(i)) + static_cast<float>(seed >> 9) * 0x1p-26f;
        right[i] = 0.4f * std::sin(0.021f * static_cast<float>(i));
        FxSettings& s = records[i];
        const float t = static_cast<float>(i);
        // Everyone's fields move a little, every sample...
        s.dist_drive = 2.0f + std::sin(0.01f * t);
        s.chorus_depth = 4.0f + std::sin(0.011f * t);
        s.delay_fb = 0.4f + 0.1f * std::sin(0.012f * t);
        s.reverb_damp = 0.5f + 0.2f * std::sin(0.013f * t);
        s.flanger_fb = 0.5f + 0.2f * std::sin(0.014f * t);
        s.filter_cutoff = 1500.0f + 500.0f * std::sin(0.015f * t);
        s.eq_mgain = 3.0f * std::sin(0.016f * t);
        s.rotary_bal = 0.5f * std::sin(0.017f * t);
        s.dist_mix = s.chorus_mix = s.delay_mix = s.reverb_mix = s.flanger_mix = s.filter_mix = s.eq_mix = s.rotary_mix =
            0.6f;
        // ...then the unit's own hold for runs of 37 samples, with one NaN among them.
        own(s, i < 1500 ? 0.0f : static_cast<float>(i / 37 % 5) * 0.1f);
        if (i == 2500) own(s, std::numeric_limits<float>::quiet_NaN());
    }
    Unit runs;
    Unit single;
    runs.prepare(k_runs_rate, k_runs_length);
    single.prepare(k_runs_rate, k_runs_length);
    std::vector<float> l = left, r = right;
    for (std::size_t at = 0; at < k_runs_length; at += 256)
        runs.process_block(l.data() + at, r.data() + at, 256, records.data() + at, 1);
    for (std::size_t i = 0; i < k_runs_length; ++i) {
        const StereoSample y = single.process({left[i], right[i]}, records[i]);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(l[i]), std::bit_cast<std::uint32_t>(y.left)) << name << ", sample " << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(r[i]), std::bit_cast<std::uint32_t>(y.right)) << name << ", sample " << i;
    }
}

TEST(FxUnitRuns, RecordsPerSampleMatchOneSampleAtATime) {
    // The fields that hold here are restored to the record's values: only `own` moves them.
    expect_runs_match<ChorusEffect>("chorus", [](FxSettings& s, float x) {
        s.chorus_depth = 4.0f;
        s.chorus_rate = 0.6f + x;
    });
    expect_runs_match<FlangerEffect>("flanger", [](FxSettings& s, float x) {
        s.flanger_fb = 0.5f;
        s.flanger_depth = 2.0f + x;
    });
    expect_runs_match<DelayEffect>("delay", [](FxSettings& s, float x) {
        s.delay_fb = 0.4f;
        s.delay_time = 0.05f + 0.01f * x;
    });
    expect_runs_match<Filter>("filter", [](FxSettings& s, float x) {
        s.filter_cutoff = 1500.0f;
        s.filter_res = 0.3f + x;
    });
    expect_runs_match<Distortion>("distortion", [](FxSettings& s, float x) {
        s.dist_drive = 2.0f;
        s.dist_tone = 0.4f + x;
    });
    expect_runs_match<EqEffect>("eq", [](FxSettings& s, float x) {
        s.eq_mgain = 2.0f;
        s.eq_mfreq = 1000.0f + 1000.0f * x;
    });
    expect_runs_match<RotaryEffect>("rotary", [](FxSettings& s, float x) {
        s.rotary_bal = 0.0f;
        s.rotary_dist = 0.6f + x;
    });
    expect_runs_match<ReverbEffect>("reverb", [](FxSettings& s, float x) {
        s.reverb_damp = 0.5f;
        s.reverb_size = 0.6f + x;
    });
}

}  // namespace
}  // namespace karvel::effects
