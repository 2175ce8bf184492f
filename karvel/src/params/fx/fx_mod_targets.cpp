/*
 * Resolves effect modulation indices to live parameters and works out where modulation moves a
 * tempo-synced rate. The target table comes from walking the effect descriptions, and its entries
 * point into the given FxParams, so they must not outlive it.
 */
#include "karvel/src/params/fx/fx_mod_targets.h"

#include <cmath>

#include "karvel/src/tempo/sync_rate.h"
#include "karvel/src/util/numeric.h"

namespace karvel::params::fx {

FxModTargets fx_mod_targets(const FxParams& p) {
    FxModTargets out{};
    visit_fx_descriptions([&]<const auto & D>() {
        const auto& group = p.*D.group;
        for (const auto& f : D.fields)
            if (f.mod_index != k_no_fx_mod_index) out[f.mod_index] = &(group.*f.param);
    });
    return out;
}

FxSyncedRates fx_synced_rates(const FxParams& p) {
    auto synced = [](const EnumParameter& sync) {
        const std::int32_t s = sync.value();
        return s >= 1 && s <= 12;
    };
    return {synced(p.chorus.sync), synced(p.flanger.sync)};
}

float modulated_synced_rate(const ValueRange& range, float synced_hz, float offset) {
    if (!std::isfinite(offset) || !std::isfinite(synced_hz)) return synced_hz;
    // The fastest synced rate: 1/32 at the highest tempo.
    static const float fastest = *tempo::sync_rate_hz(12, 999.0f);
    const double lo = range.min();
    const double span = static_cast<double>(range.max()) - lo;
    const double factor = range.kind() == ValueRange::Kind::skewed ? range.factor() : 1.0;
    // An empty range has no scale to move on and would divide by zero below; the negated test
    // catches a NaN span too.
    if (!(span > 0.0)) return synced_hz;
    // Position in the normalized scale, odd-symmetric below the bottom of the range.
    const double t = (static_cast<double>(synced_hz) - lo) / span;
    // On the 0.05 to 10 Hz range with factor 0.35355339, a synced rate of 0.05 gives t = 0; offset
    // 0.5 makes n = 0.5, moved = 0.141 and the result about 1.45 Hz.
    const double n = (t < 0.0 ? -std::pow(-t, factor) : std::pow(t, factor)) + offset;
    const double moved = n < 0.0 ? -std::pow(-n, 1.0 / factor) : std::pow(n, 1.0 / factor);
    return num::clamp_ignore_nan(static_cast<float>(lo + span * moved), 0.0f, fastest);
}

}  // namespace karvel::params::fx
