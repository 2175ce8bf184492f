#include "karvel/src/effects/reverb/echo_profile.h"

#include <cmath>
#include <memory>

#include "karvel/src/effects/reverb/reverb_effect.h"

namespace karvel::effects {

EchoProfile reverb_echo_profile(float size, float damping, float width, float predelay_s, std::uint8_t type) {
    // The reverb's rings are large: keep them off the stack.
    const auto reverb = std::make_unique<ReverbEffect>(k_echo_rate);
    reverb_set_predelay(*reverb, predelay_s);
    EchoProfile bins{};
    const std::size_t samples = k_echo_bins * k_echo_bin_samples;
    for (std::size_t k = 0; k < samples; ++k) {
        const float in = k == 0 ? 1.0f : 0.0f;
        const StereoSample out = reverb->process_wet({in, in}, size, damping, width, type);
        EchoPeak& bin = bins[k / k_echo_bin_samples];
        // Written so that a NaN output fails the comparison and leaves the bin alone.
        if (std::abs(out.left) > bin.left) bin.left = std::abs(out.left);
        if (std::abs(out.right) > bin.right) bin.right = std::abs(out.right);
    }
    return bins;
}

}  // namespace karvel::effects
