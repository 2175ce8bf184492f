#pragma once
// The unit that runs each effect, declared once: FxUnits lists the unit types in EffectKind
// order, so a kind's index is its unit's place. The chain holds one FxUnits by value and
// reaches the units through for_each_fx_unit (every unit, in kind order) and visit_fx_unit
// (the unit of a kind known only at run time). Both pick the unit's type at compile time, so
// every call on a unit is direct and can be inlined.
//
// Every unit has the same shape (checked by FxUnitShape):
//   built for a rate                 by its constructor from the rate when it has one (the
//                                    units with long rings and tables size them there, once),
//                                    otherwise default-built and then
//   prepare(sample_rate, max_block)  builds its buffers; with the constructor, the only
//                                    calls that allocate
//   reset()                          back to its initial condition; runs on the audio thread
//                                    whenever the effect starts, so it must be cheap
//   process(StereoSample, const FxSettings&) -> StereoSample
//                                    one sample, already blended by the effect's own Mix
//   process_block(left, right, n, settings, stride)   (optional)
//                                    n samples in place, the same as process sample by sample;
//                                    settings[i * stride] is the record of sample i
//   k_latency                        (optional) samples its output lags its input, reported
//                                    to the host while the effect is switched on
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "karvel/src/effects/chorus/chorus.h"
#include "karvel/src/effects/delay/delay.h"
#include "karvel/src/effects/distortion/distortion.h"
#include "karvel/src/effects/effect_kind.h"
#include "karvel/src/effects/eq/eq_effect.h"
#include "karvel/src/effects/filter/filter.h"
#include "karvel/src/effects/flanger/flanger.h"
#include "karvel/src/effects/fx_settings.h"
#include "karvel/src/effects/reverb/reverb_effect.h"
#include "karvel/src/effects/rotary/rotary_effect.h"
#include "karvel/src/effects/stereo_sample.h"

namespace karvel::effects {

// In EffectKind order.
using FxUnits =
    std::tuple<Filter, Distortion, ChorusEffect, FlangerEffect, DelayEffect, ReverbEffect, EqEffect, RotaryEffect>;

static_assert(std::tuple_size_v<FxUnits> == k_effect_count, "one unit per effect kind");

template <EffectKind K>
using FxUnit = std::tuple_element_t<index_of(K), FxUnits>;

// A kind as a compile-time value; converts to EffectKind.
template <EffectKind K>
using FxKindConstant = std::integral_constant<EffectKind, K>;

template <typename Unit>
concept FxUnitShape = std::movable<Unit> && std::default_initializable<Unit> &&
    requires(Unit& unit, float rate, std::size_t max_block, StereoSample in, const FxSettings& s) {
    unit.prepare(rate, max_block);
    { unit.reset() }
    noexcept;
    { unit.process(in, s) }
    noexcept->std::same_as<StereoSample>;
};

static_assert([]<typename... Units>(std::type_identity<std::tuple<Units...>>) { return (FxUnitShape<Units> && ...); }(
                  std::type_identity<FxUnits>{}),
              "every unit has the shape the chain calls");

// Samples the unit's output lags its input while switched on.
template <typename Unit>
inline constexpr std::uint32_t k_fx_unit_latency = 0;
template <typename Unit>
requires requires { Unit::k_latency; }
inline constexpr std::uint32_t k_fx_unit_latency<Unit> = Unit::k_latency;

// The unit as newly built for the rate.
template <FxUnitShape Unit>
Unit make_fx_unit(float sample_rate, std::size_t max_block) {
    if constexpr (std::is_constructible_v<Unit, float>) {
        return Unit(sample_rate);
    } else {
        Unit unit{};
        unit.prepare(sample_rate, max_block);
        return unit;
    }
}

namespace fx_units_detail {

template <typename... Units>
std::tuple<Units...> make_all(float sample_rate, std::size_t max_block, std::type_identity<std::tuple<Units...>>) {
    return std::tuple<Units...>(make_fx_unit<Units>(sample_rate, max_block)...);
}

template <typename Units, typename Fn, std::size_t... I>
void for_each(Units& units, Fn& fn, std::index_sequence<I...>) {
    (fn(FxKindConstant<static_cast<EffectKind>(I)>{}, std::get<I>(units)), ...);
}

template <typename Units, typename Fn, std::size_t... I>
void visit(Units& units, std::size_t k, Fn& fn, std::index_sequence<I...>) {
    (void)((k == I && (fn(FxKindConstant<static_cast<EffectKind>(I)>{}, std::get<I>(units)), true)) || ...);
}

}  // namespace fx_units_detail

// Every unit as newly built for the rate.
inline FxUnits make_fx_units(float sample_rate, std::size_t max_block) {
    return fx_units_detail::make_all(sample_rate, max_block, std::type_identity<FxUnits>{});
}

// fn(FxKindConstant<kind>, unit) for every unit, in kind order.
template <typename Units, typename Fn>
requires std::same_as<std::remove_const_t<Units>, FxUnits>
void for_each_fx_unit(Units& units, Fn&& fn) {
    fx_units_detail::for_each(units, fn, std::make_index_sequence<k_effect_count>{});
}

// fn(FxKindConstant<kind>, unit) for the unit of `kind`; a value naming no effect calls nothing.
template <typename Units, typename Fn>
requires std::same_as<std::remove_const_t<Units>, FxUnits>
void visit_fx_unit(Units& units, EffectKind kind, Fn&& fn) {
    fx_units_detail::visit(units, index_of(kind), fn, std::make_index_sequence<k_effect_count>{});
}

}  // namespace karvel::effects
