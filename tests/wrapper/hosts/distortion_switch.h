#pragma once
// The parameter both stub hosts switch to change the instrument's latency.
#include <cstdint>

#include <gtest/gtest.h>

#include "karvel/src/effects/effect_kind.h"
#include "karvel/src/util/numeric.h"
#include "tarnel/src/params/synth_params.h"

namespace wrapper::testing {

// The host id of the Distortion effect's switch: 31 samples of latency while on.
inline std::uint32_t distortion_switch_id() {
    const auto tree = tarnel::params::SynthParams::create();
    const karvel::params::ParamRef on(tree->fx.on_switch(karvel::effects::EffectKind::Distortion));
    for (const auto& e : tree->list_params()) {
        if (e.param == on) return karvel::num::param_id_hash(e.id);
    }
    ADD_FAILURE() << "no Distortion switch";
    return 0;
}

}  // namespace wrapper::testing
