#include "karvel/src/effects/filter/filter.h"

#include <cmath>

#include "karvel/src/effects/building_blocks/lanes.h"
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

namespace {

bool same_filter_settings(const FxSettings& a, const FxSettings& b) noexcept {
    return a.filter_cutoff == b.filter_cutoff && a.filter_res == b.filter_res && a.filter_mix == b.filter_mix &&
           a.filter_mode == b.filter_mode;
}

// One run of samples with one setting; `mode` picks the output as Svf::process does.
template <int mode>
void filter_run(Svf& l, Svf& r, float k, float* left, float* right, std::size_t n, float mix) noexcept {
    using lanes::F4;
    F4 s1 = lanes::load_pair(&l.s1, &r.s1);
    F4 s2 = lanes::load_pair(&l.s2, &r.s2);
    const F4 a1 = lanes::load_pair(&l.a1, &r.a1);
    const F4 a2 = lanes::load_pair(&l.a2, &r.a2);
    const F4 a3 = lanes::load_pair(&l.a3, &r.a3);
    const F4 kv = lanes::splat(k);
    const F4 two = lanes::splat(2.0f);
    const F4 m = lanes::splat(mix);
    for (std::size_t t = 0; t < n; ++t) {
        const F4 x = lanes::load_pair(left + t, right + t);
        lanes::sanitize_pair(s1, s2);
        const F4 e = x - s2;
        const F4 bp = a1 * s1 + a2 * e;
        const F4 lp = s2 + a2 * s1 + a3 * e;
        const F4 hp = x - kv * bp - lp;
        s1 = two * bp - s1;
        s2 = two * lp - s2;
        F4 wet = lp;
        if constexpr (mode == 1) wet = hp;
        if constexpr (mode == 2) wet = bp;
        if constexpr (mode == 3) wet = lp + hp;
        lanes::store_pair(left + t, right + t, x + (wet - x) * m);
    }
    lanes::store_pair(&l.s1, &r.s1, s1);
    lanes::store_pair(&l.s2, &r.s2, s2);
}

}  // namespace

void Filter::process_block(float* left, float* right, std::size_t n, const FxSettings* settings,
                           std::size_t stride) noexcept {
    std::size_t i = 0;
    while (i < n) {
        const FxSettings& s = settings[i * stride];
        std::size_t run = 1;
        if (stride == 0)
            run = n - i;
        else
            while (i + run < n && same_filter_settings(settings[(i + run) * stride], s)) ++run;
        left_.mode = s.filter_mode;
        right_.mode = s.filter_mode;
        const float k = left_.prepare(s.filter_cutoff, s.filter_res, sample_rate_);
        right_.prepare(s.filter_cutoff, s.filter_res, sample_rate_);
        const float mix = std::isfinite(s.filter_mix) ? s.filter_mix : 0.0f;
        switch (s.filter_mode) {
            case 1: filter_run<1>(left_, right_, k, left + i, right + i, run, mix); break;
            case 2: filter_run<2>(left_, right_, k, left + i, right + i, run, mix); break;
            case 3: filter_run<3>(left_, right_, k, left + i, right + i, run, mix); break;
            default: filter_run<0>(left_, right_, k, left + i, right + i, run, mix); break;
        }
        i += run;
    }
}

}  // namespace karvel::effects
