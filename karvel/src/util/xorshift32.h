#pragma once
// The random generator used by voices and effects: xorshift32 with shifts 13, 17, 5.
// Each user keeps its own state and fixed seed; how a state becomes a value is the user's.
#include <cstdint>

namespace karvel {

struct Xorshift32 {
    std::uint32_t state;

    constexpr explicit Xorshift32(std::uint32_t seed) : state(seed ? seed : 1u) {}

    constexpr std::uint32_t next() {
        std::uint32_t x = state;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        state = x;
        return x;
    }
};

}  // namespace karvel
