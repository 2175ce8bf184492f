#include "karvel/src/params/fx/fx_snapshot.h"

#include <optional>

#include "karvel/src/tempo/sync_rate.h"

namespace karvel::params::fx {
namespace {

float next(const FloatParameter& p) noexcept { return p.smoothed().next(); }

std::uint8_t choice_0_to_2(std::int32_t v) noexcept { return v == 1 || v == 2 ? static_cast<std::uint8_t>(v) : 0; }
std::uint8_t choice_0_to_3(std::int32_t v) noexcept { return v >= 0 && v <= 3 ? static_cast<std::uint8_t>(v) : 0; }

void apply_synced_rate(float& rate, const EnumParameter& sync, float bpm) noexcept {
    const std::int32_t s = sync.value();
    if (s < 1 || s > 12) return;
    if (const std::optional<float> hz = tempo::sync_rate_hz(static_cast<std::uint8_t>(s), bpm)) rate = *hz;
}

// Every smoothed effect parameter, in the order the snapshot steps them.
template <typename Fn>
void for_each_fx_float(const FxParams& p, Fn&& fn) {
    for (const FloatParameter* f : {&p.distortion.drive, &p.distortion.tone, &p.distortion.mix,
                                    &p.distortion.bias,  &p.distortion.lcut, &p.distortion.pres,
                                    &p.distortion.xover, &p.distortion.keep, &p.chorus.rate,
                                    &p.chorus.depth,     &p.chorus.delay,    &p.chorus.mix,
                                    &p.chorus.spread,    &p.chorus.phase,    &p.chorus.tone,
                                    &p.chorus.drift,     &p.delay.time,      &p.delay.fb,
                                    &p.delay.mix,        &p.delay.lcut,      &p.delay.hcut,
                                    &p.reverb.size,      &p.reverb.damp,     &p.reverb.width,
                                    &p.reverb.mix,       &p.flanger.rate,    &p.flanger.depth,
                                    &p.flanger.delay,    &p.flanger.fb,      &p.flanger.mix,
                                    &p.flanger.phase,    &p.flanger.damp,    &p.filter.cutoff,
                                    &p.filter.res,       &p.filter.mix,      &p.eq.lcut,
                                    &p.eq.lfreq,         &p.eq.lgain,        &p.eq.mfreq,
                                    &p.eq.mgain,         &p.eq.mq,           &p.eq.hfreq,
                                    &p.eq.hgain,         &p.eq.hcut,         &p.eq.mix,
                                    &p.rotary.dist,      &p.rotary.spread,   &p.rotary.bal,
                                    &p.rotary.mix})
        fn(*f);
}

}  // namespace

bool fx_smoothers_ramping(const FxParams& p) noexcept {
    bool ramping = false;
    for_each_fx_float(p, [&](const FloatParameter& f) { ramping = ramping || f.smoothed().is_smoothing(); });
    return ramping;
}

void advance_fx_smoothers(const FxParams& p, std::uint32_t samples) noexcept {
    for_each_fx_float(p, [&](const FloatParameter& f) {
        // A smoother at rest stays at rest; a ramping one lands on its target within its steps.
        for (std::uint32_t i = 0; i < samples && f.smoothed().is_smoothing(); ++i) f.smoothed().next();
    });
}

void snapshot_fx_params(effects::FxSettings& out, const FxParams& p, float bpm) noexcept {
    effects::FxSettings s;
    s.dist_drive = next(p.distortion.drive);
    s.dist_tone = next(p.distortion.tone);
    s.dist_mix = next(p.distortion.mix);
    s.dist_bias = next(p.distortion.bias);
    s.dist_lcut = next(p.distortion.lcut);
    s.dist_pres = next(p.distortion.pres);
    s.dist_xover = next(p.distortion.xover);
    s.dist_keep = next(p.distortion.keep);
    s.chorus_rate = next(p.chorus.rate);
    s.chorus_depth = next(p.chorus.depth);
    s.chorus_delay = next(p.chorus.delay);
    s.chorus_mix = next(p.chorus.mix);
    s.chorus_spread = next(p.chorus.spread);
    s.chorus_phase = next(p.chorus.phase);
    s.chorus_tone = next(p.chorus.tone);
    s.chorus_drift = next(p.chorus.drift);
    s.delay_time = next(p.delay.time);
    s.delay_fb = next(p.delay.fb);
    s.delay_mix = next(p.delay.mix);
    s.delay_lcut = next(p.delay.lcut);
    s.delay_hcut = next(p.delay.hcut);
    s.reverb_size = next(p.reverb.size);
    s.reverb_damp = next(p.reverb.damp);
    s.reverb_width = next(p.reverb.width);
    s.reverb_mix = next(p.reverb.mix);
    s.flanger_rate = next(p.flanger.rate);
    s.flanger_depth = next(p.flanger.depth);
    s.flanger_delay = next(p.flanger.delay);
    s.flanger_fb = next(p.flanger.fb);
    s.flanger_mix = next(p.flanger.mix);
    s.flanger_phase = next(p.flanger.phase);
    s.flanger_damp = next(p.flanger.damp);
    s.filter_cutoff = next(p.filter.cutoff);
    s.filter_res = next(p.filter.res);
    s.filter_mix = next(p.filter.mix);
    s.eq_lcut = next(p.eq.lcut);
    s.eq_lfreq = next(p.eq.lfreq);
    s.eq_lgain = next(p.eq.lgain);
    s.eq_mfreq = next(p.eq.mfreq);
    s.eq_mgain = next(p.eq.mgain);
    s.eq_mq = next(p.eq.mq);
    s.eq_hfreq = next(p.eq.hfreq);
    s.eq_hgain = next(p.eq.hgain);
    s.eq_hcut = next(p.eq.hcut);
    s.eq_mix = next(p.eq.mix);
    s.rotary_dist = next(p.rotary.dist);
    s.rotary_spread = next(p.rotary.spread);
    s.rotary_bal = next(p.rotary.bal);
    s.rotary_mix = next(p.rotary.mix);

    s.rotary_speed = choice_0_to_2(p.rotary.speed.value());
    s.rotary_brake = p.rotary.brake.value() ? 1 : 0;
    s.chorus_voice_count = static_cast<std::uint8_t>(p.chorus.voices.value() & 0xff);
    s.filter_mode = choice_0_to_3(p.filter.mode.value());
    s.delay_type = choice_0_to_3(p.delay.type.value());
    s.dist_shape = choice_0_to_2(p.distortion.shape.value());
    s.reverb_type = choice_0_to_2(p.reverb.type.value());
    s.chorus_triangle = p.chorus.shape.value() == 1 ? 1 : 0;
    s.flanger_triangle = p.flanger.shape.value() == 1 ? 1 : 0;

    apply_synced_rate(s.chorus_rate, p.chorus.sync, bpm);
    apply_synced_rate(s.flanger_rate, p.flanger.sync, bpm);
    if (const std::optional<float> t = p.delay.synced_time(bpm)) s.delay_time = *t;

    out = s;
}

}  // namespace karvel::params::fx
