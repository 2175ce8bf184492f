#pragma once
// The vibrato's three 0..99 settings curves, piecewise linear between fixed breakpoints.
// Inputs are clamped to 0..99; NaN reads as 0.
namespace tarnel::modulation {

float vibrato_depth_curve(float setting);  // semitones
float vibrato_rate_curve(float setting);   // Hz
float vibrato_delay_curve(float setting);  // seconds

}  // namespace tarnel::modulation
