/*
 * Builds one line's parameters with their defaults and lists them under ids that tell the two
 * lines apart. The line number enters twice, as "L1" in display names and as "l1_" in ids, so
 * make() and list_params() must be given the same number.
 */
#include "tarnel/src/params/line_params.h"

#include <string>

namespace tarnel::params {

using namespace karvel::params;

LineParams LineParams::make(int number, Waveform default_wave) {
    const std::string l = "L" + std::to_string(number);
    // Both waveforms start on the same default, and the second one starts switched off.
    const auto wave = static_cast<std::int32_t>(default_wave);
    // The values fill the members in declaration order. Neighbours such as the three velocity
    // amounts share a type, so swapping two would still compile.
    return LineParams{
        EnumParameter(l + " Wave", wave, k_waveform_names, k_waveform_ids),
        EnumParameter(l + " Wave B", wave, k_waveform_names, k_waveform_ids),
        BoolParameter(l + " Wave B On", false),
        IntParameter(l + " Vel Amp", 0, IntValueRange::linear(0, 15)),
        IntParameter(l + " Vel Wave", 0, IntValueRange::linear(0, 15)),
        IntParameter(l + " Vel Pitch", 0, IntValueRange::linear(0, 15)),
        IntParameter(l + " DCA Key Follow", 0, IntValueRange::linear(0, 9)),
        IntParameter(l + " DCW Key Follow", 0, IntValueRange::linear(0, 9)),
        QvEnvelopeParams::make_flat(l + " DCO"),
        QvEnvelopeParams::make_shaped(l + " DCW", QvEnvelopeKind::timbre, 95, 65, 40, 70),
        QvEnvelopeParams::make_shaped(l + " DCA", QvEnvelopeKind::amplitude, 95, 70, 70, 70),
    };
}

ParamList LineParams::list_params(int number) const {
    const std::string p = "l" + std::to_string(number) + "_";
    const std::string title = "Line " + std::to_string(number);
    ParamList list{
        {p + "wave", wave, ""},
        {p + "waveb", wave_b, ""},
        {p + "wbon", wave_b_on, ""},
        {p + "vel_a", vel_amp, ""},
        {p + "vel_w", vel_wave, ""},
        {p + "vel_p", vel_pitch, ""},
        {p + "dca_kf", dca_key_follow, ""},
        {p + "dcw_kf", dcw_key_follow, ""},
    };
    append(list, nest_group(dco_env.list_params(), p + "dco_env_", title + " DCO Env"));
    append(list, nest_group(dcw_env.list_params(), p + "dcw_env_", title + " DCW Env"));
    append(list, nest_group(dca_env.list_params(), p + "dca_env_", title + " DCA Env"));
    return list;
}

}  // namespace tarnel::params
