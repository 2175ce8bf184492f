/*
 * Turns one LFO's parameters into a phase increment, shape and delay, advancing the rate's
 * smoother even when a synced rate replaces its value.
 */
#include "tarnel/src/modulation/lfo_settings.h"

#include "karvel/src/params/lfo/lfo_params.h"
#include "tarnel/src/modulation/lfo.h"

namespace tarnel::modulation {

LfoSettings read_lfo_settings(const karvel::params::lfo::LfoParams& group, float tempo_bpm, float sample_rate) {
    const float free_rate = group.rate.smoothed().next();
    // A group without the visible Sync or Delay parameter runs free and without delay.
    const std::int32_t sync = group.sync_enabled ? group.sync.value() : 0;
    // Checked before narrowing: 257 would otherwise wrap to 1 and turn sync on.
    const auto sync_choice = static_cast<std::uint8_t>(sync >= 0 && sync <= 255 ? sync : 0);
    LfoSettings s;
    s.increment = lfo_increment(lfo_rate_hz(free_rate, sync_choice, tempo_bpm), sample_rate);
    const std::int32_t shape = group.shape.value();
    // Out-of-range values become 0, the sine, instead of wrapping onto another shape.
    s.shape = static_cast<std::uint8_t>(shape >= 0 && shape <= 255 ? shape : 0);
    s.delay_s = group.delay_enabled ? group.delay.value() : 0.0f;
    return s;
}

}  // namespace tarnel::modulation
