#include "karvel/src/params/fx/fx_knobs.h"

#include <algorithm>

namespace karvel::params::fx {
namespace {

constexpr std::uint8_t none = k_no_fx_mod_index;

}  // namespace

std::vector<FxKnob> fx_knob_list(const FxParams& p, EffectKind kind) {
    switch (kind) {
        case EffectKind::Filter:
            return {{"Cutoff", &p.filter.cutoff, 0}, {"Resonance", &p.filter.res, 1}, {"Mix", &p.filter.mix, 2}};
        case EffectKind::Distortion:
            return {{"Drive", &p.distortion.drive, 3},
                    {"Tone", &p.distortion.tone, 4},
                    {"Mix", &p.distortion.mix, 5},
                    {"Bias", &p.distortion.bias, none},
                    {"Low cut", &p.distortion.lcut, none},
                    {"Presence", &p.distortion.pres, none},
                    {"Crossover", &p.distortion.xover, none},
                    {"Low keep", &p.distortion.keep, none}};
        case EffectKind::Chorus:
            return {{"Rate", &p.chorus.rate, 6},    {"Depth", &p.chorus.depth, 7},      {"Time", &p.chorus.delay, none},
                    {"Mix", &p.chorus.mix, 8},      {"Spread", &p.chorus.spread, none}, {"Phase", &p.chorus.phase, none},
                    {"Tone", &p.chorus.tone, none}, {"Drift", &p.chorus.drift, none}};
        case EffectKind::Flanger:
            return {{"Time", &p.flanger.delay, none}, {"Feedback", &p.flanger.fb, 11}, {"Rate", &p.flanger.rate, 9},
                    {"Depth", &p.flanger.depth, 10},  {"Mix", &p.flanger.mix, 12},     {"Phase", &p.flanger.phase, none},
                    {"Damp", &p.flanger.damp, none}};
        case EffectKind::Delay:
            return {{"Time", &p.delay.time, 13},
                    {"Feedback", &p.delay.fb, 14},
                    {"Low cut", &p.delay.lcut, none},
                    {"High cut", &p.delay.hcut, none},
                    {"Mix", &p.delay.mix, 15}};
        case EffectKind::Reverb:
            return {{"Size", &p.reverb.size, 16},
                    {"Damping", &p.reverb.damp, 17},
                    {"Width", &p.reverb.width, none},
                    {"Pre-delay", &p.reverb.pre, none},
                    {"Mix", &p.reverb.mix, 18}};
        case EffectKind::Eq:
            return {{"Mid freq", &p.eq.mfreq, 20},  {"Mid gain", &p.eq.mgain, 21}, {"Low", &p.eq.lfreq, none},
                    {"Low gain", &p.eq.lgain, 19},  {"Q", &p.eq.mq, none},         {"High", &p.eq.hfreq, none},
                    {"High gain", &p.eq.hgain, 22}, {"Low cut", &p.eq.lcut, none}, {"High cut", &p.eq.hcut, none},
                    {"Mix", &p.eq.mix, none}};
        case EffectKind::Rotary:
            return {{"Spread", &p.rotary.spread, none},
                    {"Distance", &p.rotary.dist, none},
                    {"Balance", &p.rotary.bal, none},
                    {"Mix", &p.rotary.mix, none}};
    }
    return {};
}

std::size_t fx_knob_count(EffectKind kind) {
    constexpr std::size_t counts[effects::k_effect_count] = {3, 8, 8, 7, 5, 5, 10, 4};
    const std::size_t i = effects::index_of(kind);
    return i < effects::k_effect_count ? counts[i] : 0;
}

std::pair<std::size_t, std::size_t> fx_pad_pair(const FxParams& params, EffectKind kind) {
    const std::size_t k = std::min(effects::index_of(kind), effects::k_effect_count - 1);
    const auto n = static_cast<std::int32_t>(fx_knob_count(static_cast<EffectKind>(k)));
    const FxPadParams& pad = params.pads[k];
    const std::int32_t x = std::clamp(pad.x.value(), 0, n - 1);
    std::int32_t y = std::clamp(pad.y.value(), 0, n - 1);
    if (x == y) y = x + 1 == n ? 0 : x + 1;
    return {static_cast<std::size_t>(x), static_cast<std::size_t>(y)};
}

}  // namespace karvel::params::fx
