#include "karvel/src/effects/distortion/distortion_channel.h"

#include <cmath>
#include <numbers>

#include "karvel/src/effects/building_blocks/fast_math.h"
#include "karvel/src/effects/building_blocks/sample_hygiene.h"
#include "karvel/src/effects/distortion/halfband.h"
#include "karvel/src/effects/eq/eq_design.h"
#include "karvel/src/util/numeric.h"

#if defined(__SSE__) || defined(_M_X64) || defined(__x86_64__)
#include <xmmintrin.h>
#define KARVEL_DIST_SSE 1
#endif

namespace karvel::effects {

namespace {

using num::clamp_ignore_nan;
using num::max_ignore_nan;
using num::min_ignore_nan;

constexpr float k_pi = std::numbers::pi_v<float>;
constexpr float k_sqrt2 = std::numbers::sqrt2_v<float>;
constexpr std::uint32_t k_mask = DistortionChannel::k_ring - 1;

bool is_fold(std::uint8_t shape) { return shape >= 2; }

struct SvfOut {
    float lp;
    float bp;
};

// One step of a k = sqrt 2 state-variable section at fc (already limited by the caller).
// Non-finite states restart at 0 before the update; states that decayed below 1e-24 are
// flushed after it.
inline SvfOut butterworth_step(ButterworthSvf& f, float x, float fc, float sr) {
    sanitize_pair(f.s1, f.s2);
    if (!(fc == f.cached_cutoff) || !(sr == f.cached_sample_rate)) {
        f.cached_cutoff = fc;
        f.cached_sample_rate = sr;
        f.g = std::tan(k_pi * fc / sr);
        f.a1 = 1.0f / (1.0f + f.g * (f.g + k_sqrt2));
        f.a2 = f.g * f.a1;
        f.a3 = f.g * f.a2;
    }
    const float e = x - f.s2;
    const float bp = f.a1 * f.s1 + f.a2 * e;
    const float lp = f.s2 + f.a2 * f.s1 + f.a3 * e;
    f.s1 = 2.0f * bp - f.s1;
    f.s2 = 2.0f * lp - f.s2;
    flush_tiny_pair(f.s1, f.s2);
    return {lp, bp};
}

// Cutoff of the low cut and the crossover: floor 20 Hz, ceiling 0.45 sr.
float limit_cutoff(float hz, float if_not_finite, float sr) {
    const float fc = std::isfinite(hz) ? max_ignore_nan(hz, 20.0f) : if_not_finite;
    return min_ignore_nan(fc, 0.45f * max_ignore_nan(sr, 1.0f));
}

// Antiderivative of tanh: log cosh(x) + ln 2, in a form that cannot overflow.
float soft_antiderivative(float x) {
    const float a = std::fabs(x);
    // Beyond 8.7 the log term (< 3e-8) is below half an ulp of a: the sum is a itself.
    if (a > 8.7f) return a;
    return a + fast::log1p_unit(fast::exp(-2.0f * a));
}

#ifdef KARVEL_DIST_SSE
// soft_antiderivative in four lanes, operation for operation the scalar arithmetic (same
// results bit for bit).
inline __m128 soft_antiderivative4(__m128 x) {
    const __m128 a = _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
    // fast::exp(-2a)
    __m128 e = _mm_mul_ps(_mm_set1_ps(-2.0f), a);
    e = _mm_max_ps(e, _mm_set1_ps(-87.0f));  // e <= 0, so the upper clamp never acts
    const __m128 half = _mm_or_ps(_mm_set1_ps(0.5f), _mm_andnot_ps(_mm_cmpge_ps(e, _mm_setzero_ps()),
                                                                  _mm_set1_ps(-0.0f)));
    const __m128i ni = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(e, _mm_set1_ps(1.44269504f)), half));
    const __m128 n = _mm_cvtepi32_ps(ni);
    const __m128 r = _mm_sub_ps(_mm_sub_ps(e, _mm_mul_ps(n, _mm_set1_ps(0.693359375f))),
                                _mm_mul_ps(n, _mm_set1_ps(-2.12194440e-4f)));
    __m128 p = _mm_set1_ps(1.9875691e-4f);
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(1.3981999e-3f));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(8.3334519e-3f));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(4.1665795e-2f));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(1.6666665e-1f));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(5.0000001e-1f));
    p = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(p, r), r), r), _mm_set1_ps(1.0f));
    const __m128 scale = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(ni, _mm_set1_epi32(127)), 23));
    const __m128 t = _mm_mul_ps(p, scale);
    // fast::log1p_unit(t)
    const __m128 sv = _mm_div_ps(t, _mm_add_ps(_mm_set1_ps(2.0f), t));
    const __m128 z = _mm_mul_ps(sv, sv);
    __m128 q = _mm_set1_ps(2.0f / 15.0f);
    q = _mm_add_ps(_mm_mul_ps(q, z), _mm_set1_ps(2.0f / 13.0f));
    q = _mm_add_ps(_mm_mul_ps(q, z), _mm_set1_ps(2.0f / 11.0f));
    q = _mm_add_ps(_mm_mul_ps(q, z), _mm_set1_ps(2.0f / 9.0f));
    q = _mm_add_ps(_mm_mul_ps(q, z), _mm_set1_ps(2.0f / 7.0f));
    q = _mm_add_ps(_mm_mul_ps(q, z), _mm_set1_ps(2.0f / 5.0f));
    q = _mm_add_ps(_mm_mul_ps(q, z), _mm_set1_ps(2.0f / 3.0f));
    const __m128 l = _mm_add_ps(_mm_mul_ps(sv, _mm_set1_ps(2.0f)), _mm_mul_ps(_mm_mul_ps(sv, z), q));
    const __m128 f = _mm_add_ps(a, l);
    const __m128 far = _mm_cmpgt_ps(a, _mm_set1_ps(8.7f));
    return _mm_or_ps(_mm_and_ps(far, a), _mm_andnot_ps(far, f));
}
#endif

