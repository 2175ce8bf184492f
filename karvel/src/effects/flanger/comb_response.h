#pragma once
// The flanger's comb at a fixed delay, for its display: the delay line, the damping low-pass
// in the feedback path (the one-pole rule; off at 20000 Hz and above or NaN) and the dry/wet
// mix, H = (1 - mix) + mix z^-D / (1 - feedback G z^-D), as a level in dB floored at -60 dB.
// Pure; safe on any thread.
namespace karvel::effects {

float flanger_comb_db(float feedback, float mix, float damp_hz, float freq_hz, float delay_samples, float sample_rate);

}  // namespace karvel::effects
