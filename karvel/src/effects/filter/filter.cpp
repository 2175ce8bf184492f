#include "karvel/src/effects/filter/filter.h"

#include "karvel/src/effects/building_blocks/sample_hygiene.h"

namespace karvel::effects {

void Filter::prepare(float sample_rate, std::size_t /*max_block*/) {
    sample_rate_ = sample_rate;
    left_ = Svf{};
    right_ = Svf{};
}

void Filter::reset() noexcept {
    left_.reset_states();
    right_.reset_states();
}

StereoSample Filter::process(StereoSample in, const FxSettings& s) noexcept {
    left_.mode = s.filter_mode;
    right_.mode = s.filter_mode;
    const float wet_l = left_.process(in.left, s.filter_cutoff, s.filter_res, sample_rate_);
    const float wet_r = right_.process(in.right, s.filter_cutoff, s.filter_res, sample_rate_);
    return mix_dry_wet_finite(in, {wet_l, wet_r}, s.filter_mix);
}

}  // namespace karvel::effects