float hard_antiderivative(float x) {
    const float a = std::fabs(x);
    return a <= 1.0f ? 0.5f * x * x : a - 0.5f;
}

float effective_drive(std::uint8_t shape, float drive) {
    return is_fold(shape) ? (drive - 1.0f) * 7.0f / 19.0f + 1.0f : drive;
}

float bias_offset(std::uint8_t shape, float bias) {
    switch (shape) {
        case 0: return std::tanh(bias);
        case 1: return bias;
        default: return std::sin(bias * k_pi * 0.5f);
    }
}

struct Phases {
    float a;
    float b;
};

// Both oversampled phases of one shape. For Soft the antiderivative is shared between the
// steps and carried to the next sample with the memory, so each sample evaluates it at most
// twice (once per new pre-shaper value).
// soft_at, when given, holds the Soft antiderivative at this sample's two pre-shaper values.
Phases shape_phases(std::uint8_t shape, float drive, float bias, float offset, float a, float b,
                    float& memory, float& memory_f, const float* soft_at = nullptr) {
    const float drv = effective_drive(shape, drive);
    const float va = drv * a + bias;
    const float vb = drv * b + bias;
    Phases y;
    if (shape == 0) {
        const float d_a = va - memory;
        const float d_b = vb - va;
        const bool step_a = std::fabs(d_a) > 0.001f;
        const bool step_b = std::fabs(d_b) > 0.001f;
        const float f_va = soft_at ? soft_at[0] : (step_a || step_b) ? soft_antiderivative(va) : 0.0f;
        if (step_a) {
            const float f_mem = std::isnan(memory_f) ? soft_antiderivative(memory) : memory_f;
            y.a = (f_va - f_mem) / d_a;
        } else {
            y.a = std::tanh((va + memory) * 0.5f);
        }
        if (step_b) {
            memory_f = soft_at ? soft_at[1] : soft_antiderivative(vb);
            y.b = (memory_f - f_va) / d_b;
        } else {
            memory_f = std::numeric_limits<float>::quiet_NaN();
            y.b = std::tanh((vb + va) * 0.5f);
        }
    } else {
        y.a = adaa_shaper(shape, va, memory);
        y.b = adaa_shaper(shape, vb, va);
    }
    memory = vb;
    y.a -= offset;
    y.b -= offset;
    return y;
}

