#pragma once
// The last step of every output sample: gain and expression, then a hard safety limit.
#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnel::engine {

inline constexpr float k_output_limit = 4.0f;

// Non-finite becomes silence; anything else is held to -4..4.
inline float output_sample(float fx_out, float gain_factor, float expression) {
    const float v = fx_out * gain_factor * expression;
    if (!std::isfinite(v)) return 0.0f;
    return v > k_output_limit ? k_output_limit : (v < -k_output_limit ? -k_output_limit : v);
}

// output_sample over n samples in place: x[i] = output_sample(x[i], gain[i], expression[i]).
inline void output_samples(float* x, const float* gain, const float* expression, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128 limit = _mm_set1_ps(k_output_limit);
    const __m128 neg_limit = _mm_set1_ps(-k_output_limit);
    for (; i + 4 <= n; i += 4) {
        const __m128 v = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(x + i), _mm_loadu_ps(gain + i)), _mm_loadu_ps(expression + i));
        // v - v is 0 exactly when v is finite: infinities and NaN become 0.
        const __m128 finite = _mm_and_ps(v, _mm_cmpeq_ps(_mm_sub_ps(v, v), _mm_setzero_ps()));
        _mm_storeu_ps(x + i, _mm_min_ps(_mm_max_ps(finite, neg_limit), limit));
    }
#endif
    for (; i < n; ++i) x[i] = output_sample(x[i], gain[i], expression[i]);
}

}  // namespace tarnel::engine
