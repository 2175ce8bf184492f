// The reverb's block paths give, bit for bit, what it gives one sample at a time.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "karvel/src/effects/plate/plate_reverb.h"
#include "karvel/src/effects/reverb/hall_reverb.h"
#include "karvel/src/effects/reverb/reverb_effect.h"
#include "karvel/src/effects/reverb/reverb_law.h"

namespace karvel::effects {
namespace {

// Noise in [-amplitude, amplitude), the same for every run with the same seed.
std::vector<float> reverb_block_noise(std::size_t n, std::uint32_t seed, float amplitude) {
    std::vector<float> x(n);
    for (float& v : x) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        v = amplitude * (static_cast<float>(seed >> 8) * 0x1p-23f - 1.0f);
    }
    return x;
}

void expect_same_bits(const std::vector<float>& got, const std::vector<float>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i])) << what << ", sample " << i;
}

// One type run through process_block and through process on the same noise, in blocks of every
// size from 1 to past a piece; `update(type, changes)` sets new coefficients between blocks, and
// the tail is cleared halfway (reads before the clear give 0 again).
template <typename Type, typename Update>
void expect_type_blocks_match(Type& single, Type& blocks, std::size_t length, Update update) {
    const std::vector<float> left = reverb_block_noise(length, 0x9E3779B9u, 0.5f);
    const std::vector<float> right = reverb_block_noise(length, 0x85EBCA6Bu, 0.25f);
    std::vector<float> want_left(length), want_right(length);
    std::vector<float> got_left(length), got_right(length);
    std::size_t at = 0;
    std::size_t block = 1;
    int changes = 0;
    bool cleared = false;
    while (at < length) {
        const std::size_t n = std::min(block, length - at);
        if (!cleared && at >= length / 2) {
            single.reset();
            blocks.reset();
            cleared = true;
        }
        update(single, changes);
        update(blocks, changes);
        ++changes;
        for (std::size_t i = at; i < at + n; ++i) {
            const StereoSample y = single.process(left[i], right[i]);
            want_left[i] = y.left;
            want_right[i] = y.right;
        }
        blocks.process_block(left.data() + at, right.data() + at, got_left.data() + at, got_right.data() + at, n);
        at += n;
        block = block % 97 + 13;  // 1, 14, 27, ... 92, 8, 21, ...
    }
    expect_same_bits(got_left, want_left, "left");
    expect_same_bits(got_right, want_right, "right");
}

struct TypeBlocksCase {
    float rate;
    std::size_t length;
};
// From rates where the lines are a few samples long (pieces of one sample) to long lines.
constexpr TypeBlocksCase k_type_blocks_cases[] = {
    {48000.0f, 12000}, {96000.0f, 9000}, {8000.0f, 6000}, {44100.0f, 9000}, {100.0f, 400}};

TEST(HallBlocks, BlocksMatchOneSampleAtATime) {
    // One oscillator starts near its renormalisation, out of step with the others.
    for (const TypeBlocksCase& c : k_type_blocks_cases) {
        SCOPED_TRACE(c.rate);
        HallReverb single(c.rate);
        HallReverb blocks(c.rate);
        for (HallReverb* h : {&single, &blocks}) {
            h->oscillators[3].count = 4000;
            h->oscillators[6].count = 4095;
        }
        expect_type_blocks_match(single, blocks, c.length, [&](HallReverb& hall, int changes) {
            const double size = 0.5 + 0.45 * std::sin(0.7 * changes);
            const float damping = damping_coefficient(0.5 + 0.4 * std::cos(1.3 * changes), c.rate);
            hall.update_coeffs(hall_reverb_time(size), damping, c.rate);
        });
        for (std::size_t k = 0; k < 8; ++k) {
            EXPECT_EQ(blocks.oscillators[k].count, single.oscillators[k].count) << k;
            EXPECT_EQ(blocks.oscillators[k].sine, single.oscillators[k].sine) << k;
            EXPECT_EQ(blocks.lowpass[k], single.lowpass[k]) << k;
        }
    }
}

TEST(PlateBlocks, BlocksMatchOneSampleAtATime) {
    for (const TypeBlocksCase& c : k_type_blocks_cases) {
        SCOPED_TRACE(c.rate);
        PlateReverb single(c.rate);
        PlateReverb blocks(c.rate);
        single.oscillator.count = 4000;
        blocks.oscillator.count = 4000;
        expect_type_blocks_match(single, blocks, c.length, [&](PlateReverb& plate, int changes) {
            const double size = 0.5 + 0.45 * std::sin(0.7 * changes);
            plate.update_coeffs(plate_reverb_time(size), damping_coefficient(0.5 + 0.4 * std::cos(1.3 * changes), c.rate));
        });
        EXPECT_EQ(blocks.oscillator.count, single.oscillator.count);
        EXPECT_EQ(blocks.oscillator.sine, single.oscillator.sine);
        EXPECT_EQ(blocks.left.damping_state, single.left.damping_state);
        EXPECT_EQ(blocks.right.output, single.right.output);
    }
}

