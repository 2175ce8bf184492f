#pragma once
// The knob's measures, shared by its layout, its hit testing and its drawing so that what a
// cursor finds is where the knob is drawn. Lengths in logical pixels.
namespace wendral::widgets::knob_metrics {

// The modulation ring (the routes' range arc, the live value dot, the band a ring drag starts
// on) runs this far inside the knob's radius.
inline constexpr float k_ring_inset = 6.0f;
// Half the width of the band around the ring a ring drag starts on.
inline constexpr float k_ring_half_band = 1.5f;

// The text lines under the face: a gap below the face, then the value line, then the label
// line, each this high; with either line the knob is this much wider than its face.
inline constexpr float k_text_gap = 3.0f;
inline constexpr float k_text_line_height = 15.0f;
inline constexpr float k_text_extra_width = 12.0f;

// Vertical drag travel for the whole range, and the share of it a Shift drag or wheel step moves.
inline constexpr float k_full_sweep_pixels = 300.0f;
inline constexpr float k_fine_factor = 0.2f;
// Normalized movement of one wheel line on a float parameter (and on an int or enum
// parameter with a single value).
inline constexpr float k_wheel_step = 0.02f;
// An armed press moving further than this (summed over both axes) becomes a drag.
inline constexpr float k_click_travel = 3.0f;

}  // namespace wendral::widgets::knob_metrics