void update_rate(DistortionChannel& ch, float sr) {
    ch.cached_rate = sr;
    const double r = sr;
    ch.r1000 = float(std::exp(-2.0 * std::numbers::pi * 1000.0 / r));
    ch.c50 = float(1.0 - std::exp(-1.0 / (0.05 * r)));
    ch.c5 = float(1.0 - std::exp(-1.0 / (0.005 * r)));
    ch.c2 = float(1.0 - std::exp(-1.0 / (0.002 * r)));
    ch.c1 = float(1.0 - std::exp(-1.0 / (0.001 * r)));
    ch.step10 = float(1.0 / (0.01 * r));
    ch.r10 = float(std::exp(-2.0 * std::numbers::pi * 10.0 / r));
}

// Dot product of the branch taps with 32 contiguous samples.
inline float halfband_dot(const float* x) {
#ifdef KARVEL_DIST_SSE
    const float* h = k_halfband.data();
    __m128 a0 = _mm_mul_ps(_mm_loadu_ps(h + 0), _mm_loadu_ps(x + 0));
    __m128 a1 = _mm_mul_ps(_mm_loadu_ps(h + 4), _mm_loadu_ps(x + 4));
    __m128 a2 = _mm_mul_ps(_mm_loadu_ps(h + 8), _mm_loadu_ps(x + 8));
    __m128 a3 = _mm_mul_ps(_mm_loadu_ps(h + 12), _mm_loadu_ps(x + 12));
    a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_loadu_ps(h + 16), _mm_loadu_ps(x + 16)));
    a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_loadu_ps(h + 20), _mm_loadu_ps(x + 20)));
    a2 = _mm_add_ps(a2, _mm_mul_ps(_mm_loadu_ps(h + 24), _mm_loadu_ps(x + 24)));
    a3 = _mm_add_ps(a3, _mm_mul_ps(_mm_loadu_ps(h + 28), _mm_loadu_ps(x + 28)));
    __m128 sum = _mm_add_ps(_mm_add_ps(a0, a1), _mm_add_ps(a2, a3));
    sum = _mm_add_ps(sum, _mm_movehl_ps(sum, sum));
    sum = _mm_add_ss(sum, _mm_shuffle_ps(sum, sum, 1));
    return _mm_cvtss_f32(sum);
#else
    float acc[4] = {};
    for (int j = 0; j < k_halfband_taps; j += 4)
        for (int l = 0; l < 4; ++l) acc[l] += k_halfband[j + l] * x[j + l];
    return (acc[0] + acc[2]) + (acc[1] + acc[3]);
#endif
}

}  // namespace

float adaa_shaper(std::uint8_t shape, float x1, float x0) {
    const float d = x1 - x0;
    switch (shape) {
        case 0:
            if (!(std::fabs(d) > 0.001f)) return std::tanh((x1 + x0) * 0.5f);
            return (soft_antiderivative(x1) - soft_antiderivative(x0)) / d;
        case 1:
            if (std::fabs(x1) <= 1.0f && std::fabs(x0) <= 1.0f) return (x1 + x0) * 0.5f;
            if (x1 >= 1.0f && x0 >= 1.0f) return 1.0f;
            if (x1 <= -1.0f && x0 <= -1.0f) return -1.0f;
            if (std::fabs(d) <= 1e-6f) return clamp_ignore_nan((x1 + x0) * 0.5f, -1.0f, 1.0f);
            return (hard_antiderivative(x1) - hard_antiderivative(x0)) / d;
        default: {
            const float m = (x1 + x0) * 0.5f;
            const float q = d * k_pi * 0.25f;
            const float s = std::fabs(q) < 0.001f ? 1.0f - q * q / 6.0f : std::sin(q) / q;
            return std::sin(m * k_pi * 0.5f) * s;
        }
    }
}

BiquadCoeffsF biquad_from_band(const EqBand& band, float sample_rate) {
    const BiquadCoeffs c = design_band(band, sample_rate);
    return {float(c.b0), float(c.b1), float(c.b2), float(c.a1), float(c.a2)};
}

