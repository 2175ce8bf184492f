// Each effect alone and the whole chain at 48 kHz, steady and with settings that move every
// sample, against recorded output: per-window levels over the whole run and exact stretches
// at the start, in the middle and in the tail. Guards the arithmetic of the effects while
// their processing is reorganised for speed.
//
// Regenerate the recording only for an intended change of sound:
//   TARNEL_FX_REFERENCE_WRITE=tests/karvel/fx_reference/fx_reference_data.h test_karvel_fx_reference
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "karvel/src/effects/chain/fx_chain.h"
#include "tests/support/effect_harness.h"
#include "tests/karvel/fx_reference/fx_reference_case.h"
#include "tests/karvel/fx_reference/fx_reference_data.h"

namespace karvel::effects {
namespace {

using K = EffectKind;
constexpr float k_two_pi = 6.28318530718f;

// A slow sine in -1..1 at `hz`.
float wobble(int n, float hz) { return std::sin(k_two_pi * hz * static_cast<float>(n) / k_reference_rate); }

FxSettings with_mix(FxSettings s, std::initializer_list<K> kinds, float mix) {
    for (K k : kinds) tarnel_test::mix_field(s, k) = mix;
    return s;
}

struct Case {
    std::string name;
    std::vector<K> on;
    float predelay_s;
    std::function<FxSettings(int)> settings;  // settings of sample n
};

const std::vector<K> k_all(k_all_effect_kinds.begin(), k_all_effect_kinds.end());

auto steady(FxSettings s) {
    return [s](int) { return s; };
}

void append_filter_cases(std::vector<Case>& c, const FxSettings& d) {
    FxSettings s = with_mix(d, {K::Filter}, 0.7f);
    s.filter_cutoff = 1200.0f;
    s.filter_res = 0.5f;
    c.push_back({"filter_steady", {K::Filter}, 0.0f, steady(s)});
    c.push_back({"filter_swept_bandpass", {K::Filter}, 0.0f, [s](int n) {
                     FxSettings m = s;
                     m.filter_mode = 2;
                     m.filter_cutoff = 1000.0f * std::exp2(3.0f * wobble(n, 3.0f));
                     return m;
                 }});
}

void append_distortion_cases(std::vector<Case>& c, const FxSettings& d) {
    FxSettings s = with_mix(d, {K::Distortion}, 0.5f);
    s.dist_drive = 6.0f;
    s.dist_tone = 0.6f;
    s.dist_pres = 3.0f;
    s.dist_keep = 0.3f;
    c.push_back({"dist_soft", {K::Distortion}, 0.0f, steady(s)});
    FxSettings h = s;
    h.dist_shape = 1;
    h.dist_drive = 10.0f;
    h.dist_bias = 0.2f;
    h.dist_lcut = 120.0f;
    c.push_back({"dist_hard_bias", {K::Distortion}, 0.0f, steady(h)});
    c.push_back({"dist_moving_fold", {K::Distortion}, 0.0f, [s](int n) {
                     FxSettings m = s;
                     m.dist_shape = n < 12000 ? 2 : 0;
                     m.dist_drive = 8.0f + 6.0f * wobble(n, 2.0f);
                     m.dist_pres = 6.0f + 5.0f * wobble(n, 1.3f);
                     m.dist_xover = 200.0f + 100.0f * wobble(n, 0.7f);
                     m.dist_mix = 0.6f + 0.3f * wobble(n, 1.0f);
                     return m;
                 }});
}

void append_chorus_cases(std::vector<Case>& c, const FxSettings& d) {
    const FxSettings s = with_mix(d, {K::Chorus}, 0.5f);
    c.push_back({"chorus_default", {K::Chorus}, 0.0f, steady(s)});
    c.push_back({"chorus_four_moving", {K::Chorus}, 0.0f, [s](int n) {
                     FxSettings m = s;
                     m.chorus_voice_count = n < 16000 ? 4 : 3;
                     m.chorus_triangle = 1;
                     m.chorus_drift = 0.5f;
                     m.chorus_tone = 6000.0f;
                     m.chorus_rate = 1.5f + wobble(n, 0.8f);
                     m.chorus_depth = 6.0f + 4.0f * wobble(n, 1.1f);
                     return m;
                 }});
}

void append_flanger_cases(std::vector<Case>& c, const FxSettings& d) {
    const FxSettings s = with_mix(d, {K::Flanger}, 0.5f);
    c.push_back({"flanger_default", {K::Flanger}, 0.0f, steady(s)});
    c.push_back({"flanger_negative_moving", {K::Flanger}, 0.0f, [s](int n) {
                     FxSettings m = s;
                     m.flanger_fb = -0.8f;
                     m.flanger_damp = 5000.0f;
                     m.flanger_triangle = 1;
                     m.flanger_rate = 1.0f + 0.5f * wobble(n, 0.9f);
                     m.flanger_depth = 3.0f + 2.0f * wobble(n, 1.7f);
                     return m;
                 }});
}

void append_delay_cases(std::vector<Case>& c, const FxSettings& d) {
    FxSettings s = with_mix(d, {K::Delay}, 0.5f);
    s.delay_time = 0.12f;
    s.delay_fb = 0.6f;
    c.push_back({"delay_digital", {K::Delay}, 0.0f, steady(s)});
    c.push_back({"delay_pingpong_moving", {K::Delay}, 0.0f, [s](int n) {
                     FxSettings m = s;
                     m.delay_type = 1;
                     m.delay_time = 0.1f + 0.02f * wobble(n, 0.5f);
                     m.delay_fb = 0.5f + 0.3f * wobble(n, 0.3f);
                     return m;
                 }});
    FxSettings t = s;
    t.delay_type = 2;
    t.delay_lcut = 150.0f;
    t.delay_hcut = 6000.0f;
    c.push_back({"delay_tape", {K::Delay}, 0.0f, steady(t)});
    t.delay_type = 3;
    c.push_back({"delay_bbd", {K::Delay}, 0.0f, steady(t)});
}

void append_reverb_cases(std::vector<Case>& c, const FxSettings& d) {
    const FxSettings s = with_mix(d, {K::Reverb}, 0.5f);
    c.push_back({"reverb_room", {K::Reverb}, 0.0f, steady(s)});
    c.push_back({"reverb_hall_moving", {K::Reverb}, 0.01f, [s](int n) {
                     FxSettings m = s;
                     m.reverb_type = 1;
                     m.reverb_size = 0.5f + 0.4f * wobble(n, 0.7f);
                     m.reverb_damp = 0.5f + 0.4f * wobble(n, 1.1f);
                     return m;
                 }});
    c.push_back({"reverb_plate_then_room", {K::Reverb}, 0.03f, [s](int n) {
                     FxSettings m = s;
                     m.reverb_type = n < 14000 ? 2 : 0;
                     m.reverb_width = 0.4f;
                     return m;
                 }});
}

void append_eq_cases(std::vector<Case>& c, const FxSettings& d) {
    FxSettings s = with_mix(d, {K::Eq}, 0.8f);
    s.eq_lgain = 4.0f;
    s.eq_mgain = -6.0f;
    s.eq_hgain = 3.0f;
    s.eq_lcut = 40.0f;
    s.eq_hcut = 14000.0f;
    c.push_back({"eq_steady", {K::Eq}, 0.0f, steady(s)});
    c.push_back({"eq_moving", {K::Eq}, 0.0f, [s](int n) {
                     FxSettings m = s;
                     m.eq_mfreq = 1000.0f * std::exp2(2.0f * wobble(n, 0.5f));
                     m.eq_mgain = 6.0f * wobble(n, 0.9f);
                     m.eq_mq = 2.0f + wobble(n, 0.3f);
                     return m;
                 }});
}

void append_rotary_cases(std::vector<Case>& c, const FxSettings& d) {
    const FxSettings s = with_mix(d, {K::Rotary}, 0.5f);
    c.push_back({"rotary_slow", {K::Rotary}, 0.0f, steady(s)});
    c.push_back({"rotary_to_fast", {K::Rotary}, 0.0f, [s](int n) {
                     FxSettings m = s;
                     m.rotary_speed = n < 8000 ? 1 : 2;
                     m.rotary_dist = 0.4f;
                     m.rotary_bal = 0.3f;
                     return m;
                 }});
}

void append_chain_cases(std::vector<Case>& c, const FxSettings& d) {
    const FxSettings s =
        with_mix(d, {K::Filter, K::Distortion, K::Chorus, K::Flanger, K::Delay, K::Reverb, K::Eq, K::Rotary}, 0.5f);
    c.push_back({"chain_all_half", k_all, 0.02f, steady(s)});
    c.push_back({"chain_all_moving", k_all, 0.0f, [s](int n) {
                     FxSettings m = s;
                     m.filter_cutoff = 3000.0f * std::exp2(wobble(n, 1.0f));
                     m.dist_drive = 4.0f + 2.0f * wobble(n, 0.6f);
                     m.chorus_rate = 1.0f + 0.5f * wobble(n, 0.4f);
                     m.flanger_depth = 2.0f + wobble(n, 0.8f);
                     m.delay_time = 0.2f + 0.03f * wobble(n, 0.5f);
                     m.reverb_type = 1;
                     m.reverb_size = 0.6f + 0.3f * wobble(n, 0.5f);
                     m.eq_mgain = 5.0f * wobble(n, 0.7f);
                     m.rotary_speed = 2;
                     m.delay_type = 2;
                     return m;
                 }});
}

std::vector<Case> cases() {
    const FxSettings d = FxSettings::DEFAULTS;
    std::vector<Case> c;
    append_filter_cases(c, d);
    append_distortion_cases(c, d);
    append_chorus_cases(c, d);
    append_flanger_cases(c, d);
    append_delay_cases(c, d);
    append_reverb_cases(c, d);
    append_eq_cases(c, d);
    append_rotary_cases(c, d);
    append_chain_cases(c, d);
    return c;
}

// The test programme: a sine pair with noise, different on each side, then silence for the
// tails.
StereoSample input(int n) {
    static thread_local std::uint32_t noise = 0;
    if (n == 0) noise = 0x2545f491u;
    noise ^= noise << 13;
    noise ^= noise >> 17;
    noise ^= noise << 5;
    const float white = static_cast<float>(static_cast<std::int32_t>(noise)) * 0x1p-31f;
    if (n >= k_reference_sound_length) return {0.0f, 0.0f};
    const float t = static_cast<float>(n) / k_reference_rate;
    const float a = std::sin(k_two_pi * 220.0f * t);
    const float b = std::sin(k_two_pi * 331.7f * t);
    return {0.3f * a + 0.15f * b + 0.05f * white, 0.2f * a - 0.25f * b + 0.05f * white};
}

struct Rendered {
    std::vector<float> left;
    std::vector<float> right;
};

Rendered render(const Case& c) {
    FxChain chain(k_reference_rate, k_reference_block);
    FxBlockInputs inputs;
    for (K k : c.on) inputs.on[index_of(k)] = true;
    inputs.reverb_predelay_s = c.predelay_s;
    // Everything off first, so the effects switch on with their fades.
    chain.update_order(FxBlockInputs{});
    Rendered r;
    r.left.resize(k_reference_length);
    r.right.resize(k_reference_length);
    std::vector<FxSettings> settings(k_reference_block);
    for (int start = 0; start < k_reference_length; start += k_reference_block) {
        chain.update_order(inputs);
        bool steady = true;
        for (int n = start; n < start + k_reference_block; ++n) {
            const auto i = static_cast<std::size_t>(n);
            const StereoSample x = input(n);
            r.left[i] = x.left;
            r.right[i] = x.right;
            settings[i - static_cast<std::size_t>(start)] = c.settings(n);
            steady = steady && settings[i - static_cast<std::size_t>(start)] == settings[0];
        }
        // Settings that hold still for the whole block go in as one record.
        const auto at = static_cast<std::size_t>(start);
        chain.process_block(
            &r.left[at], &r.right[at], k_reference_block,
            steady ? std::span<const FxSettings>(settings.data(), 1) : std::span<const FxSettings>(settings));
    }
    return r;
}

// RMS of each window, left windows then right.
std::vector<float> window_levels(const Rendered& r) {
    std::vector<float> levels;
    for (const auto* ch : {&r.left, &r.right}) {
        for (int w = 0; w < k_reference_windows; ++w) {
            double sum = 0.0;
            for (int n = w * k_reference_window; n < (w + 1) * k_reference_window; ++n) {
                const double v = (*ch)[static_cast<std::size_t>(n)];
                sum += v * v;
            }
            levels.push_back(static_cast<float>(std::sqrt(sum / k_reference_window)));
        }
    }
    return levels;
}

// The stretches, each left then right.
std::vector<float> stretches(const Rendered& r) {
    std::vector<float> out;
    for (int start : k_reference_stretch_starts) {
        for (const auto* ch : {&r.left, &r.right})
            for (int n = start; n < start + k_reference_stretch; ++n) out.push_back((*ch)[static_cast<std::size_t>(n)]);
    }
    return out;
}

void write_reference(const char* path) {
    std::FILE* f = std::fopen(path, "w");
    ASSERT_NE(f, nullptr) << path;
    std::fprintf(f, "#pragma once\n// Recorded by fx_reference_test.cpp (see there); do not edit by hand.\n");
    std::fprintf(f, "#include \"tests/karvel/fx_reference/fx_reference_case.h\"\n\n");
    std::fprintf(f, "namespace karvel::effects {\n\ninline const FxReference k_fx_reference[] = {\n");
    for (const Case& c : cases()) {
        const Rendered r = render(c);
        std::fprintf(f, "    {\"%s\",\n     {", c.name.c_str());
        for (float v : window_levels(r)) std::fprintf(f, "%.8ef,", static_cast<double>(v));
        std::fprintf(f, "},\n     {");
        for (float v : stretches(r)) std::fprintf(f, "%.8ef,", static_cast<double>(v));
        std::fprintf(f, "}},\n");
    }
    std::fprintf(f, "};\n\n}  // namespace karvel::effects\n");
    std::fclose(f);
}

TEST(FxReference, EveryEffectAndTheChainMatchTheRecording) {
    if (const char* path = std::getenv("TARNEL_FX_REFERENCE_WRITE")) {
        write_reference(path);
        GTEST_SKIP() << "recording written to " << path;
    }
    const std::vector<Case> all = cases();
    ASSERT_EQ(all.size(), std::size(k_fx_reference));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Case& c = all[i];
        const FxReference& ref = k_fx_reference[i];
        ASSERT_EQ(c.name, ref.name);
        const Rendered r = render(c);
        // The distortion's shaper uses approximations of tanh, log and exp: -80 dB there,
        // -100 dB for everything whose arithmetic is exact in intent.
        const bool shaped = c.name.find("dist") != std::string::npos || c.name.find("chain") != std::string::npos;
        const float tolerance = shaped ? 1e-4f : 1e-5f;

        const std::vector<float> levels = window_levels(r);
        float worst_level = 0.0f;
        for (std::size_t w = 0; w < levels.size(); ++w)
            worst_level = std::fmax(worst_level, std::fabs(levels[w] - ref.levels[w]));
        EXPECT_LE(worst_level, tolerance) << c.name;

        const std::vector<float> samples = stretches(r);
        float worst_sample = 0.0f;
        for (std::size_t n = 0; n < samples.size(); ++n)
            worst_sample = std::fmax(worst_sample, std::fabs(samples[n] - ref.samples[n]));
        EXPECT_LE(worst_sample, tolerance) << c.name;
        // A recording of silence would prove nothing.
        float loudest = 0.0f;
        for (float v : ref.levels) loudest = std::fmax(loudest, v);
        EXPECT_GT(loudest, 0.02f) << c.name;
        std::printf("%-26s worst level %.3g, worst sample %.3g\n", c.name.c_str(), static_cast<double>(worst_level),
                    static_cast<double>(worst_sample));
    }
}

}  // namespace
}  // namespace karvel::effects
