/*
 * Fills the settings record from the parameters, stepping their smoothers on the way, and lets
 * callers check or advance those ramps without taking a record. The effect descriptions decide
 * which fields take part, so all three public functions cover the same floats.
 */
#include "karvel/src/params/fx/fx_snapshot.h"

#include <optional>
#include <utility>

#include "karvel/src/params/fx/fx_fields.h"
#include "karvel/src/tempo/sync_rate.h"

namespace karvel::params::fx {
namespace {

float next(const FloatParameter& p) noexcept { return p.smoothed().next(); }

// Leaves the rate as it is when sync is off or sync_rate_hz has no rate to give, so the smoothed
// free rate stays in place.
void apply_synced_rate(float& rate, const EnumParameter& sync, float bpm) noexcept {
    const std::int32_t s = sync.value();
    if (s < 1 || s > 12) return;
    if (const std::optional<float> hz = tempo::sync_rate_hz(static_cast<std::uint8_t>(s), bpm)) rate = *hz;
}

template <const auto& D, typename Fn, std::size_t... I>
void for_each_float_of(const FxParams& p, Fn& fn, std::index_sequence<I...>) {
    const auto& group = p.*D.group;
    ((D.fields[I].in_record() ? fn(group.*D.fields[I].param) : void()), ...);
}

// Every effect parameter the per-sample record carries (the smoothed ones).
template <typename Fn>
void for_each_fx_float(const FxParams& p, Fn&& fn) {
    visit_fx_descriptions([&]<const auto & D>() {
        for_each_float_of<D>(p, fn, std::make_index_sequence<D.fields.size()>{});
    });
}

// Each field's smoother stepped once into its settings member; unrolled, the member offsets
// are constants.
template <const auto& D, std::size_t... I>
void snapshot_floats_of(effects::FxSettings& s, const FxParams& p, std::index_sequence<I...>) noexcept {
    const auto& group = p.*D.group;
    ((D.fields[I].in_record() ? void(s.*D.fields[I].setting = next(group.*D.fields[I].param)) : void()), ...);
}

template <const auto& D, std::size_t... I>
void snapshot_choices_of(effects::FxSettings& s, const FxParams& p, std::index_sequence<I...>) noexcept {
    [[maybe_unused]] const auto& group = p.*D.group;
    (D.choices[I].snapshot(s, group), ...);
}

}  // namespace

// True while at least one carried float is still ramping; the check steps nothing.
bool fx_smoothers_ramping(const FxParams& p) noexcept {
    bool ramping = false;
    for_each_fx_float(p, [&](const FloatParameter& f) { ramping = ramping || f.smoothed().is_smoothing(); });
    return ramping;
}

// Moves the ramps on as that many snapshots would, without building records.
void advance_fx_smoothers(const FxParams& p, std::uint32_t samples) noexcept {
    for_each_fx_float(p, [&](const FloatParameter& f) {
        // A smoother at rest stays at rest; a ramping one lands on its target within its steps.
        for (std::uint32_t i = 0; i < samples && f.smoothed().is_smoothing(); ++i) f.smoothed().next();
    });
}

// Each call steps every carried smoother once, so a second call for the same sample would make the
// ramps run fast.
void snapshot_fx_params(effects::FxSettings& out, const FxParams& p, float bpm) noexcept {
    effects::FxSettings s;
    visit_fx_descriptions([&]<const auto & D>() {
        snapshot_floats_of<D>(s, p, std::make_index_sequence<D.fields.size()>{});
        snapshot_choices_of<D>(s, p, std::make_index_sequence<D.choices.size()>{});
    });

    // Synced values must come after the loop, which writes the free ones. The free smoothers keep
    // stepping under sync, so they are up to date when it is switched off.
    apply_synced_rate(s.chorus_rate, p.chorus.sync, bpm);
    apply_synced_rate(s.flanger_rate, p.flanger.sync, bpm);
    if (const std::optional<float> t = p.delay.synced_time(bpm)) s.delay_time = *t;

    out = s;
}

}  // namespace karvel::params::fx
