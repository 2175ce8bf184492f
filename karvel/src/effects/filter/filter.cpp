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

// Both channels always see the same settings, so the right one takes the left one's
// coefficients (and caches) instead of working them out a second time.
float Filter::prepare_channels(float cutoff_hz, float resonance) noexcept {
    const float k = left_.prepare_modulated(cutoff_hz, resonance, sample_rate_);
    share_coefficients();
    return k;
}

void Filter::share_coefficients() noexcept {
    right_.cached_cutoff = left_.cached_cutoff;
    right_.cached_sample_rate = left_.cached_sample_rate;
    right_.g = left_.g;
    right_.cached_k = left_.cached_k;
    right_.a1 = left_.a1;
    right_.a2 = left_.a2;
    right_.a3 = left_.a3;
}

StereoSample Filter::process(StereoSample in, const FxSettings& s) noexcept {
    left_.mode = s.filter_mode;
    right_.mode = s.filter_mode;
    const float k = prepare_channels(s.filter_cutoff, s.filter_res);
    const float wet_l = left_.step(in.left, k);
    const float wet_r = right_.step(in.right, k);
    return mix_dry_wet_finite(in, {wet_l, wet_r}, s.filter_mix);
}

namespace {

// Everything but the cutoff, which may move from sample to sample within a run.
bool same_filter_run(const FxSettings& a, const FxSettings& b) noexcept {
    return a.filter_res == b.filter_res && a.filter_mix == b.filter_mix && a.filter_mode == b.filter_mode;
}

}  // namespace

// One run of samples with one resonance, mix and mode; the cutoff of sample t is
// settings[t * stride]. Both channels step side by side with the left one's coefficients,
// refreshed only when the cutoff changes and handed to the right one at the end; `mode`
// picks the output as Svf::step does.
template <int mode>
void Filter::run(float* left, float* right, std::size_t n, const FxSettings* settings, std::size_t stride) noexcept {
    using lanes::F4;
    const float res = settings[0].filter_res;
    const float mix = std::isfinite(settings[0].filter_mix) ? settings[0].filter_mix : 0.0f;
    F4 s1 = lanes::load_pair(&left_.s1, &right_.s1);
    F4 s2 = lanes::load_pair(&left_.s2, &right_.s2);
    float cutoff = settings[0].filter_cutoff;
    float k = left_.prepare_modulated(cutoff, res, sample_rate_);
    F4 a1 = lanes::splat(left_.a1);
    F4 a2 = lanes::splat(left_.a2);
    F4 a3 = lanes::splat(left_.a3);
    F4 kv = lanes::splat(k);
    const F4 two = lanes::splat(2.0f);
    const F4 m = lanes::splat(mix);
    for (std::size_t t = 0; t < n; ++t) {
        const float c = settings[t * stride].filter_cutoff;
        if (!(c == cutoff)) {
            cutoff = c;
            k = left_.prepare_modulated(c, res, sample_rate_);
            a1 = lanes::splat(left_.a1);
            a2 = lanes::splat(left_.a2);
            a3 = lanes::splat(left_.a3);
            kv = lanes::splat(k);
        }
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
    lanes::store_pair(&left_.s1, &right_.s1, s1);
    lanes::store_pair(&left_.s2, &right_.s2, s2);
    share_coefficients();
}

void Filter::process_block(float* left, float* right, std::size_t n, const FxSettings* settings,
                           std::size_t stride) noexcept {
    std::size_t i = 0;
    while (i < n) {
        const FxSettings& s = settings[i * stride];
        std::size_t run_length = 1;
        if (stride == 0)
            run_length = n - i;
        else
            while (i + run_length < n && same_filter_run(settings[(i + run_length) * stride], s)) ++run_length;
        left_.mode = s.filter_mode;
        right_.mode = s.filter_mode;
        const FxSettings* from = settings + i * stride;
        switch (s.filter_mode) {
            case 1: run<1>(left + i, right + i, run_length, from, stride); break;
            case 2: run<2>(left + i, right + i, run_length, from, stride); break;
            case 3: run<3>(left + i, right + i, run_length, from, stride); break;
            default: run<0>(left + i, right + i, run_length, from, stride); break;
        }
        i += run_length;
    }
}

}  // namespace karvel::effects
