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

}  // namespace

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
