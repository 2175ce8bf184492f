#pragma once
// Shared checks for effect units (anything with prepare(rate, max_block), reset() and
// process(StereoSample, const FxSettings&)): extreme settings and inputs never leave a unit
// producing non-finite output once the input is sane again, and reset leaves nothing of the
// past behind but what the unit declares it keeps.
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <type_traits>
#include <vector>

#include "karvel/src/effects/fx_settings.h"
#include "karvel/src/effects/stereo_sample.h"
#include "tests/support/non_finite.h"

namespace tarnel_test {

using karvel::effects::FxSettings;
using karvel::effects::StereoSample;

// Every float field of the settings record, in record order.
inline constexpr std::array<float FxSettings::*, 49> k_fx_float_fields = {
    &FxSettings::dist_drive,    &FxSettings::dist_tone,    &FxSettings::dist_mix,      &FxSettings::dist_bias,
    &FxSettings::dist_lcut,     &FxSettings::dist_pres,    &FxSettings::dist_xover,    &FxSettings::dist_keep,
    &FxSettings::chorus_rate,   &FxSettings::chorus_depth, &FxSettings::chorus_delay,  &FxSettings::chorus_mix,
    &FxSettings::chorus_spread, &FxSettings::chorus_phase, &FxSettings::chorus_tone,   &FxSettings::chorus_drift,
    &FxSettings::delay_time,    &FxSettings::delay_fb,     &FxSettings::delay_mix,     &FxSettings::delay_lcut,
    &FxSettings::delay_hcut,    &FxSettings::reverb_size,  &FxSettings::reverb_damp,   &FxSettings::reverb_width,
    &FxSettings::reverb_mix,    &FxSettings::flanger_rate, &FxSettings::flanger_depth, &FxSettings::flanger_delay,
    &FxSettings::flanger_fb,    &FxSettings::flanger_mix,  &FxSettings::flanger_phase, &FxSettings::flanger_damp,
    &FxSettings::filter_cutoff, &FxSettings::filter_res,   &FxSettings::filter_mix,    &FxSettings::eq_lcut,
    &FxSettings::eq_lfreq,      &FxSettings::eq_lgain,     &FxSettings::eq_mfreq,      &FxSettings::eq_mgain,
    &FxSettings::eq_mq,         &FxSettings::eq_hfreq,     &FxSettings::eq_hgain,      &FxSettings::eq_hcut,
    &FxSettings::eq_mix,        &FxSettings::rotary_dist,  &FxSettings::rotary_spread, &FxSettings::rotary_bal,
    &FxSettings::rotary_mix,
};

// The effects' Mix fields: units that apply a Mix as given are checked with every other field
// extreme at once and the mixes at their base values.
inline constexpr std::array<float FxSettings::*, 8> k_fx_mix_fields = {
    &FxSettings::filter_mix, &FxSettings::dist_mix,   &FxSettings::chorus_mix, &FxSettings::flanger_mix,
    &FxSettings::delay_mix,  &FxSettings::reverb_mix, &FxSettings::eq_mix,     &FxSettings::rotary_mix,
};

// The Mix field of `kind` in `s`.
inline float& mix_field(FxSettings& s, karvel::effects::EffectKind kind) {
    using K = karvel::effects::EffectKind;
    switch (kind) {
        case K::Filter: return s.filter_mix;
        case K::Distortion: return s.dist_mix;
        case K::Chorus: return s.chorus_mix;
        case K::Flanger: return s.flanger_mix;
        case K::Delay: return s.delay_mix;
        case K::Reverb: return s.reverb_mix;
        case K::Eq: return s.eq_mix;
        case K::Rotary: return s.rotary_mix;
    }
    return s.filter_mix;
}

inline constexpr std::array<std::uint8_t FxSettings::*, 9> k_fx_byte_fields = {
    &FxSettings::rotary_speed, &FxSettings::rotary_brake,    &FxSettings::chorus_voice_count,
    &FxSettings::filter_mode,  &FxSettings::delay_type,      &FxSettings::dist_shape,
    &FxSettings::reverb_type,  &FxSettings::chorus_triangle, &FxSettings::flanger_triangle,
};

// Values a setting may take in a hostile world: non-finite, far outside any range, zero.
inline std::vector<float> extreme_setting_values() {
    return {k_nan, k_inf, -k_inf, 0.0f, -1.0f, 1.0e9f, -1.0e9f, 1.0e-40f, FLT_MAX, -FLT_MAX};
}

// Per extreme value: one record with every float at it, one with every float but the mixes
// (those keep `base`'s), and one per field with that field alone at it; then one record per
// byte pattern.
inline std::vector<FxSettings> extreme_settings(const FxSettings& base) {
    std::vector<FxSettings> out;
    for (float v : extreme_setting_values()) {
        FxSettings all = base;
        for (auto f : k_fx_float_fields) all.*f = v;
        out.push_back(all);
        for (auto f : k_fx_mix_fields) all.*f = base.*f;
        out.push_back(all);
        for (auto f : k_fx_float_fields) {
            FxSettings one = base;
            one.*f = v;
            out.push_back(one);
        }
    }
    for (std::uint8_t b :
         {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{3}, std::uint8_t{4}, std::uint8_t{255}}) {
        FxSettings bytes = base;
        for (auto f : k_fx_byte_fields) bytes.*f = b;
        out.push_back(bytes);
    }
    return out;
}

// Finite inputs every unit must turn into finite output under any settings.
inline float bounded_input(std::size_t n, std::size_t pattern) {
    switch (pattern % 5) {
        case 0: return 0.0f;
        case 1: return std::sin(0.05f * static_cast<float>(n));
        case 2: return (n / 16) % 2 ? 4.0f : -4.0f;  // loud square
        case 3: return 1.0e-39f;                     // subnormal
        default: return (n % 2) ? 1.0f : -1.0f;      // Nyquist
    }
}

// Inputs a unit only has to survive: output is finite again once the input is sane.
inline std::vector<float> hostile_inputs() { return {k_nan, k_inf, -k_inf, 1.0e30f, -1.0e30f, FLT_MAX}; }

inline bool finite(StereoSample s) { return std::isfinite(s.left) && std::isfinite(s.right); }

struct HarnessOptions {
    float sample_rate = 48000.0f;
    std::size_t samples_per_case = 256;
    // Samples after a hostile burst within which output must be finite again.
    std::size_t recovery_samples = 64;
    // Settings to use around and after the hostile parts (effect fully wet, typically).
    FxSettings base = FxSettings::DEFAULTS;
    // Settings records the unit is not checked with (for instance an unclamped Mix that is
    // itself NaN or astronomically large, which the unit passes on as it is).
    std::function<bool(const FxSettings&)> skip_settings = [](const FxSettings&) { return false; };
    // The unit's reset keeps state that moves on with every sample and that a test cannot
    // copy from one unit to another (a noise generator inside the unit): the reset check then
    // gives both copies histories of the same length.
    bool reset_keeps_per_sample_state = false;
};

// Every extreme settings record with bounded inputs must give finite output throughout;
// then normal settings and input must give finite output.
template <typename Unit>
void expect_finite_with_extreme_settings(Unit& unit, const HarnessOptions& opt = {}) {
    unit.prepare(opt.sample_rate, 512);
    const auto cases = extreme_settings(opt.base);
    for (std::size_t c = 0; c < cases.size(); ++c) {
        if (opt.skip_settings(cases[c])) continue;
        for (std::size_t n = 0; n < opt.samples_per_case; ++n) {
            const float x = bounded_input(n, c);
            const StereoSample y = unit.process({x, -x}, cases[c]);
            if (!finite(y)) {
                ADD_FAILURE() << "non-finite output in settings case " << c << " at sample " << n;
                return;
            }
        }
        for (std::size_t n = 0; n < 32; ++n) {
            const float x = std::sin(0.01f * static_cast<float>(n));
            const StereoSample y = unit.process({x, x}, opt.base);
            if (!finite(y)) {
                ADD_FAILURE() << "non-finite output after settings case " << c;
                return;
            }
        }
    }
}

// Hostile input bursts: the unit recovers to finite output within the recovery window and
// stays finite afterwards.
template <typename Unit>
void expect_recovers_from_hostile_input(Unit& unit, const HarnessOptions& opt = {}) {
    unit.prepare(opt.sample_rate, 512);
    for (float bad : hostile_inputs()) {
        for (int channel = 0; channel < 3; ++channel) {
            for (std::size_t n = 0; n < 8; ++n) {
                const StereoSample in{channel != 1 ? bad : 0.25f, channel != 0 ? bad : 0.25f};
                (void)unit.process(in, opt.base);
            }
            for (std::size_t n = 0; n < opt.recovery_samples + opt.samples_per_case; ++n) {
                const float x = 0.5f * std::sin(0.02f * static_cast<float>(n));
                const StereoSample y = unit.process({x, x}, opt.base);
                if (n >= opt.recovery_samples && !finite(y)) {
                    ADD_FAILURE() << "no recovery from input " << bad << " (channel case " << channel << ") at sample " << n;
                    return;
                }
            }
        }
    }
}

// What a unit's reset keeps on purpose (oscillators that run on through it), copied from one
// unit to another; empty for units whose reset clears everything.
template <typename Unit>
using KeptByReset = std::function<void(Unit& from, Unit& to)>;

// Two copies with different histories (other inputs, and a different number of samples, so
// that state driven by time alone differs too), both reset, then fed the same probe, give
// identical output: reset leaves nothing of the past behind but what `kept` copies across.
template <typename Unit>
void expect_reset_deterministic(Unit& a, Unit& b, const HarnessOptions& opt = {},
                                const std::type_identity_t<KeptByReset<Unit>>& kept = {}) {
    a.prepare(opt.sample_rate, 512);
    b.prepare(opt.sample_rate, 512);
    std::uint32_t noise = 0x12345678u;
    for (std::size_t n = 0; n < 4 * opt.samples_per_case; ++n) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        const float r = static_cast<float>(static_cast<std::int32_t>(noise)) * 0x1p-31f;
        (void)a.process({r, -r}, opt.base);
    }
    const std::size_t b_samples =
        opt.reset_keeps_per_sample_state ? 4 * opt.samples_per_case : 3 * opt.samples_per_case + 37;
    for (std::size_t n = 0; n < b_samples; ++n) {
        (void)b.process({std::sin(0.3f * static_cast<float>(n)), 0.0f}, opt.base);
    }
    a.reset();
    b.reset();
    if (kept) kept(a, b);
    for (std::size_t n = 0; n < 4 * opt.samples_per_case; ++n) {
        const StereoSample in{n == 0 ? 1.0f : 0.0f, std::sin(0.01f * static_cast<float>(n))};
        const StereoSample ya = a.process(in, opt.base);
        const StereoSample yb = b.process(in, opt.base);
        if (!(ya == yb)) {
            ADD_FAILURE() << "outputs differ after reset at sample " << n << ": (" << ya.left << ", " << ya.right << ") vs ("
                          << yb.left << ", " << yb.right << ")";
            return;
        }
    }
}

}  // namespace tarnel_test
