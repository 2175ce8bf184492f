#pragma once
// Level (0..1) and stage (0..7) of the newest voice's six 8-step envelopes, published by the
// audio thread while the editor is open and read by the envelope display without locks. Every
// value is its own relaxed atomic: a reader may see two blocks mixed, never a torn value.
#include <array>
#include <atomic>
#include <cstddef>
#include <limits>

#include "tarnel/src/voice/voice_manager.h"

namespace tarnel::engine {

class EnvelopePositionsFeed {
public:
    // DCO, DCW, DCA of line 1, then of line 2.
    static constexpr std::size_t k_count = 6;

    // Every pair (NaN, 0): no voice.
    EnvelopePositionsFeed() {
        for (std::size_t i = 0; i < k_count; ++i) {
            levels_[i].store(std::numeric_limits<float>::quiet_NaN(), std::memory_order_relaxed);
            stages_[i].store(0.0f, std::memory_order_relaxed);
        }
    }

    // [audio]
    void store(const std::array<voice::EnvelopePosition, k_count>& positions) {
        for (std::size_t i = 0; i < k_count; ++i) {
            levels_[i].store(positions[i].level, std::memory_order_relaxed);
            stages_[i].store(positions[i].stage, std::memory_order_relaxed);
        }
    }

    // [any] Envelope i's pair; (NaN, 0) past the end.
    voice::EnvelopePosition get(std::size_t i) const {
        if (i >= k_count) return {std::numeric_limits<float>::quiet_NaN(), 0.0f};
        return {levels_[i].load(std::memory_order_relaxed), stages_[i].load(std::memory_order_relaxed)};
    }

private:
    std::array<std::atomic<float>, k_count> levels_;
    std::array<std::atomic<float>, k_count> stages_;
};

}  // namespace tarnel::engine
