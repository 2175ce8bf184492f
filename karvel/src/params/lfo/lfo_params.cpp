/*
 * Builds one LFO's four parameters and lets a caller swap the hidden sync and delay for visible
 * ones. make() creates the whole set with both features disabled; with_sync() and with_delay()
 * then consume that object and return a new one with one parameter rebuilt. Both recover the
 * group's name from the rate's display name, so the rate's name has to keep its suffix.
 */
#include "karvel/src/params/lfo/lfo_params.h"

namespace karvel::params::lfo {
namespace {

constexpr float k_rate_skew = 0.35355339f;  // 2^-1.5

EnumParameter sync_param(const std::string& group) {
    return EnumParameter(group + " Sync", 0, k_sync_division_names, k_sync_division_ids);
}

}  // namespace

LfoParams::LfoParams(FloatParameter rate_, EnumParameter shape_, EnumParameter sync_, FloatParameter delay_, bool sync_on,
                     bool delay_on)
    : rate(std::move(rate_)), shape(std::move(shape_)), sync(std::move(sync_)), delay(std::move(delay_)),
      sync_enabled(sync_on), delay_enabled(delay_on) {}

FloatParameter LfoParams::delay_param(const std::string& group) {
    return FloatParameter(group + " Delay", 0.0f, ValueRange::skewed(0.0f, 5.0f, k_rate_skew))
        .with_unit(" s")
        .with_value_to_text(fixed_decimals_text(2));
}

LfoParams LfoParams::make(const std::string& group, float rate, LfoShape shape) {
    return LfoParams(FloatParameter(group + " Rate", rate, ValueRange::skewed(0.05f, 20.0f, k_rate_skew))
                         .with_unit(" Hz")
                         .with_value_to_text(fixed_decimals_text(2))
                         .with_smoother(SmoothingKind::linear(20.0f)),
                     EnumParameter(group + " Shape", static_cast<std::int32_t>(shape), k_lfo_shape_names, k_lfo_shape_ids),
                     sync_param(group).with_flags(ParamHostFlags::hidden),
                     delay_param(group).with_flags(ParamHostFlags::hidden), false, false);
}

std::string LfoParams::group_name() const {
    std::string g = rate.name();
    constexpr std::string_view suffix = " Rate";
    // The group name isn't stored; it is cut from the rate's name, so "LFO 1 Rate" gives "LFO 1".
    while (g.size() >= suffix.size() && std::string_view(g).substr(g.size() - suffix.size()) == suffix) {
        g.resize(g.size() - suffix.size());
    }
    return g;
}

LfoParams LfoParams::with_sync() && {
    // Read before rate is moved from, since a moved-from string no longer has a dependable value.
    const std::string g = group_name();
    // A new parameter is built because flags can only be added to an EnumParameter, not removed.
    // The delay and its flag pass through, so with_sync() and with_delay() can be chained in
    // either order.
    return LfoParams(std::move(rate), std::move(shape), sync_param(g), std::move(delay), true, delay_enabled);
}

LfoParams LfoParams::with_delay() && {
    const std::string g = group_name();
    return LfoParams(std::move(rate), std::move(shape), std::move(sync), delay_param(g), sync_enabled, true);
}

ParamList LfoParams::list_params() const {
    // All four leaves are listed whatever the enabled flags say, so the keys stay the same for
    // every LFO.
    return ParamList{
        {"rate", rate, ""},
        {"shape", shape, ""},
        {"sync", sync, ""},
        {"delay", delay, ""},
    };
}

}  // namespace karvel::params::lfo