DistortionSettings guard_distortion_settings(const DistortionSettings& s) {
    // Each setting guarded on its own. Drive is held to its parameter range: a hostile value
    // (1e30) would otherwise push the shaper input to infinity.
    DistortionSettings g = s;
    const float presence_in = std::isnan(s.presence) ? 0.0f : s.presence;
    g.bias = clamp_ignore_nan(std::isnan(s.bias) ? 0.0f : s.bias, -1.0f, 1.0f);
    g.keep = clamp_ignore_nan(std::isnan(s.keep) ? 0.0f : s.keep, 0.0f, 1.0f);
    g.tone = clamp_ignore_nan(std::isnan(s.tone) ? 0.5f : s.tone, 0.0f, 1.0f);
    g.presence = std::round(clamp_ignore_nan(presence_in, -12.0f, 12.0f) * 20.0f) / 20.0f;
    g.drive = std::isfinite(s.drive) ? clamp_ignore_nan(s.drive, k_dist_drive_min, k_dist_drive_max)
                                     : k_dist_drive_min;
    g.mix = std::isfinite(s.mix) ? clamp_ignore_nan(s.mix, 0.0f, 1.0f) : 0.0f;
    return g;
}

float distortion_process(DistortionChannel& ch, float x, const DistortionSettings& s, float sr) {
    return distortion_process_guarded(ch, x, guard_distortion_settings(s), sr);
}

