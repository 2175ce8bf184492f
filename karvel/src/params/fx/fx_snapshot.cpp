#include "karvel/src/params/fx/fx_snapshot.h"

#include <optional>
#include <utility>

#include "karvel/src/params/fx/fx_fields.h"
#include "karvel/src/tempo/sync_rate.h"

namespace karvel::params::fx {
namespace {

float next(const FloatParameter& p) noexcept { return p.smoothed().next(); }

std::uint8_t choice_0_to_2(std::int32_t v) noexcept { return v == 1 || v == 2 ? static_cast<std::uint8_t>(v) : 0; }
std::uint8_t choice_0_to_3(std::int32_t v) noexcept { return v >= 0 && v <= 3 ? static_cast<std::uint8_t>(v) : 0; }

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

}  // namespace

bool fx_smoothers_ramping(const FxParams& p) noexcept {
    bool ramping = false;
    for_each_fx_float(p, [&](const FloatParameter& f) { ramping = ramping || f.smoothed().is_smoothing(); });
    return ramping;
}

void advance_fx_smoothers(const FxParams& p, std::uint32_t samples) noexcept {
    for_each_fx_float(p, [&](const FloatParameter& f) {
        // A smoother at rest stays at rest; a ramping one lands on its target within its steps.
        for (std::uint32_t i = 0; i < samples && f.smoothed().is_smoothing(); ++i) f.smoothed().next();
    });
}

void snapshot_fx_params(effects::FxSettings& out, const FxParams& p, float bpm) noexcept {
    effects::FxSettings s;
    visit_fx_descriptions([&]<const auto & D>() {
        snapshot_floats_of<D>(s, p, std::make_index_sequence<D.fields.size()>{});
    });

    s.rotary_speed = choice_0_to_2(p.rotary.speed.value());
    s.rotary_brake = p.rotary.brake.value() ? 1 : 0;
    s.chorus_voice_count = static_cast<std::uint8_t>(p.chorus.voices.value() & 0xff);
    s.filter_mode = choice_0_to_3(p.filter.mode.value());
    s.delay_type = choice_0_to_3(p.delay.type.value());
    s.dist_shape = choice_0_to_2(p.distortion.shape.value());
    s.reverb_type = choice_0_to_2(p.reverb.type.value());
    s.chorus_triangle = p.chorus.shape.value() == 1 ? 1 : 0;
    s.flanger_triangle = p.flanger.shape.value() == 1 ? 1 : 0;

    apply_synced_rate(s.chorus_rate, p.chorus.sync, bpm);
    apply_synced_rate(s.flanger_rate, p.flanger.sync, bpm);
    if (const std::optional<float> t = p.delay.synced_time(bpm)) s.delay_time = *t;

    out = s;
}

}  // namespace karvel::params::fx
