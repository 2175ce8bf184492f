/*
 * Gives the tests a matrix whose values they set directly, with no host in between. A fresh Matrix
 * starts from the default routes; clear and route reshape it and return the matrix so calls chain,
 * view hands the slots to the model, and apply writes the model's answer back through the
 * parameters it names.
 */
#pragma once
// Eight modulation slots as the instrument has them, with helpers to set routes and to apply
// edit lists and gestures the way the host would.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "karvel/src/params/matrix/mod_slot_params.h"
#include "karvel/src/params/param_edit.h"
#include "wendral/src/gestures/param_gesture.h"
#include "wendral/src/modulation/mod_routing.h"

namespace mod_test {

using karvel::params::matrix::ModSlotParams;

// Sources and targets by their index in the matrix's lists.
inline constexpr std::uint8_t k_env1 = 0, k_lfo1 = 2, k_lfo2 = 3, k_velocity = 4, k_mw = 6, k_random = 9;
// Target 0 means off, so targets count from 1, while source 0 is a real source.
inline constexpr std::uint8_t k_pitch = 1, k_amp = 2, k_detune = 7, k_vib_depth = 8;

// Slots are numbered from 1 but their defaults are indexed from 0.
inline std::array<ModSlotParams, 8> make_slots() {
    const auto& d = karvel::params::matrix::k_mod_slot_defaults;
    return {ModSlotParams::make(1, d[0]), ModSlotParams::make(2, d[1]), ModSlotParams::make(3, d[2]),
            ModSlotParams::make(4, d[3]), ModSlotParams::make(5, d[4]), ModSlotParams::make(6, d[5]),
            ModSlotParams::make(7, d[6]), ModSlotParams::make(8, d[7])};
}

struct Matrix {
    std::array<ModSlotParams, 8> slots = make_slots();

    wendral::modulation::ModSlots view() const { return slots; }
    // Every slot free.
    Matrix& clear() {
        // Destination 0 alone frees a slot; its source, amount, flip and bypass keep their old
        // values.
        for (auto& s : slots) s.destination.set_plain(0);
        return *this;
    }
    Matrix& route(std::size_t i, std::uint8_t source, std::uint8_t destination, float amount, bool bypassed = false,
                  bool flipped = false, std::uint8_t second = wendral::modulation::k_none) {
        auto& s = slots[i];
        s.source.set_plain(source);
        s.destination.set_plain(destination);
        s.amount.set_plain(amount);
        s.bypass.set_plain(bypassed ? 1.0f : 0.0f);
        s.flip.set_plain(flipped ? 1.0f : 0.0f);
        // The second source is stored one higher because 0 means none: source 3 is written as 4.
        s.via.set_plain(second == wendral::modulation::k_none ? 0 : second + 1);
        return *this;
    }
    void apply(const std::vector<karvel::params::ParamEdit>& edits) const {
        for (const auto& e : edits) e.param.set_normalized(e.normalized);
    }
    void apply(const wendral::gestures::ParamGesture& g) const {
        using K = wendral::gestures::ParamGesture::Kind;
        // Other kinds carry no value to write, so they leave the parameter unchanged.
        if (g.kind == K::set || g.kind == K::one_shot) g.param.set_normalized(g.value);
    }
};

}  // namespace mod_test
