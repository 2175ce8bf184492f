#pragma once
// The parameter groups of the eight effects. Each holds its parameters in listing order, the
// On switch first; each lists its leaf ids with empty group paths, and FxParams folds them in.
#include <optional>

#include "karvel/src/params/model/bool_parameter.h"
#include "karvel/src/params/model/enum_parameter.h"
#include "karvel/src/params/model/float_parameter.h"
#include "karvel/src/params/model/int_parameter.h"
#include "karvel/src/params/model/param_list.h"

namespace karvel::params::fx {

struct FilterParams {
    BoolParameter on;
    EnumParameter mode;
    FloatParameter cutoff;
    FloatParameter res;
    FloatParameter mix;

    ParamList list_params() const;
};

struct DistortionParams {
    BoolParameter on;
    FloatParameter drive;
    FloatParameter tone;
    FloatParameter mix;
    EnumParameter shape;
    FloatParameter bias;
    FloatParameter lcut;
    FloatParameter pres;
    FloatParameter xover;
    FloatParameter keep;

    ParamList list_params() const;
};

struct ChorusParams {
    BoolParameter on;
    FloatParameter rate;
    EnumParameter sync;
    FloatParameter depth;
    FloatParameter delay;
    FloatParameter mix;
    IntParameter voices;
    FloatParameter spread;
    EnumParameter shape;
    FloatParameter phase;
    FloatParameter tone;
    FloatParameter drift;

    ParamList list_params() const;
};

struct FlangerParams {
    BoolParameter on;
    FloatParameter rate;
    EnumParameter sync;
    FloatParameter depth;
    FloatParameter delay;
    FloatParameter fb;
    FloatParameter mix;
    EnumParameter shape;
    FloatParameter phase;
    FloatParameter damp;

    ParamList list_params() const;
};

struct DelayParams {
    BoolParameter on;
    EnumParameter type;
    EnumParameter sync;
    FloatParameter time;
    FloatParameter fb;
    FloatParameter lcut;
    FloatParameter hcut;
    FloatParameter mix;

    ParamList list_params() const;

    // The delay time in seconds for the current Delay Sync choice at this tempo, limited to
    // the Delay Time range; nothing when Delay Sync is "Hz". A tempo below 1 or NaN counts as 1.
    std::optional<float> synced_time(float bpm) const;
};

struct ReverbParams {
    BoolParameter on;
    EnumParameter type;
    FloatParameter size;
    FloatParameter damp;
    FloatParameter width;
    FloatParameter mix;
    FloatParameter pre;  // seconds, shown in milliseconds

    ParamList list_params() const;
};

struct EqParams {
    BoolParameter on;
    FloatParameter lcut;
    FloatParameter lfreq;
    FloatParameter lgain;
    FloatParameter mfreq;
    FloatParameter mgain;
    FloatParameter mq;
    FloatParameter hfreq;
    FloatParameter hgain;
    FloatParameter hcut;
    FloatParameter mix;

    ParamList list_params() const;
};

struct RotaryParams {
    BoolParameter on;
    EnumParameter speed;
    BoolParameter brake;
    FloatParameter dist;
    FloatParameter spread;
    FloatParameter bal;
    FloatParameter mix;

    ParamList list_params() const;
};

// One effect-order slot: values 1..8 name EffectKind 0..7, anything else no effect.
struct FxSlotParams {
    IntParameter kind;

    ParamList list_params() const;
};

// The two knob choices of one effect's XY pad (indices into its knob list).
struct FxPadParams {
    IntParameter x;
    IntParameter y;

    ParamList list_params() const;
};

}  // namespace karvel::params::fx
