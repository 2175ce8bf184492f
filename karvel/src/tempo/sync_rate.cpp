/*
 * Turns a sync choice and a tempo into a cycle length in beats or a rate in Hz.
 */
#include "karvel/src/tempo/sync_rate.h"

#include <array>
#include <cmath>

#include "karvel/src/util/numeric.h"

namespace karvel::tempo {

namespace {
// Indexed by choice; slot 0 is a placeholder that must never be a divisor.
constexpr std::array<double, 13> k_beats = {
    0.0, 16.0, 8.0, 4.0, 2.0, 1.0, 2.0 / 3.0, 3.0 / 4.0, 1.0 / 2.0, 1.0 / 3.0, 1.0 / 4.0, 1.0 / 6.0, 1.0 / 8.0,
};
}  // namespace

double sync_beats(std::uint8_t choice) { return choice < k_beats.size() ? k_beats[choice] : 0.0; }

float sanitize_tempo(float bpm) { return std::isfinite(bpm) ? num::clamp_ignore_nan(bpm, 1.0f, 999.0f) : 120.0f; }

std::optional<float> sync_rate_hz(std::uint8_t choice, float bpm) {
    if (choice == 0 || choice >= k_beats.size()) return std::nullopt;
    const float tempo = sanitize_tempo(bpm);
    // Beats per second over beats per cycle: choice 4 at 120 bpm gives 2 / 2 = 1 Hz.
    return static_cast<float>((tempo / 60.0f) / k_beats[choice]);
}

}  // namespace karvel::tempo
