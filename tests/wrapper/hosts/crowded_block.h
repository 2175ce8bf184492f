#pragma once
// A block crowded with input events, for both formats' stub hosts: 20 parameters automated on
// each of the first 5000 samples of an 8192-sample block (100,000 changes), a note held from
// the first sample to the last, the note-off coming after all the changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tarnel/src/params/synth_params.h"

namespace wrapper::testing::crowded {

inline constexpr std::uint32_t k_frames = 8192;
inline constexpr std::uint32_t k_automated_frames = 5000;
inline constexpr std::size_t k_params = 20;
inline constexpr int k_key = 60;

// Continuous parameters that shape the sound without ending it (LFO, vibrato and modulation
// envelope settings, modulation amounts, detune, glide), so the released note still dies away.
inline std::vector<std::string> param_ids() {
    std::vector<std::string> out;
    for (const auto& e : tarnel::params::SynthParams::create()->list_params()) {
        const bool shaping = e.id.starts_with("lfo") || e.id.starts_with("vib_") || e.id.starts_with("env") ||
                             e.id.starts_with("mod_") || e.id == "det_fine" || e.id == "porta_t";
        if (shaping && e.param.kind() == karvel::params::ParamKind::float_kind) out.push_back(e.id);
        if (out.size() == k_params) break;
    }
    return out;
}

// The normalized value of parameter `p` at `frame`: a different value on every sample.
inline double value(std::size_t p, std::uint32_t frame) {
    return 0.25 + 0.5 * static_cast<double>((frame * 7 + p * 3) % 17) / 16.0;
}

// The crowded block played whole (`one_block`) must sound as it does played in small blocks,
// and every event must be taken: the held note sounded, then its note-off let it die away.
inline void expect_every_event_taken(const std::vector<float>& one_block, const std::vector<float>& small_blocks) {
    ASSERT_EQ(one_block.size(), small_blocks.size());
    for (std::size_t i = 0; i < one_block.size(); ++i) ASSERT_EQ(one_block[i], small_blocks[i]) << i;
    float held = 0.0f, tail = 0.0f;
    for (std::size_t i = 0; i < k_frames; ++i) held = std::max(held, std::abs(one_block[i]));
    for (std::size_t i = one_block.size() - k_frames; i < one_block.size(); ++i)
        tail = std::max(tail, std::abs(one_block[i]));
    EXPECT_GT(held, 0.01f);
    EXPECT_LT(tail, 1e-4f) << "held " << held;
}

}  // namespace wrapper::testing::crowded
