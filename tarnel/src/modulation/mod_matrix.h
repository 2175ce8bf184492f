#pragma once
// The 8-slot modulation matrix: each slot routes one of 13 sources, optionally scaled by a
// second "via" source, to one of 32 destinations with an amount in -1..1. Evaluated per voice
// per sample; keeps no state between samples.
#include <array>
#include <cstddef>
#include <cstdint>

#include "karvel/src/params/matrix/mod_destination.h"
#include "karvel/src/params/matrix/mod_source.h"

namespace tarnel::modulation {

namespace matrix_params = karvel::params::matrix;

inline constexpr std::size_t k_mod_source_count = matrix_params::k_mod_source_count;            // 13
inline constexpr std::size_t k_mod_destination_count = matrix_params::k_mod_destination_count;  // codes 0..32
inline constexpr std::size_t k_mod_slot_count = 8;
inline constexpr std::size_t k_mod_sum_count = 64;  // indexed by destination code; 33..63 stay 0
inline constexpr std::uint8_t k_mod_via_none = 255;

constexpr std::uint8_t code(matrix_params::ModSource s) { return static_cast<std::uint8_t>(s); }
constexpr std::uint8_t code(matrix_params::ModDestination d) { return static_cast<std::uint8_t>(d); }

// Source indices as bytes (the order of the source values).
namespace mod_source {
using S = matrix_params::ModSource;
inline constexpr std::uint8_t env1 = code(S::env1);
inline constexpr std::uint8_t env2 = code(S::env2);
inline constexpr std::uint8_t lfo1 = code(S::lfo1);
inline constexpr std::uint8_t lfo2 = code(S::lfo2);
inline constexpr std::uint8_t velocity = code(S::velocity);
inline constexpr std::uint8_t key_track = code(S::key_track);
inline constexpr std::uint8_t mod_wheel = code(S::mod_wheel);
inline constexpr std::uint8_t pitch_bend = code(S::pitch_bend);
inline constexpr std::uint8_t aftertouch = code(S::aftertouch);
inline constexpr std::uint8_t random = code(S::random);
inline constexpr std::uint8_t breath = code(S::breath);
inline constexpr std::uint8_t pedal = code(S::pedal);
inline constexpr std::uint8_t pedal_latch = code(S::pedal_latch);
}  // namespace mod_source

// Destination codes as bytes. 1..8 act inside the voice, 9 on the shared vibrato, 10..32 on
// the effects.
namespace mod_dest {
using D = matrix_params::ModDestination;
inline constexpr std::uint8_t none = code(D::none);
inline constexpr std::uint8_t pitch = code(D::pitch);
inline constexpr std::uint8_t amp = code(D::amp);
inline constexpr std::uint8_t l1_dcw = code(D::line1_dcw);
inline constexpr std::uint8_t l2_dcw = code(D::line2_dcw);
inline constexpr std::uint8_t l1_level = code(D::line1_level);
inline constexpr std::uint8_t l2_level = code(D::line2_level);
inline constexpr std::uint8_t detune = code(D::detune);
inline constexpr std::uint8_t vib_depth = code(D::vibrato_depth);
inline constexpr std::uint8_t vib_rate = code(D::vibrato_rate);
inline constexpr std::uint8_t first_fx = matrix_params::k_first_fx_destination;
inline constexpr std::uint8_t last_fx = code(D::fx_eq_high_gain);
}  // namespace mod_dest

// Unipolar sources run 0..1, bipolar ones -1..1; flipping converts one into the other.
bool mod_source_is_bipolar(std::uint8_t source);

// One slot as read for one sample.
struct ModSlotSnapshot {
    float amount = 0.0f;                // -1..1, smoothed
    std::uint8_t destination = 0;       // 1..32, 0 = none
    std::uint8_t via = k_mod_via_none;  // source 0..12, or k_mod_via_none
    std::uint8_t source = 0;            // 0..12
    std::uint8_t flip = 0;
    std::uint8_t bypass = 0;
};

using ModSlots = std::array<ModSlotSnapshot, k_mod_slot_count>;
using ModSourceValues = std::array<float, k_mod_source_count>;
using ModSums = std::array<float, k_mod_sum_count>;

// The slot fields from the slot parameters' plain values (amount already smoothed): an
// out-of-range source reads as 0, destination as none and via as none.
// Inline: every slot is built once per sample.
inline ModSlotSnapshot make_mod_slot(float amount, std::int32_t source, std::int32_t destination, std::int32_t via,
                                     bool flip, bool bypass) {
    ModSlotSnapshot s;
    s.amount = amount;
    s.destination = (destination >= 1 && destination <= mod_dest::last_fx) ? static_cast<std::uint8_t>(destination) : 0;
    s.via = (via >= 1 && via <= static_cast<std::int32_t>(k_mod_source_count)) ? static_cast<std::uint8_t>(via - 1)
                                                                               : k_mod_via_none;
    s.source =
        (source >= 1 && source < static_cast<std::int32_t>(k_mod_source_count)) ? static_cast<std::uint8_t>(source) : 0;
    s.flip = flip ? 1 : 0;
    s.bypass = bypass ? 1 : 0;
    return s;
}

// The slots of one sample reduced to the routes that contribute (bypassed slots, destination
// none and zero or non-finite amounts dropped), in slot order. Built once per sample and run
// for every voice.
struct ModRoute {
    float amount;
    float scale;  // flip as scale * P + offset; 1 and 0 without flip
    float offset;
    std::uint8_t source;
    std::uint8_t via;  // k_mod_via_none for none
    std::uint8_t destination;
    bool operator==(const ModRoute&) const = default;
};
struct ModRoutes {
    std::array<ModRoute, k_mod_slot_count> routes{};
    std::uint8_t count = 0;
    // Worked out from the routes by mod_routes (0 in routes built by hand): bit i is set when
    // route i reaches a destination outside the voice (the vibrato rate, the effects), and in
    // engine_first when it is the first of them to reach its destination.
    std::uint8_t engine = 0;
    std::uint8_t engine_first = 0;
    // The same routes in the same order (entries past count do not matter).
    bool operator==(const ModRoutes& other) const {
        if (count != other.count) return false;
        for (std::uint8_t i = 0; i < count; ++i)
            if (!(routes[i] == other.routes[i])) return false;
        return true;
    }
};
ModRoutes mod_routes(const ModSlots& slots);

// Destination sums of one set of source values. Slots in order add into their destination;
// bypassed slots, destination none and zero or non-finite amounts contribute nothing. The
// sums are not clamped: each destination clamps where it acts.
void mod_matrix_sums(const ModSourceValues& values, const ModRoutes& routes, ModSums& sums);
// The same without clearing first: on sums that are all 0 it gives mod_matrix_sums' result.
// clear_routed_sums puts the routed destinations back to 0, so a caller that keeps one array
// for every voice clears a few entries instead of all 64.
void add_mod_matrix_sums(const ModSourceValues& values, const ModRoutes& routes, ModSums& sums);
void clear_routed_sums(const ModRoutes& routes, ModSums& sums);
// mod_matrix_sums for the destinations outside the voice that the routes reach (the engine's
// vibrato rate and effects), each the same to the bit; every other entry is left as it is.
void engine_mod_matrix_sums(const ModSourceValues& values, const ModRoutes& routes, ModSums& sums);
void mod_matrix_sums(const ModSourceValues& values, const ModSlots& slots, ModSums& sums);
ModSums mod_matrix_sums(const ModSourceValues& values, const ModSlots& slots);

}  // namespace tarnel::modulation
