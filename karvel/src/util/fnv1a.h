#pragma once
// FNV-1a over 64-bit words: a cheap digest for telling whether a set of inputs changed and for
// keying state by the objects it belongs to. Nothing stored or compared across runs uses it.
#include <bit>
#include <cstdint>

namespace karvel {

inline constexpr std::uint64_t k_fnv1a_offset_basis = 14695981039346656037ull;
inline constexpr std::uint64_t k_fnv1a_prime = 1099511628211ull;

// A running hash: each word is mixed in whole, in the order given.
struct Fnv1a {
    std::uint64_t value = k_fnv1a_offset_basis;

    constexpr void mix(std::uint64_t word) { value = (value ^ word) * k_fnv1a_prime; }
    // A float by its exact bits: every change of value, NaNs included, changes the digest.
    constexpr void mix_bits(float f) { mix(std::bit_cast<std::uint32_t>(f)); }
    // A float by its value: every NaN digests alike (and as 0), other values by their bits.
    constexpr void mix_value(float f) { mix(f != f ? 0u : std::bit_cast<std::uint32_t>(f)); }
};

}  // namespace karvel
