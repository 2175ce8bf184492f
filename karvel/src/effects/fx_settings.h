#pragma once
// Every effect setting for one sample: 49 smoothed floats and 9 choice bytes. The engine
// fills one record per sample (snapshot, then modulation) and every effect reads it; effects
// never touch the parameter tree on the audio path. The On switches, the order, the reverb
// pre-delay, the Sync choices and the XY pads are deliberately not in here.
//
// Each effect guards its own inputs: nothing in this record is clamped or sanitised.
#include <array>
#include <cstddef>
#include <cstdint>

#include "karvel/src/effects/effect_kind.h"

namespace karvel::effects {

struct FxSettings {
    float dist_drive = 1.0f;
    float dist_tone = 0.5f;
    float dist_mix = 0.0f;
    float dist_bias = 0.0f;
    float dist_lcut = 20.0f;    // Hz
    float dist_pres = 0.0f;     // dB
    float dist_xover = 150.0f;  // Hz
    float dist_keep = 0.0f;
    float chorus_rate = 0.6f;    // Hz; replaced when synced
    float chorus_depth = 4.0f;   // ms
    float chorus_delay = 12.0f;  // ms
    float chorus_mix = 0.0f;
    float chorus_spread = 1.0f;
    float chorus_phase = 90.0f;    // degrees
    float chorus_tone = 20000.0f;  // Hz
    float chorus_drift = 0.0f;
    float delay_time = 0.3f;  // s; replaced when synced
    float delay_fb = 0.35f;
    float delay_mix = 0.0f;
    float delay_lcut = 20.0f;     // Hz
    float delay_hcut = 20000.0f;  // Hz
    float reverb_size = 0.6f;
    float reverb_damp = 0.5f;
    float reverb_width = 0.8f;
    float reverb_mix = 0.0f;
    float flanger_rate = 0.25f;  // Hz; replaced when synced
    float flanger_depth = 2.0f;  // ms
    float flanger_delay = 3.0f;  // ms
    float flanger_fb = 0.5f;
    float flanger_mix = 0.0f;
    float flanger_phase = 180.0f;   // degrees
    float flanger_damp = 20000.0f;  // Hz
    float filter_cutoff = 2000.0f;  // Hz
    float filter_res = 0.2f;
    float filter_mix = 0.0f;
    float eq_lcut = 20.0f;     // Hz
    float eq_lfreq = 120.0f;   // Hz
    float eq_lgain = 0.0f;     // dB
    float eq_mfreq = 1000.0f;  // Hz
    float eq_mgain = 0.0f;     // dB
    float eq_mq = 1.0f;
    float eq_hfreq = 6000.0f;  // Hz
    float eq_hgain = 0.0f;     // dB
    float eq_hcut = 20000.0f;  // Hz
    float eq_mix = 0.0f;
    float rotary_dist = 0.6f;      // m
    float rotary_spread = 120.0f;  // degrees
    float rotary_bal = 0.0f;
    float rotary_mix = 0.0f;
    std::uint8_t rotary_speed = 1;        // 0 Stop, 1 Slow, 2 Fast
    std::uint8_t rotary_brake = 0;        // 0 or 1
    std::uint8_t chorus_voice_count = 2;  // 1..4 (unclamped low byte of the parameter)
    std::uint8_t filter_mode = 0;         // 0 Lowpass, 1 Highpass, 2 Bandpass, 3 Notch
    std::uint8_t delay_type = 0;          // 0 Digital, 1 Ping-Pong, 2 Tape, 3 BBD
    std::uint8_t dist_shape = 0;          // 0 Soft, 1 Hard, 2 Fold
    std::uint8_t reverb_type = 0;         // 0 Room, 1 Hall, 2 Plate
    std::uint8_t chorus_triangle = 0;     // 1 Triangle, 0 Sine
    std::uint8_t flanger_triangle = 0;    // 1 Triangle, 0 Sine

    // The factory value of every field; also the source of the effect parameters' defaults.
    static const FxSettings DEFAULTS;

    friend constexpr bool operator==(const FxSettings&, const FxSettings&) = default;
};

inline constexpr FxSettings FxSettings::DEFAULTS{};

inline constexpr std::size_t k_fx_settings_float_count = 49;
inline constexpr std::size_t k_fx_settings_byte_count = 9;

// The Mix field of each effect, indexed by EffectKind. Distortion has one too, but the chain
// never tests it.
inline constexpr std::array<float FxSettings::*, k_effect_count> k_effect_mix_fields = {
    &FxSettings::filter_mix, &FxSettings::dist_mix,   &FxSettings::chorus_mix, &FxSettings::flanger_mix,
    &FxSettings::delay_mix,  &FxSettings::reverb_mix, &FxSettings::eq_mix,     &FxSettings::rotary_mix,
};

// A value naming no effect reads 0.
constexpr float effect_mix(const FxSettings& s, EffectKind kind) {
    const std::size_t k = index_of(kind);
    return k < k_effect_count ? s.*k_effect_mix_fields[k] : 0.0f;
}

// A value naming no effect sets nothing.
constexpr void set_effect_mix(FxSettings& s, EffectKind kind, float mix) {
    const std::size_t k = index_of(kind);
    if (k < k_effect_count) s.*k_effect_mix_fields[k] = mix;
}

}  // namespace karvel::effects
