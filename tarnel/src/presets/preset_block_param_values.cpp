#include "tarnel/src/presets/preset_block_param_values.h"

#include "karvel/src/params/fx/fx_order_edits.h"

namespace tarnel::presets {

using karvel::params::ParamEdit;
using karvel::params::fx::float_param_update;

std::vector<ParamEdit> preset_block_param_values(const karvel::params::fx::FxParams& fx,
                                                 const karvel::effects::FxSettings& s) {
    std::vector<ParamEdit> out;
    out.reserve(78);
    auto f = [&](const karvel::params::FloatParameter& p, float v) { out.push_back(float_param_update(p, v)); };
    auto choice = [&](const karvel::params::EnumParameter& p, std::uint8_t index) {
        out.push_back({p, p.to_normalized(index)});
    };
    auto on = [&](const karvel::params::BoolParameter& p, bool value) { out.push_back({p, value ? 1.0f : 0.0f}); };

    const auto& d = fx.distortion;
    f(d.drive, s.dist_drive);
    f(d.tone, s.dist_tone);
    f(d.mix, s.dist_mix);
    choice(d.shape, s.dist_shape);
    f(d.bias, s.dist_bias);
    f(d.lcut, s.dist_lcut);
    f(d.pres, s.dist_pres);
    f(d.xover, s.dist_xover);
    f(d.keep, s.dist_keep);

    const auto& c = fx.chorus;
    f(c.rate, s.chorus_rate);
    f(c.depth, s.chorus_depth);
    f(c.delay, s.chorus_delay);
    f(c.mix, s.chorus_mix);
    out.push_back({c.voices, c.voices.to_normalized(s.chorus_voice_count)});
    f(c.spread, s.chorus_spread);
    choice(c.shape, s.chorus_triangle);
    f(c.phase, s.chorus_phase);
    f(c.tone, s.chorus_tone);
    f(c.drift, s.chorus_drift);

    const auto& dl = fx.delay;
    f(dl.time, s.delay_time);
    f(dl.fb, s.delay_fb);
    f(dl.mix, s.delay_mix);
    choice(dl.type, s.delay_type);
    f(dl.lcut, s.delay_lcut);
    f(dl.hcut, s.delay_hcut);

    const auto& r = fx.reverb;
    f(r.size, s.reverb_size);
    f(r.damp, s.reverb_damp);
    f(r.width, s.reverb_width);
    f(r.mix, s.reverb_mix);
    choice(r.type, s.reverb_type);

    const auto& fl = fx.flanger;
    f(fl.rate, s.flanger_rate);
    f(fl.depth, s.flanger_depth);
    f(fl.delay, s.flanger_delay);
    f(fl.fb, s.flanger_fb);
    f(fl.mix, s.flanger_mix);
    choice(fl.shape, s.flanger_triangle);
    f(fl.phase, s.flanger_phase);
    f(fl.damp, s.flanger_damp);

    const auto& fi = fx.filter;
    choice(fi.mode, s.filter_mode);
    f(fi.cutoff, s.filter_cutoff);
    f(fi.res, s.filter_res);
    f(fi.mix, s.filter_mix);

    const auto& e = fx.eq;
    f(e.lcut, s.eq_lcut);
    f(e.lfreq, s.eq_lfreq);
    f(e.lgain, s.eq_lgain);
    f(e.mfreq, s.eq_mfreq);
    f(e.mgain, s.eq_mgain);
    f(e.mq, s.eq_mq);
    f(e.hfreq, s.eq_hfreq);
    f(e.hgain, s.eq_hgain);
    f(e.hcut, s.eq_hcut);
    f(e.mix, s.eq_mix);

    const auto& ro = fx.rotary;
    choice(ro.speed, s.rotary_speed);
    on(ro.brake, s.rotary_brake != 0);
    f(ro.dist, s.rotary_dist);
    f(ro.spread, s.rotary_spread);
    f(ro.bal, s.rotary_bal);
    f(ro.mix, s.rotary_mix);

    // Switches in effect order: an effect sounds exactly when its mix is above 0.
    on(fi.on, s.filter_mix > 0.0f);
    on(d.on, s.dist_mix > 0.0f);
    on(c.on, s.chorus_mix > 0.0f);
    on(fl.on, s.flanger_mix > 0.0f);
    on(dl.on, s.delay_mix > 0.0f);
    on(r.on, s.reverb_mix > 0.0f);
    on(e.on, s.eq_mix > 0.0f);
    on(ro.on, s.rotary_mix > 0.0f);

    const std::vector<ParamEdit> order = karvel::params::fx::fx_order_defaults(fx);
    out.insert(out.end(), order.begin(), order.end());
    return out;
}

}  // namespace tarnel::presets
