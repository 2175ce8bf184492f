#pragma once
// The arithmetic behind the distortion display's panes: the shaper's transfer curve, a
// two-cycle sine before and after the shaper, one shaped sine cycle, the levels of its first
// harmonics as the tone stage weighs them, and a filter response on the display's scale. Each
// uses the effect's own shaper and tone maths, so the picture agrees with what the audio path
// does. Point lists are in pane coordinates (y down), allocated once with their exact length.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "wendral/src/widgets/display_kit/curve_math.h"

namespace wendral::widgets {

struct ShaperSettings {
    std::uint8_t shape = 0;  // 0 Soft, 1 Hard, 2 Fold
    float drive = 1.0f;
    float bias = 0.0f;
};

// The largest output, at least 1, that the shaper gives for inputs within -1..1: the curves
// show -reach..reach, so a bias that swings the output past 1 (about -1.46 for Soft at drive
// 10 and bias 0.5) is drawn as it is, not as clipping.
float shaper_reach(const ShaperSettings& s);
// One point per index i of first..=last: input u = i/60 - 1 across the pane, the shaped
// difference from -reach at the bottom to reach at the top (corner to corner for an identity
// shaper at reach 1).
std::vector<Point> transfer_curve(const Plot& pane, const ShaperSettings& s, float reach, int first, int last);
// One point per index i of first..=last: two sine cycles over n steps across the pane, with an
// amplitude of 0.45 / reach of its height about its middle.
std::vector<Point> input_wave_curve(const Plot& pane, int n, float reach, int first, int last);
// The same sine through the shaper, on the same scale.
std::vector<Point> output_wave_curve(const Plot& pane, int n, const ShaperSettings& s, float reach, int first, int last);
// Samples m of first..end (end excluded) of one shaped sine cycle of n samples, as the shaper
// gives them.
std::vector<float> shaped_sine_cycle(const ShaperSettings& s, int n, int first, int end);
// The level of each harmonic k of first..=last: the magnitude of the cycle's discrete Fourier
// sum at bin k scaled by 2/n, times the tone stage's magnitude at 440 k Hz (the cycle taken as
// one period of a 440 Hz tone). An empty cycle gives 0.
std::vector<float> harmonic_levels(std::span<const float> cycle, int n, float tone, float presence_db, unsigned first,
                                   unsigned last);
// `count` points, column x = start + j * step: the magnitude at 20 * 1000^clamp(x / width, 0, 1)
// Hz on a +6 dB (top) .. -36 dB (bottom) scale; a zero or NaN magnitude lies on the bottom.
std::vector<Point> response_curve(float x0, float y0, float width, float height,
                                  const std::function<float(float)>& magnitude, unsigned start, unsigned count,
                                  unsigned step);

}  // namespace wendral::widgets
