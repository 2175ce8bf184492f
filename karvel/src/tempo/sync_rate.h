#pragma once
// Tempo-synced rates shared by the LFOs and the tempo-synced effects.
#include <cstdint>
#include <optional>

namespace karvel::tempo {

// Length in beats of sync choices 1..12 ("4/1" .. "1/32"); choice 0 is the free rate.
inline constexpr int k_sync_choice_count = 13;

// Beats of one cycle for choices 1..12, 0 for choice 0 and anything above 12.
double sync_beats(std::uint8_t choice);

// Rate in Hz of a synced choice at the given tempo; none for choice 0 and any value above 12.
// A non-finite tempo counts as 120 bpm; the tempo is clamped to 1..999.
std::optional<float> sync_rate_hz(std::uint8_t choice, float bpm);

// The host tempo as the synced rates use it: 120 when not finite, else clamped to 1..999.
float sanitize_tempo(float bpm);

}  // namespace karvel::tempo
