#include "tarnel/src/modulation/mod_matrix.h"

#include <bit>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnel::modulation {

namespace {
// Bit s set when source s is bipolar: LFO 1, LFO 2, Key track, Pitch bend, Random.
constexpr std::uint32_t k_bipolar_mask = (1u << mod_source::lfo1) | (1u << mod_source::lfo2) |
                                         (1u << mod_source::key_track) | (1u << mod_source::pitch_bend) |
                                         (1u << mod_source::random);
// Zeroes the sums with plain vector stores. The compiler would otherwise turn the loop into a
// memset, and its string instruction for 256 bytes costs more than the whole matrix pass; the
// empty asm statement keeps the stores as they are.
void clear_sums(ModSums& sums) {
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
    for (std::size_t i = 0; i < k_mod_sum_count; i += 4) {
        _mm_storeu_ps(sums.data() + i, _mm_setzero_ps());
        asm volatile("" ::: "memory");
    }
#else
    sums.fill(0.0f);
#endif
}
}  // namespace

bool mod_source_is_bipolar(std::uint8_t source) {
    return source < k_mod_source_count && ((k_bipolar_mask >> source) & 1u) != 0;
}

ModRoutes mod_routes(const ModSlots& slots) {
    ModRoutes r;
    for (const ModSlotSnapshot& slot : slots) {
        // Slots built elsewhere than make_mod_slot may carry any byte: never index past the sums.
        if (slot.bypass || slot.destination == mod_dest::none || slot.destination > mod_dest::last_fx) continue;
        if (slot.amount == 0.0f || !std::isfinite(slot.amount)) continue;
        ModRoute& route = r.routes[r.count++];
        route.amount = slot.amount;
        route.source = slot.source < k_mod_source_count ? slot.source : 0;
        route.via = slot.via < k_mod_source_count ? slot.via : k_mod_via_none;
        route.destination = slot.destination;
        // Flip as scale * P + offset: (P + 1) / 2 for bipolar sources, 2P - 1 for unipolar ones.
        // Both round exactly like the direct forms (halving and doubling are exact).
        if (!slot.flip) {
            route.scale = 1.0f;
            route.offset = 0.0f;
        } else if (mod_source_is_bipolar(route.source)) {
            route.scale = 0.5f;
            route.offset = 0.5f;
        } else {
            route.scale = 2.0f;
            route.offset = -1.0f;
        }
    }
    for (std::uint8_t i = 0; i < r.count; ++i) {
        const std::uint8_t d = r.routes[i].destination;
        if (d < mod_dest::vib_rate) continue;
        bool first = true;
        for (std::uint8_t k = 0; k < i; ++k) first = first && r.routes[k].destination != d;
        r.engine |= static_cast<std::uint8_t>(1u << i);
        if (first) r.engine_first |= static_cast<std::uint8_t>(1u << i);
    }
    return r;
}

void mod_matrix_sums(const ModSourceValues& values, const ModRoutes& routes, ModSums& sums) {
    clear_sums(sums);
    add_mod_matrix_sums(values, routes, sums);
}

void add_mod_matrix_sums(const ModSourceValues& values, const ModRoutes& routes, ModSums& sums) {
    for (std::uint8_t i = 0; i < routes.count; ++i) {
        const ModRoute& route = routes.routes[i];
        float p = route.scale * values[route.source] + route.offset;
        if (route.via != k_mod_via_none) p *= values[route.via];
        sums[route.destination] += route.amount * p;
    }
}

void engine_mod_matrix_sums(const ModSourceValues& values, const ModRoutes& routes, ModSums& sums) {
    const std::uint32_t first = routes.engine_first;  // read once: the sums' stores may alias it
    for (std::uint32_t m = routes.engine; m != 0; m &= m - 1) {
        const auto i = static_cast<std::size_t>(std::countr_zero(m));
        const ModRoute& route = routes.routes[i];
        float p = route.scale * values[route.source] + route.offset;
        if (route.via != k_mod_via_none) p *= values[route.via];
        // The first route of a destination adds to 0 as well, so that a -0 comes out as +0.
        float& sum = sums[route.destination];
        sum = ((first >> i) & 1u ? 0.0f : sum) + route.amount * p;
    }
}

void clear_routed_sums(const ModRoutes& routes, ModSums& sums) {
    for (std::uint8_t i = 0; i < routes.count; ++i) sums[routes.routes[i].destination] = 0.0f;
}

void mod_matrix_sums(const ModSourceValues& values, const ModSlots& slots, ModSums& sums) {
    mod_matrix_sums(values, mod_routes(slots), sums);
}

ModSums mod_matrix_sums(const ModSourceValues& values, const ModSlots& slots) {
    ModSums sums;
    mod_matrix_sums(values, slots, sums);
    return sums;
}

}  // namespace tarnel::modulation
