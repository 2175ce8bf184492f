#pragma once
// An LFO's parameters: rate, shape, tempo sync and onset delay. make() builds the sync and
// delay parameters as hidden placeholders; with_sync() and with_delay() replace them with
// visible ones, so a tree chooses which LFO features hosts see.
#include <string>
#include <string_view>

#include "karvel/src/params/lfo/lfo_shape.h"
#include "karvel/src/params/lfo/sync_division.h"
#include "karvel/src/params/model/enum_parameter.h"
#include "karvel/src/params/model/float_parameter.h"
#include "karvel/src/params/model/param_list.h"

namespace karvel::params::lfo {

class LfoParams {
public:
    // `group` gives the display names (group + " Rate", group + " Shape"); rate in Hz.
    static LfoParams make(const std::string& group, float rate, LfoShape shape);
    // The delay parameter: group + " Delay", 0..5 s.
    static FloatParameter delay_param(const std::string& group);

    LfoParams with_sync() &&;
    LfoParams with_delay() &&;

    LfoParams(LfoParams&&) noexcept = default;
    LfoParams& operator=(LfoParams&&) = delete;

    // Leaves "rate", "shape", "sync", "delay".
    ParamList list_params() const;

    FloatParameter rate;
    EnumParameter shape;
    EnumParameter sync;
    FloatParameter delay;
    bool sync_enabled = false;
    bool delay_enabled = false;

private:
    LfoParams(FloatParameter rate, EnumParameter shape, EnumParameter sync, FloatParameter delay, bool sync_enabled,
              bool delay_enabled);
    // The rate's display name without its trailing " Rate".
    std::string group_name() const;
};

}  // namespace karvel::params::lfo
