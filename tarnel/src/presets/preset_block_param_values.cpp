/*
 * Flattens one effect settings record into an ordered list of parameter edits. Values come first,
 * found by visiting descriptions that tie a field's parameter to its setting; the switches then
 * follow from the mixes, and the default effect order closes the list. Nothing is written to a
 * parameter here.
 */
#include "tarnel/src/presets/preset_block_param_values.h"

#include "karvel/src/params/fx/fx_fields.h"
#include "karvel/src/params/fx/fx_order_edits.h"

namespace tarnel::presets {

using karvel::params::ParamEdit;
using karvel::params::fx::float_param_update;

std::vector<ParamEdit> preset_block_param_values(const karvel::params::fx::FxParams& fx,
                                                 const karvel::effects::FxSettings& s) {
    std::vector<ParamEdit> out;
    out.reserve(78);
    auto f = [&](const karvel::params::FloatParameter& p, float v) { out.push_back(float_param_update(p, v)); };
    auto on = [&](const karvel::params::BoolParameter& p, bool value) { out.push_back({p, value ? 1.0f : 0.0f}); };

    // Effect by effect in record order: its fields, each choice just before the field it names.
    for (std::uint8_t rank = 0; rank < karvel::effects::k_effect_count; ++rank) {
        // The visitor's own order does not matter: each pass emits only descriptions whose
        // record_rank equals rank, so the outer loop sets the order.
        karvel::params::fx::visit_fx_descriptions([&]<const auto & D>() {
            if (D.record_rank != rank) return;
            const auto& group = fx.*D.group;
            // Runs one past the last field, so a choice whose before equals fields.size() still
            // comes out, after the fields.
            for (std::size_t i = 0; i <= D.fields.size(); ++i) {
                for (const auto& c : D.choices)
                    if (c.before == i) out.push_back(c.preset_edit(group, s));
                if (i < D.fields.size() && D.fields[i].in_record()) f(group.*D.fields[i].param, s.*D.fields[i].setting);
            }
        });
    }

    // Switches in effect order: an effect sounds exactly when its mix is above 0.
    for (const karvel::effects::EffectKind kind : karvel::effects::k_all_effect_kinds)
        on(fx.on_switch(kind), karvel::effects::effect_mix(s, kind) > 0.0f);

    const std::vector<ParamEdit> order = karvel::params::fx::fx_order_defaults(fx);
    out.insert(out.end(), order.begin(), order.end());
    return out;
}

}  // namespace tarnel::presets