namespace {

// The channel pipeline for N channels that share one settings record. Each stage runs for
// every channel before the next stage starts, so a stereo pair interleaves its two
// independent dependency chains instead of waiting on one at a time.
template <int N>
void process_lanes(DistortionChannel* const* chs, const float* in, float* out,
                   const DistortionSettings& s, float sr) {
    const float bias = s.bias;
    const float keep = s.keep;
    const float tone = s.tone;
    const float presence = s.presence;
    const float drive = s.drive;
    const float mix = s.mix;
    const float lc_fc = limit_cutoff(s.low_cut, 20.0f, sr);
    const float xo_fc = limit_cutoff(s.crossover, 150.0f, sr);

    float x[N], low[N], allpass[N], u[N], phase_a[N], phase_b[N], d1[N], wet[N];
    Phases y[N];

    for (int c = 0; c < N; ++c) {
        DistortionChannel& ch = *chs[c];
        if (!(sr == ch.cached_rate)) update_rate(ch, sr);
        x[c] = std::isfinite(in[c]) ? clamp_ignore_nan(in[c], -100.0f, 100.0f) : 0.0f;

        // Shape change: fade from the shape then current over 10 ms.
        if (s.shape != ch.shape) {
            ch.prev_shape = ch.shape;
            ch.shape = s.shape;
            ch.adaa_memory_prev = ch.adaa_memory;
            // The antiderivative at the memory does not depend on drive; only Soft keeps it.
            ch.adaa_memory_prev_f = ch.adaa_memory_f;
            ch.adaa_memory_f = std::numeric_limits<float>::quiet_NaN();
            ch.shape_fade = ch.step10;
        } else if (ch.shape_fade < 1.0f) {
            ch.shape_fade = min_ignore_nan(ch.shape_fade + ch.step10, 1.0f);
        }
    }

    // Low cut (Butterworth high-pass), then the fourth-order Linkwitz-Riley split; the
    // all-pass is what the two bands sum to.
    for (int c = 0; c < N; ++c) {
        DistortionChannel& ch = *chs[c];
        const SvfOut lc = butterworth_step(ch.low_cut, x[c], lc_fc, sr);
        const float hp = x[c] - k_sqrt2 * lc.bp - lc.lp;
        const SvfOut fa = butterworth_step(ch.xover_a, hp, xo_fc, sr);
        allpass[c] = hp - 2.0f * k_sqrt2 * fa.bp;
        const SvfOut fb = butterworth_step(ch.xover_b, fa.lp, xo_fc, sr);
        low[c] = fb.lp;
        const float high = allpass[c] - low[c];
        u[c] = high + (1.0f - keep) * low[c];
    }

    // Upsampling: phase B is the centre tap (u delayed 15), phase A the interpolated value
    // half a sample before it.
    for (int c = 0; c < N; ++c) {
        DistortionChannel& ch = *chs[c];
        ch.up_index = (ch.up_index + 1) & k_mask;
        ch.up_ring[ch.up_index] = u[c];
        ch.up_ring[ch.up_index + DistortionChannel::k_ring] = u[c];
        // u[n-k] = up_ring[up_index + 32 - k]; with symmetric taps the window starts at index + 1.
        phase_a[c] = 2.0f * halfband_dot(&ch.up_ring[ch.up_index + 1]);
        phase_b[c] = ch.up_ring[(ch.up_index - 15) & k_mask];
    }

    // Soft on both channels: the four antiderivatives of the sample in one SIMD step.
    alignas(16) float soft_at[4];
    bool soft_pair = false;
#ifdef KARVEL_DIST_SSE
    if constexpr (N == 2) {
        if (chs[0]->shape == 0 && chs[1]->shape == 0 && !chs[0]->first_sample && !chs[1]->first_sample) {
            soft_pair = true;
            const __m128 v = _mm_setr_ps(drive * phase_a[0] + bias, drive * phase_b[0] + bias,
                                         drive * phase_a[1] + bias, drive * phase_b[1] + bias);
            _mm_store_ps(soft_at, soft_antiderivative4(v));
        }
    }
#endif

    for (int c = 0; c < N; ++c) {
        DistortionChannel& ch = *chs[c];
        if (ch.first_sample) {
            ch.first_sample = false;
            const float va = effective_drive(ch.shape, drive) * phase_a[c] + bias;
            ch.adaa_memory = va;
            ch.adaa_memory_prev = va;
            ch.adaa_memory_f = std::numeric_limits<float>::quiet_NaN();
            ch.adaa_memory_prev_f = std::numeric_limits<float>::quiet_NaN();
        }
        if (!(bias == ch.offset_bias) || ch.shape != ch.offset_shape) {
            ch.offset_bias = bias;
            ch.offset_shape = ch.shape;
            ch.offset_value = bias_offset(ch.shape, bias);
        }
        y[c] = shape_phases(ch.shape, drive, bias, ch.offset_value, phase_a[c], phase_b[c], ch.adaa_memory,
                            ch.adaa_memory_f, soft_pair ? &soft_at[2 * c] : nullptr);
        if (ch.shape_fade < 1.0f) {
            const Phases old =
                shape_phases(ch.prev_shape, drive, bias, bias_offset(ch.prev_shape, bias), phase_a[c],
                             phase_b[c], ch.adaa_memory_prev, ch.adaa_memory_prev_f);
            y[c].a = old.a + (y[c].a - old.a) * ch.shape_fade;
            y[c].b = old.b + (y[c].b - old.b) * ch.shape_fade;
        }
    }

    // Decimation: branch taps on phase A, centre tap (0.5) on phase B.
    for (int c = 0; c < N; ++c) {
        DistortionChannel& ch = *chs[c];
        ch.down_index = (ch.down_index + 1) & k_mask;
        ch.down_ring_a[ch.down_index] = y[c].a;
        ch.down_ring_a[ch.down_index + DistortionChannel::k_ring] = y[c].a;
        ch.down_ring_b[ch.down_index] = y[c].b;
        d1[c] = 0.5f * ch.down_ring_b[(ch.down_index - 16) & k_mask] +
                halfband_dot(&ch.down_ring_a[ch.down_index + 1]);
    }

    for (int c = 0; c < N; ++c) {
        DistortionChannel& ch = *chs[c];
        // Tone: 1000 Hz one-pole low-pass at tone 0, flat at tone 1.
        ch.tone_lp = flush_to_zero((1.0f - ch.r1000) * d1[c] + ch.r1000 * ch.tone_lp);
        const float t = ch.tone_lp + tone * (d1[c] - ch.tone_lp);

        // Presence: cookbook high shelf at 3 kHz, bypassed at exactly 0 dB.
        float p;
        if (presence == 0.0f) {
            p = t;
            ch.pz1 = 0.0f;
            ch.pz2 = 0.0f;
        } else {
            if (!(presence == ch.presence_cached_db) || !(sr == ch.presence_cached_rate)) {
                ch.presence_cached_db = presence;
                ch.presence_cached_rate = sr;
                const BiquadCoeffsF k =
                    biquad_from_band({EqBandKind::high_shelf, 3000.0f, presence, 0.0f}, sr);
                ch.pb0 = k.b0;
                ch.pb1 = k.b1;
                ch.pb2 = k.b2;
                ch.pa1 = k.a1;
                ch.pa2 = k.a2;
            }
            sanitize_pair(ch.pz1, ch.pz2);
            p = ch.pb0 * t + ch.pz1;
            ch.pz1 = ch.pb1 * t - ch.pa1 * p + ch.pz2;
            ch.pz2 = ch.pb2 * t - ch.pa2 * p;
            flush_tiny_pair(ch.pz1, ch.pz2);
        }

        // DC blocker at 10 Hz.
        sanitize_pair(ch.dc_x1, ch.dc_y1);
        wet[c] = p - ch.dc_x1 + ch.r10 * ch.dc_y1;
        ch.dc_x1 = p;
        ch.dc_y1 = wet[c];
    }

    for (int c = 0; c < N; ++c) {
        DistortionChannel& ch = *chs[c];
        // Dry path, bypassed low band and level reference, delayed to line up with the wet.
        ch.dry_index = (ch.dry_index + 1) & k_mask;
        ch.low_ring[ch.dry_index] = low[c];
        ch.dry_ring[ch.dry_index] = allpass[c];
        ch.level_ring[ch.dry_index] = u[c];
        const std::uint32_t old = (ch.dry_index - k_distortion_latency) & k_mask;
        const float low_d = ch.low_ring[old];
        const float dry_d = ch.dry_ring[old];
        const float u_d = ch.level_ring[old];

        // Level matching: hold the shaped signal near the loudness of the shaper's input.
        const float w = wet[c];
        ch.slow_in = flush_to_zero(ch.slow_in + (u_d * u_d - ch.slow_in) * ch.c50);
        ch.slow_wet = flush_to_zero(ch.slow_wet + (w * w - ch.slow_wet) * ch.c50);
        ch.fast_in = flush_to_zero(ch.fast_in + (u_d * u_d - ch.fast_in) * ch.c5);
        ch.fast_wet = flush_to_zero(ch.fast_wet + (w * w - ch.fast_wet) * ch.c5);
        if (0.25f * ch.slow_in > ch.fast_in) {  // input fell by more than 6 dB
            ch.slow_in = ch.fast_in;
            ch.slow_wet = ch.fast_wet;
        }
        if (ch.slow_in > 1e-10f && ch.slow_wet > 1e-10f) {
            const float r = clamp_ignore_nan(std::sqrt(ch.slow_in / ch.slow_wet), 0.02f, 16.0f);
            const float target = fast::log(r);
            const float coeff = target >= ch.log_gain ? ch.c1 : ch.c2;
            ch.log_gain += clamp_ignore_nan((target - ch.log_gain) * coeff, -0.0575f, 0.0575f);
        }

        out[c] = dry_d + ((fast::exp(ch.log_gain) * w + keep * low_d) - dry_d) * mix;
    }
}

}  // namespace

float distortion_process_guarded(DistortionChannel& ch, float x, const DistortionSettings& s,
                                 float sr) {
    DistortionChannel* const chs[1] = {&ch};
    float out[1];
    process_lanes<1>(chs, &x, out, s, sr);
    return out[0];
}

void distortion_process_pair(DistortionChannel& left, DistortionChannel& right, float& xl, float& xr,
                             const DistortionSettings& s, float sr) {
    DistortionChannel* const chs[2] = {&left, &right};
    const float in[2] = {xl, xr};
    float out[2];
    process_lanes<2>(chs, in, out, guard_distortion_settings(s), sr);
    xl = out[0];
    xr = out[1];
}

void distortion_process_pair_guarded(DistortionChannel& left, DistortionChannel& right, float& xl, float& xr,
                                     const DistortionSettings& guarded, float sr) {
    DistortionChannel* const chs[2] = {&left, &right};
    const float in[2] = {xl, xr};
    float out[2];
    process_lanes<2>(chs, in, out, guarded, sr);
    xl = out[0];
    xr = out[1];
}

}  // namespace karvel::effects
