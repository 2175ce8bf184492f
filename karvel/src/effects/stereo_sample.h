#pragma once

namespace karvel::effects {

// One stereo sample as it travels through the chain and its effects.
struct StereoSample {
    float left = 0.0f;
    float right = 0.0f;

    friend constexpr bool operator==(const StereoSample&, const StereoSample&) = default;
};

}  // namespace karvel::effects
