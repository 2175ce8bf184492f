/*
 * Builds a voice's starting state: an empty key-follow cache, then generator seeds computed from
 * the voice index alone, so equal indices repeat the same random sequences.
 */
#include "tarnel/src/voice/voice.h"

#include <limits>

namespace tarnel::voice {

Voice::Voice() { invalidate_key_follow(); }

void Voice::invalidate_key_follow() {
    key_follow_keys.fill(std::numeric_limits<float>::quiet_NaN());
    dca_rate_multiplier = {1.0f, 1.0f};
    dcw_level_multiplier = {1.0f, 1.0f};
}

std::uint64_t splitmix64(std::uint64_t s) {
    std::uint64_t z = s + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

VoiceSeeds voice_seeds(std::uint32_t k) {
    // Widened first: in 32 bits, 2k + 1 would wrap at k = 2^31 and repeat voice 0's seed.
    const std::uint64_t k64 = k;
    // Bit 0 keeps the noise state nonzero, since xorshift never leaves 0; k = 1 gives 0x3C6EF372,
    // stored as 0x3C6EF373.
    return {
        static_cast<std::uint32_t>(splitmix64(2 * k64 + 1) >> 32),
        static_cast<std::uint32_t>(splitmix64(2 * k64 + 2) >> 32),
        static_cast<std::uint32_t>((k64 + 1) * 0x9E3779B9ull) | 1u,
    };
}

Voice seeded_voice(std::uint32_t k) {
    Voice v;
    const VoiceSeeds seeds = voice_seeds(k);
    v.lfo1.random_state = seeds.lfo1;
    v.lfo2.random_state = seeds.lfo2;
    v.noise_state = seeds.noise;
    return v;
}

}  // namespace tarnel::voice
