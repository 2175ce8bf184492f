// Reverberation times measured on impulse responses against the coefficient law. The loops
// decay at exactly the law's rate where the damping filter is transparent, so the decay is
// measured below 200 Hz (two one-pole low-passes) with Schroeder backward integration from
// -5 to -35 dB.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "karvel/src/effects/reverb/reverb_effect.h"
#include "karvel/src/effects/reverb/reverb_law.h"

namespace karvel::effects {
namespace {

struct Decay {
    double low = 0.0;        // below 200 Hz
    double broadband = 0.0;  // whole band
};

double decay_time(std::vector<double> energy, double sample_rate) {
    for (std::size_t i = energy.size() - 1; i-- > 0;) energy[i] += energy[i + 1];
    double t5 = -1.0;
    for (std::size_t i = 0; i < energy.size(); ++i) {
        const double db = 10.0 * std::log10(energy[i] / energy[0]);
        if (t5 < 0.0 && db <= -5.0) t5 = static_cast<double>(i) / sample_rate;
        if (db <= -35.0) return 2.0 * (static_cast<double>(i) / sample_rate - t5);
    }
    return -1.0;
}

Decay measure(std::uint8_t type, float size, float damping, float sample_rate, double reverb_time) {
    ReverbEffect reverb(sample_rate);
    const auto n = static_cast<std::size_t>(2.0 * reverb_time * sample_rate);
    std::vector<double> low(n);
    std::vector<double> broad(n);
    const double a = 1.0 - std::exp(-2.0 * std::numbers::pi * 200.0 / sample_rate);
    double l1 = 0.0, l2 = 0.0, r1 = 0.0, r2 = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const float x = i == 0 ? 1.0f : 0.0f;
        const StereoSample y = reverb.process_wet({x, x}, size, damping, 1.0f, type);
        l1 += a * (y.left - l1);
        l2 += a * (l1 - l2);
        r1 += a * (y.right - r1);
        r2 += a * (r1 - r2);
        low[i] = l2 * l2 + r2 * r2;
        broad[i] = static_cast<double>(y.left) * y.left + static_cast<double>(y.right) * y.right;
    }
    return {decay_time(low, sample_rate), decay_time(broad, sample_rate)};
}

TEST(ReverbDecay, LowFrequencyDecayFollowsTheReverbTimeLaw) {
    struct Case {
        std::uint8_t type;
        double (*law)(double);
        double below;  // accepted ratio measured / law
        double above;
    };
    // The Room's series allpasses are not true allpasses: they smear the low end and lengthen
    // its measured decay by up to a sixth. Hall and Plate follow the law within a few percent.
    const Case cases[] = {
        {0, room_reverb_time, 0.97, 1.22},
        {1, hall_reverb_time, 0.93, 1.07},
        {2, plate_reverb_time, 0.95, 1.05},
    };
    for (const Case& c : cases) {
        for (float sr : {44100.0f, 96000.0f}) {
            for (float size : {0.0f, 0.5f}) {
                const double law = c.law(size);
                const Decay d = measure(c.type, size, 0.5f, sr, law);
                EXPECT_GT(d.low, c.below * law) << "type " << int(c.type) << " sr " << sr << " size " << size;
                EXPECT_LT(d.low, c.above * law) << "type " << int(c.type) << " sr " << sr << " size " << size;
            }
        }
    }
}

TEST(ReverbDecay, DampingShortensTheBroadbandTail) {
    for (std::uint8_t type : {0, 1, 2}) {
        const double law = type == 0 ? room_reverb_time(0.4) : type == 1 ? hall_reverb_time(0.4) : plate_reverb_time(0.4);
        const Decay bright = measure(type, 0.4f, 0.0f, 48000.0f, law);
        const Decay dark = measure(type, 0.4f, 1.0f, 48000.0f, law);
        // Undamped, the whole band decays close to the law (the 20 kHz one-pole and the raw
        // share still take a little off the top).
        EXPECT_GT(bright.broadband, 0.8 * law) << int(type);
        EXPECT_LT(bright.broadband, 1.05 * law) << int(type);
        EXPECT_LT(dark.broadband, 0.9 * bright.broadband) << int(type);
    }
}

TEST(ReverbLoudness, OutputGainsKeepTheLevelRoughlyEvenAcrossSettings) {
    // Steady white noise: the wet level stays within a few dB of the input whatever the type,
    // size or damping (measured: -8.0 to -0.6 dB at 48 kHz).
    for (std::uint8_t type : {0, 1, 2}) {
        for (float size : {0.0f, 1.0f}) {
            for (float damping : {0.0f, 1.0f}) {
                ReverbEffect reverb(48000.0f);
                std::uint32_t noise = 1;
                double in = 0.0, out = 0.0;
                for (int i = 0; i < 2 * 48000; ++i) {
                    noise ^= noise << 13;
                    noise ^= noise >> 17;
                    noise ^= noise << 5;
                    const float x = 0.5f * static_cast<float>(static_cast<std::int32_t>(noise)) * 0x1p-31f;
                    const StereoSample y = reverb.process_wet({x, x}, size, damping, 1.0f, type);
                    if (i < 48000) continue;
                    in += 2.0 * x * x;
                    out += static_cast<double>(y.left) * y.left + static_cast<double>(y.right) * y.right;
                }
                const double db = 10.0 * std::log10(out / in);
                EXPECT_GT(db, -10.0) << int(type) << " " << size << " " << damping;
                EXPECT_LT(db, 1.0) << int(type) << " " << size << " " << damping;
            }
        }
    }
}

}  // namespace
}  // namespace karvel::effects
