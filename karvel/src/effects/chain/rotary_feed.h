#pragma once
// The rotary effect's two rotor phases (turns, 0..1) as the effects rack draws them. The
// audio thread writes both once per block; the editor reads them without a lock. Copies of
// the handle share one pair of cells.
#include <atomic>
#include <cstddef>
#include <memory>

namespace karvel::effects {

class RotaryFeed {
public:
    RotaryFeed() : cells_(std::make_shared<Cells>()) {}

    // [audio] One writer; each phase is stored whole, with no ordering between the two.
    void publish(float horn_phase, float drum_phase) const noexcept {
        cells_->phase[0].store(horn_phase, std::memory_order_relaxed);
        cells_->phase[1].store(drum_phase, std::memory_order_relaxed);
    }

    // [any] Entry 0 is the horn phase, entry 1 the drum phase; anything else reads 0.
    float get(std::size_t index) const noexcept {
        return index < 2 ? cells_->phase[index].load(std::memory_order_relaxed) : 0.0f;
    }
    float horn_phase() const noexcept { return get(0); }
    float drum_phase() const noexcept { return get(1); }

private:
    struct Cells {
        std::atomic<float> phase[2] = {0.0f, 0.0f};
    };
    std::shared_ptr<Cells> cells_;
};

}  // namespace karvel::effects
