#pragma once
// One line's parameters: waveforms, velocity amounts, key follow and the three 8-step
// envelopes. The first eight are top-level parameters ("l1_wave" ...), the envelopes nested
// groups ("l1_dco_env_r0" in "Line 1 DCO Env").
#include "karvel/src/params/model/bool_parameter.h"
#include "karvel/src/params/model/enum_parameter.h"
#include "karvel/src/params/model/int_parameter.h"
#include "karvel/src/params/model/param_list.h"
#include "tarnel/src/params/qv_envelope_params.h"
#include "tarnel/src/params/waveform.h"

namespace tarnel::params {

struct LineParams {
    // number 1 or 2: display names "L1 Wave" ..., envelope groups "L1 DCO" ...
    static LineParams make(int number, Waveform default_wave);

    // The eight top-level entries then the three envelope groups, ids prefixed "l<number>_".
    karvel::params::ParamList list_params(int number) const;

    Waveform wave_value() const { return waveform_from_index(wave.value()); }
    Waveform wave_b_value() const { return waveform_from_index(wave_b.value()); }

    karvel::params::EnumParameter wave;           // l?_wave
    karvel::params::EnumParameter wave_b;         // l?_waveb
    karvel::params::BoolParameter wave_b_on;      // l?_wbon
    karvel::params::IntParameter vel_amp;         // l?_vel_a, 0..15
    karvel::params::IntParameter vel_wave;        // l?_vel_w, 0..15
    karvel::params::IntParameter vel_pitch;       // l?_vel_p, 0..15
    karvel::params::IntParameter dca_key_follow;  // l?_dca_kf, 0..9
    karvel::params::IntParameter dcw_key_follow;  // l?_dcw_kf, 0..9
    QvEnvelopeParams dco_env;                     // pitch
    QvEnvelopeParams dcw_env;                     // timbre
    QvEnvelopeParams dca_env;                     // amplitude
};

}  // namespace tarnel::params