TEST(TypeBlocks, OscillatorsOffTheirCircleStillMatch) {
    // A pair pushed off its unit circle (by hand) could reach further back or forth than the
    // pieces allow: such states go one sample at a time, reading where process reads.
    for (const float sine : {std::numeric_limits<float>::quiet_NaN(), 3.0f, -40.0f}) {
        SCOPED_TRACE(sine);
        HallReverb single_hall(48000.0f);
        HallReverb blocks_hall(48000.0f);
        single_hall.oscillators[5].sine = sine;
        blocks_hall.oscillators[5].sine = sine;
        expect_type_blocks_match(single_hall, blocks_hall, 3000, [](HallReverb& hall, int) {
            hall.update_coeffs(hall_reverb_time(0.7), damping_coefficient(0.3, 48000.0), 48000.0);
        });
        PlateReverb single_plate(48000.0f);
        PlateReverb blocks_plate(48000.0f);
        single_plate.oscillator.cosine = sine;
        blocks_plate.oscillator.cosine = sine;
        expect_type_blocks_match(single_plate, blocks_plate, 3000, [](PlateReverb& plate, int) {
            plate.update_coeffs(plate_reverb_time(0.7), damping_coefficient(0.3, 48000.0));
        });
    }
}

TEST(ReverbBlocks, BlockSizeNeverChangesTheOutputWhileSizeMoves) {
    // Size and Damping move every sample (a modulated Size) or hold, Width and Mix change now
    // and then; the pre-delay changes and the chain resets where every block size starts a
    // block (multiples of 7 * 256). Each type runs its block path between coefficient updates;
    // type fades run sample by sample.
    constexpr std::size_t k_length = 7 * 256 * 6;
    constexpr std::size_t k_aligned = 7 * 256;
    struct Case {
        const char* name;
        std::uint8_t first_type;
        std::uint8_t later_type;  // from sample 2500
        bool moving;
    };
    const Case cases[] = {{"hall", 1, 1, true},          {"room", 0, 0, true},        {"hall held", 1, 1, false},
                          {"room held", 0, 0, false},    {"plate", 2, 2, true},       {"plate held", 2, 2, false},
                          {"hall to plate", 1, 2, true}, {"room to hall", 0, 1, true}};
    const std::vector<float> left = reverb_block_noise(k_length, 0x2545F491u, 0.5f);
    const std::vector<float> right = reverb_block_noise(k_length, 0x68E31DA4u, 0.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FxSettings> records(k_length, FxSettings::DEFAULTS);
        for (std::size_t i = 0; i < k_length; ++i) {
            FxSettings& s = records[i];
            const auto t = static_cast<float>(i);
            s.reverb_type = i < 2500 ? c.first_type : c.later_type;
            s.reverb_size = c.moving ? 0.5f + 0.45f * std::sin(0.002f * t) + 0.01f * left[i] : 0.7f;
            s.reverb_damp = c.moving ? 0.5f + 0.3f * std::cos(0.0013f * t) : 0.4f;
            s.reverb_width = i / 1000 % 2 == 0 ? 1.0f : 0.3f;
            s.reverb_mix = i / 1500 % 2 == 0 ? 0.6f : 1.0f;
        }
        auto run = [&](std::size_t block, std::vector<float>& l, std::vector<float>& r) {
            ReverbEffect reverb(48000.0f);
            l = left;
            r = right;
            for (std::size_t at = 0; at < k_length;) {
                if (at == k_aligned) reverb.set_predelay(0.01f);
                if (at == 2 * k_aligned) reverb.reset();
                if (at == 3 * k_aligned) reverb.set_predelay(0.003f);
                const std::size_t n = std::min({block, k_length - at, k_aligned - at % k_aligned});
                if (block == 0) {
                    const StereoSample y = reverb.process({l[at], r[at]}, records[at]);
                    l[at] = y.left;
                    r[at] = y.right;
                    ++at;
                } else {
                    reverb.process_block(l.data() + at, r.data() + at, n, records.data() + at, 1);
                    at += n;
                }
            }
        };
        std::vector<float> want_left, want_right;
        run(0, want_left, want_right);  // one sample at a time through process
        for (const std::size_t block : {1, 7, 64, 256}) {
            SCOPED_TRACE(block);
            std::vector<float> got_left, got_right;
            run(block, got_left, got_right);
            expect_same_bits(got_left, want_left, "left");
            expect_same_bits(got_right, want_right, "right");
        }
    }
}

}  // namespace
}  // namespace karvel::effects
