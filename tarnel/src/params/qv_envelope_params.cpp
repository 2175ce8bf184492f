/*
 * Builds the parameters of an 8-step envelope from a table of default rates and levels, and lists
 * them. The two factories differ in the table they fill, and both hand it to build(), which picks
 * the value ranges from the envelope kind and makes the names.
 */
#include "tarnel/src/params/qv_envelope_params.h"

#include "karvel/src/params/model/param_array.h"

namespace tarnel::params {

using namespace karvel::params;

namespace {

// Plain numbers for build(); rates and levels share one index, the stage.
struct StageDefaults {
    std::array<std::int32_t, k_qv_stage_count> rates;
    std::array<std::int32_t, k_qv_stage_count> levels;
    std::int32_t sustain_step;
    std::int32_t end_step;
};

QvEnvelopeParams build(const std::string& group, QvEnvelopeKind kind, const StageDefaults& d) {
    // The defaults must fit the limits chosen here: a rate of 100 is within range for amplitude
    // but not for pitch or timbre.
    const std::int32_t rate_max = kind == QvEnvelopeKind::amplitude ? 106 : 99;
    const std::int32_t level_max = kind == QvEnvelopeKind::pitch ? 123 : 99;
    // Gives names such as "L1 DCO S0 Rate", counting stages from 0. It captures by reference,
    // which is fine because it is used within this call alone.
    auto stage_name = [&](std::size_t i, const char* what) { return group + " S" + std::to_string(i) + " " + what; };
    return QvEnvelopeParams{
        make_param_array<k_qv_stage_count>([&](std::size_t i) {
            return IntParameter(stage_name(i, "Rate"), d.rates[i], IntValueRange::linear(0, rate_max))
                .with_smoother(SmoothingKind::linear(20.0f));
        }),
        make_param_array<k_qv_stage_count>([&](std::size_t i) {
            return IntParameter(stage_name(i, "Level"), d.levels[i], IntValueRange::linear(0, level_max))
                .with_smoother(SmoothingKind::linear(20.0f));
        }),
        IntParameter(group + " Sustain Step", d.sustain_step, IntValueRange::linear(0, 7)),
        IntParameter(group + " End Step", d.end_step, IntValueRange::linear(0, 7)),
    };
}

}  // namespace

QvEnvelopeParams QvEnvelopeParams::make_flat(const std::string& group) {
    StageDefaults d{};
    d.rates.fill(10);
    d.levels.fill(0);
    d.sustain_step = 0;
    d.end_step = 0;
    return build(group, QvEnvelopeKind::pitch, d);
}

QvEnvelopeParams QvEnvelopeParams::make_shaped(const std::string& group, QvEnvelopeKind kind, std::int32_t a, std::int32_t b,
                                               std::int32_t c, std::int32_t d) {
    StageDefaults s{};
    s.rates = {a, b, 10, d, 50, 50, 50, 50};
    // Stages 1 and 2 share level c, so stage 2 has no distance to cover and the level holds at the
    // sustain step; stage 3 then falls to 0.
    s.levels = {99, c, c, 0, 0, 0, 0, 0};
    s.sustain_step = 2;
    s.end_step = 3;
    return build(group, kind, s);
}

ParamList QvEnvelopeParams::list_params() const {
    ParamList list;
    // Room for 2 * 8 + 2 = 18 entries, so the pushes below do not reallocate.
    list.reserve(2 * k_qv_stage_count + 2);
    // Rate and level alternate by stage, which sets the order in the host's list.
    for (std::size_t i = 0; i < k_qv_stage_count; ++i) {
        list.push_back({"r" + std::to_string(i), rates[i], ""});
        list.push_back({"l" + std::to_string(i), levels[i], ""});
    }
    list.push_back({"es", sustain_step, ""});
    list.push_back({"en", end_step, ""});
    return list;
}

}  // namespace tarnel::params
