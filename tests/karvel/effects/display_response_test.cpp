// The responses the effect displays draw agree with what the effects do: the state-variable
// filter's magnitude against the filter run on sines, the flanger's comb at its known points,
// the EQ's prepared response against the per-frequency one, and the reverb's echo profile.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "karvel/src/effects/building_blocks/svf.h"
#include "karvel/src/effects/building_blocks/svf_response.h"
#include "karvel/src/effects/eq/eq_design.h"
#include "karvel/src/effects/eq/eq_response.h"
#include "karvel/src/effects/flanger/comb_response.h"
#include "karvel/src/effects/reverb/echo_profile.h"

namespace {

using namespace karvel::effects;

// Steady-state gain of the filter for a sine at `freq`.
float run_gain(std::uint8_t mode, float fc, float res, float freq) {
    Svf f;
    f.mode = mode;
    const float sr = 48000.0f;
    const int n = 48000;
    double in_power = 0.0, out_power = 0.0;
    for (int i = 0; i < n; ++i) {
        const float x = std::sin(2.0f * std::numbers::pi_v<float> * freq * static_cast<float>(i) / sr);
        const float y = f.process(x, fc, res, sr);
        if (i >= n / 2) {
            in_power += double(x) * x;
            out_power += double(y) * y;
        }
    }
    return static_cast<float>(std::sqrt(out_power / in_power));
}

TEST(DisplayResponse, StateVariableFilterMagnitudeMatchesTheFilter) {
    for (std::uint8_t mode : {0, 1, 2, 3})
        for (float res : {0.0f, 0.5f, 0.9f})
            for (float f : {60.0f, 700.0f, 1000.0f, 2500.0f, 12000.0f}) {
                if (mode == 3 && f == 1000.0f) continue;  // the notch's zero needs an endless run
                const float want = run_gain(mode, 1000.0f, res, f);
                EXPECT_NEAR(svf_magnitude(mode, 1000.0f, res, f, 48000.0f), want, 0.01f * want + 2e-4f)
                    << int(mode) << " " << res << " " << f;
            }
}

TEST(DisplayResponse, StateVariableFilterGoldenLevelsAtTheCutoff) {
    auto db = [](float m) { return 20.0f * std::log10(m); };
    EXPECT_NEAR(db(svf_magnitude(0, 2000.0f, 0.0f, 2000.0f, 48000.0f)), -6.0206f, 1e-3f);  // k = 2
    EXPECT_NEAR(db(svf_magnitude(0, 2000.0f, 1.0f, 2000.0f, 48000.0f)), 33.9794f, 1e-3f);  // k = 0.02
    EXPECT_NEAR(db(svf_magnitude(2, 2000.0f, 0.5f, 2000.0f, 48000.0f)), 0.0f, 1e-3f);      // k = 1
    EXPECT_NEAR(db(svf_magnitude(1, 2000.0f, 0.0f, 2000.0f, 48000.0f)), -6.0206f, 1e-3f);
    EXPECT_EQ(svf_magnitude(3, 2000.0f, 0.3f, 2000.0f, 48000.0f), 0.0f);
    // The filter's own limits: NaN cutoff at 20 Hz, resonance past 0.99 as 0.99.
    EXPECT_FLOAT_EQ(svf_magnitude(0, NAN, 0.2f, 100.0f, 48000.0f), svf_magnitude(0, 20.0f, 0.2f, 100.0f, 48000.0f));
    EXPECT_FLOAT_EQ(svf_magnitude(0, 900.0f, 7.0f, 900.0f, 48000.0f), svf_magnitude(0, 900.0f, 0.99f, 900.0f, 48000.0f));
    EXPECT_TRUE(std::isfinite(svf_magnitude(1, 20000.0f, 0.5f, 1e9f, 48000.0f)));
}

TEST(DisplayResponse, FlangerCombAtItsKnownPoints) {
    const float d = 48.0f;  // 1 ms
    for (float f : {0.0f, 333.0f, 5000.0f}) EXPECT_NEAR(flanger_comb_db(0.0f, 1.0f, 20000.0f, f, d, 48000.0f), 0.0f, 1e-4f);
    // Half mix: notches at the odd multiples of 24000 / D, floored at -60 dB.
    for (int k : {1, 3, 5}) EXPECT_FLOAT_EQ(flanger_comb_db(0.0f, 0.5f, 20000.0f, 500.0f * k, d, 48000.0f), -60.0f);
    // Feedback 0.9 at full mix: +20 dB peaks at the multiples of 48000 / D.
    EXPECT_NEAR(flanger_comb_db(0.9f, 1.0f, 20000.0f, 1000.0f, d, 48000.0f), 20.0f, 1e-3f);
    // Damping only acts in the loop: without feedback it changes nothing.
    EXPECT_NEAR(flanger_comb_db(0.0f, 0.7f, 800.0f, 3100.0f, d, 48000.0f),
                flanger_comb_db(0.0f, 0.7f, 20000.0f, 3100.0f, d, 48000.0f), 1e-4f);
    EXPECT_LT(flanger_comb_db(0.9f, 1.0f, 800.0f, 10000.0f, d, 48000.0f),
              flanger_comb_db(0.9f, 1.0f, 20000.0f, 10000.0f, d, 48000.0f));
    // A feedback the loop cannot hold stays a finite level.
    EXPECT_TRUE(std::isfinite(flanger_comb_db(1.0f, 1.0f, 20000.0f, 1000.0f, d, 48000.0f)));
}

TEST(DisplayResponse, PreparedEqResponseEqualsThePerFrequencyOne) {
    EqSettings s;
    s.low_cut = 80.0f;
    s.low_gain = 6.0f;
    s.mid_freq = 1500.0f;
    s.mid_gain = -9.0f;
    s.mid_q = 3.0f;
    s.high_gain = 4.0f;
    s.high_cut = 9000.0f;
    const EqResponse prepared(s, 48000.0);
    for (double f = 20.0; f < 20000.0; f *= 1.37) EXPECT_FLOAT_EQ(prepared.db_at(f), eq_response_db(s, f, 48000.0)) << f;
    EXPECT_EQ(EqResponse(EqSettings{}, 48000.0).db_at(1000.0), 0.0f);
}

TEST(DisplayResponse, EchoProfileOfAClick) {
    const EchoProfile room = reverb_echo_profile(0.6f, 0.5f, 0.8f, 0.0f, 0);
    float peak = 0.0f;
    for (const auto& b : room) peak = std::max({peak, b.left, b.right});
    EXPECT_GT(peak, 0.0f);
    EXPECT_GT(room[10].left, 0.0f);
    EXPECT_EQ(room, reverb_echo_profile(0.6f, 0.5f, 0.8f, 0.0f, 0));  // a fresh reverb every time
    // Width 0: both channels alike.
    for (const auto& b : reverb_echo_profile(0.6f, 0.5f, 0.0f, 0.0f, 2)) ASSERT_FLOAT_EQ(b.left, b.right);
    // A quarter second of pre-delay: the first 6000 samples (60 bins) stay silent.
    const EchoProfile late = reverb_echo_profile(0.6f, 0.5f, 0.8f, 0.25f, 1);
    std::size_t first = 0;
    while (first < late.size() && late[first] == EchoPeak{}) ++first;
    EXPECT_GE(first, 60u);
    EXPECT_LT(first, 100u);  // and the hall answers soon after
}

}  // namespace
