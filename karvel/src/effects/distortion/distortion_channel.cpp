#include "karvel/src/effects/distortion/distortion_channel.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "karvel/src/effects/building_blocks/fast_math.h"
#include "karvel/src/effects/building_blocks/lanes.h"
#include "karvel/src/effects/building_blocks/rounded_sine.h"
#include "karvel/src/effects/building_blocks/sample_hygiene.h"
#include "karvel/src/effects/distortion/halfband.h"
#include "karvel/src/effects/eq/eq_design.h"
#include "karvel/src/util/numeric.h"

namespace karvel::effects {

namespace {

using lanes::F4;
using num::clamp_ignore_nan;
using num::max_ignore_nan;
using num::min_ignore_nan;

constexpr float k_pi = std::numbers::pi_v<float>;
constexpr float k_sqrt2 = std::numbers::sqrt2_v<float>;
constexpr std::uint32_t k_ring = DistortionChannel::k_ring;
constexpr std::uint32_t k_mask = k_ring - 1;
constexpr int k_max_run = DistortionChannel::k_max_run;
static_assert((k_ring & k_mask) == 0, "ring length is a power of two");
static_assert(k_max_run + k_distortion_latency + 4 <= static_cast<int>(k_ring), "a run's window fits the ring");

bool is_fold(std::uint8_t shape) { return shape >= 2; }

// Coefficients of a k = sqrt 2 state-variable section at fc (already limited), cached
// against the cutoff and rate they came from.
void butterworth_coeffs(ButterworthSvf& f, float fc, float sr) {
    if (!(fc == f.cached_cutoff) || !(sr == f.cached_sample_rate)) {
        f.cached_cutoff = fc;
        f.cached_sample_rate = sr;
        f.g = std::tan(k_pi * fc / sr);
        f.a1 = 1.0f / (1.0f + f.g * (f.g + k_sqrt2));
        f.a2 = f.g * f.a1;
        f.a3 = f.g * f.a2;
    }
}

// One section of both channels, channel c in lane c. Non-finite states restart at 0 before
// the update; states that decayed below 1e-24 are flushed after it.
struct SvfLanes {
    F4 s1, s2, a1, a2, a3;

    void load(ButterworthSvf& l, ButterworthSvf& r) {
        s1 = lanes::load_pair(&l.s1, &r.s1);
        s2 = lanes::load_pair(&l.s2, &r.s2);
        a1 = lanes::load_pair(&l.a1, &r.a1);
        a2 = lanes::load_pair(&l.a2, &r.a2);
        a3 = lanes::load_pair(&l.a3, &r.a3);
    }
    void save(ButterworthSvf& l, ButterworthSvf& r) const {
        lanes::store_pair(&l.s1, &r.s1, s1);
        lanes::store_pair(&l.s2, &r.s2, s2);
    }
    void step(F4 x, F4& lp, F4& bp) {
        lanes::sanitize_pair(s1, s2);
        const F4 e = x - s2;
        bp = a1 * s1 + a2 * e;
        lp = s2 + a2 * s1 + a3 * e;
        s1 = lanes::splat(2.0f) * bp - s1;
        s2 = lanes::splat(2.0f) * lp - s2;
        lanes::flush_tiny_pair(s1, s2);
    }
};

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

// The same in four lanes, operation for operation (equal bit for bit).
KARVEL_LANES_INLINE F4 soft_antiderivative(F4 x) {
    const F4 a = lanes::abs(x);
    const F4 f = a + fast::log1p_unit(fast::exp(lanes::splat(-2.0f) * a));
    return lanes::select(lanes::gt(a, lanes::splat(8.7f)), a, f);
}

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
Phases shape_phases(std::uint8_t shape, float drive, float bias, float offset, float a, float b, float& memory,
                    float& memory_f) {
    const float drv = effective_drive(shape, drive);
    const float va = drv * a + bias;
    const float vb = drv * b + bias;
    Phases y;
    if (shape == 0) {
        const float d_a = va - memory;
        const float d_b = vb - va;
        const bool step_a = std::fabs(d_a) > 0.001f;
        const bool step_b = std::fabs(d_b) > 0.001f;
        const float f_va = (step_a || step_b) ? soft_antiderivative(va) : 0.0f;
        if (step_a) {
            const float f_mem = std::isnan(memory_f) ? soft_antiderivative(memory) : memory_f;
            y.a = (f_va - f_mem) / d_a;
        } else {
            y.a = fast::tanh((va + memory) * 0.5f);
        }
        if (step_b) {
            memory_f = soft_antiderivative(vb);
            y.b = (memory_f - f_va) / d_b;
        } else {
            memory_f = std::numeric_limits<float>::quiet_NaN();
            y.b = fast::tanh((vb + va) * 0.5f);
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

// The first half of the half-band branch taps, each in all four lanes, read from memory:
// splatted from the scalar table, every tap costs a load and a shuffle per use.
struct HalfbandLanes {
    alignas(16) float tap[k_halfband_taps / 2][4];
};
constexpr HalfbandLanes make_halfband_lanes() {
    HalfbandLanes t{};
    for (int k = 0; k < k_halfband_taps / 2; ++k)
        for (float& v : t.tap[k]) v = k_halfband[static_cast<std::size_t>(k)];
    return t;
}
const HalfbandLanes k_halfband_lanes = make_halfband_lanes();

// The half-band branch taps over four consecutive windows: lane i is the sum over k of
// h[k] w[i + k] (h is symmetric, so the taps pair up), in one fixed order whatever the lane.
KARVEL_LANES_INLINE F4 halfband4(const float* w) {
    const auto h = [](int k) { return lanes::load(k_halfband_lanes.tap[k]); };
    F4 acc0 = (lanes::load(w + 0) + lanes::load(w + 31)) * h(0);
    F4 acc1 = (lanes::load(w + 1) + lanes::load(w + 30)) * h(1);
    F4 acc2 = (lanes::load(w + 2) + lanes::load(w + 29)) * h(2);
    F4 acc3 = (lanes::load(w + 3) + lanes::load(w + 28)) * h(3);
    for (int k = 4; k < k_halfband_taps / 2; k += 4) {
        acc0 = acc0 + (lanes::load(w + k) + lanes::load(w + 31 - k)) * h(k);
        acc1 = acc1 + (lanes::load(w + k + 1) + lanes::load(w + 30 - k)) * h(k + 1);
        acc2 = acc2 + (lanes::load(w + k + 2) + lanes::load(w + 29 - k)) * h(k + 2);
        acc3 = acc3 + (lanes::load(w + k + 3) + lanes::load(w + 28 - k)) * h(k + 3);
    }
    return (acc0 + acc1) + (acc2 + acc3);
}

}  // namespace

float adaa_shaper(std::uint8_t shape, float x1, float x0) {
    const float d = x1 - x0;
    switch (shape) {
        case 0:
            if (!(std::fabs(d) > 0.001f)) return fast::tanh((x1 + x0) * 0.5f);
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
            const float s = std::fabs(q) < 0.001f ? 1.0f - q * q / 6.0f : rounded_sine::sin(q) / q;
            return rounded_sine::sin(m * k_pi * 0.5f) * s;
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
    g.drive = std::isfinite(s.drive) ? clamp_ignore_nan(s.drive, k_dist_drive_min, k_dist_drive_max) : k_dist_drive_min;
    g.mix = std::isfinite(s.mix) ? clamp_ignore_nan(s.mix, 0.0f, 1.0f) : 0.0f;
    return g;
}

float distortion_process(DistortionChannel& ch, float x, const DistortionSettings& s, float sr) {
    return distortion_process_guarded(ch, x, guard_distortion_settings(s), sr);
}

namespace {

using Ring = std::array<float, 2 * k_ring>;

// Stores v at ring position pos and at its twin.
inline void ring_put(Ring& ring, std::uint32_t pos, float v) {
    ring[pos] = v;
    ring[pos + k_ring] = v;
}

// Stores n values from ring position pos on (n at most k_max_run).
void ring_write(Ring& ring, std::uint32_t pos, const float* v, int n) {
    float* main = ring.data() + pos;  // pos + n stays below 2 k_ring
    const auto count = static_cast<std::size_t>(n);
    std::memcpy(main, v, count * sizeof(float));
    const std::size_t below = count < k_ring - pos ? count : k_ring - pos;
    std::memcpy(main + k_ring, v, below * sizeof(float));
    if (below < count) std::memcpy(ring.data(), v + below, (count - below) * sizeof(float));
}

// Local arrays of a run, padded so that four-lane steps may run past its end.
constexpr int k_run_array = k_max_run + 4;

// adaa_shaper's Fold for four steps from x0 to x1, lane by lane with the same arithmetic.
F4 fold_lanes(F4 x1, F4 x0) {
    const F4 d = x1 - x0;
    const F4 m = (x1 + x0) * lanes::splat(0.5f);
    const F4 q = d * lanes::splat(k_pi) * lanes::splat(0.25f);
    const F4 near = lanes::splat(1.0f) - q * q / lanes::splat(6.0f);
    const F4 s = lanes::select(lanes::lt(lanes::abs(q), lanes::splat(0.001f)), near, rounded_sine::sin4(q) / q);
    return rounded_sine::sin4(m * lanes::splat(k_pi) * lanes::splat(0.5f)) * s;
}

// adaa_shaper's Hard for four steps from x0 to x1: every case worked out, the first that
// holds taken, lane by lane with the same arithmetic.
F4 hard_lanes(F4 x1, F4 x0) {
    const F4 one = lanes::splat(1.0f);
    const F4 minus_one = lanes::splat(-1.0f);
    const F4 half = lanes::splat(0.5f);
    const F4 d = x1 - x0;
    const F4 mid = (x1 + x0) * half;
    const F4 a1 = lanes::abs(x1);
    const F4 a0 = lanes::abs(x0);
    const F4 f1 = lanes::select(lanes::le(a1, one), half * x1 * x1, a1 - half);
    const F4 f0 = lanes::select(lanes::le(a0, one), half * x0 * x0, a0 - half);
    F4 y = (f1 - f0) / d;
    y = lanes::select(lanes::le(lanes::abs(d), lanes::splat(1e-6f)), lanes::min(lanes::max(mid, minus_one), one), y);
    y = lanes::select(lanes::le(x1, minus_one) & lanes::le(x0, minus_one), minus_one, y);
    y = lanes::select(lanes::ge(x1, one) & lanes::ge(x0, one), one, y);
    return lanes::select(lanes::le(a1, one) & lanes::le(a0, one), mid, y);
}

// shape_phases for Hard or Fold over samples t..m-1 of a run, four to a step (phase A steps
// from the value before it, the previous B; phase B from A), the last few one by one.
template <F4 (*Shaper)(F4, F4)>
void shape_lanes_run(DistortionChannel& ch, const float* phase_a, const float* phase_b, int t, int m,
                     const DistortionSettings& s, float* ya, float* yb) {
    const F4 drv = lanes::splat(effective_drive(ch.shape, s.drive));
    const F4 bs = lanes::splat(s.bias);
    const F4 offset = lanes::splat(ch.offset_value);
    F4 prev_v = lanes::splat(ch.adaa_memory);
    alignas(16) float last_v[k_max_run + 4];
    const int start = t;
    for (; t + 4 <= m; t += 4) {
        const F4 va = drv * lanes::load(phase_a + t) + bs;
        const F4 vb = drv * lanes::load(phase_b + t) + bs;
        const F4 v0 = lanes::shift_in(prev_v, vb);
        lanes::store(ya + t, Shaper(va, v0) - offset);
        lanes::store(yb + t, Shaper(vb, va) - offset);
        lanes::store(last_v + t, vb);
        prev_v = vb;
    }
    if (t > start) ch.adaa_memory = last_v[t - 1];
    // The last samples one at a time (the same arithmetic).
    for (; t < m; ++t) {
        const Phases y = shape_phases(ch.shape, s.drive, s.bias, ch.offset_value, phase_a[t], phase_b[t], ch.adaa_memory,
                                      ch.adaa_memory_f);
        ya[t] = y.a;
        yb[t] = y.b;
    }
}

// The shaped phases of one channel over a run: yA and yB for each sample. Samples of a shape
// fade take the per-sample form; without a fade every shape runs four samples to a step with
// the same arithmetic.
void shape_run(DistortionChannel& ch, const float* phase_a, const float* phase_b, int m, const DistortionSettings& s,
               bool shape_changed, float* ya, float* yb) {
    const float drive = s.drive;
    const float bias = s.bias;
    int t = 0;
    for (; t < m; ++t) {
        if (!(t == 0 && shape_changed) && ch.shape_fade < 1.0f)
            ch.shape_fade = min_ignore_nan(ch.shape_fade + ch.step10, 1.0f);
        if (!(ch.shape_fade < 1.0f)) break;
        if (ch.first_sample) {
            ch.first_sample = false;
            const float va = effective_drive(ch.shape, drive) * phase_a[t] + bias;
            ch.adaa_memory = va;
            ch.adaa_memory_prev = va;
            ch.adaa_memory_f = std::numeric_limits<float>::quiet_NaN();
            ch.adaa_memory_prev_f = std::numeric_limits<float>::quiet_NaN();
        }
        Phases y =
            shape_phases(ch.shape, drive, bias, ch.offset_value, phase_a[t], phase_b[t], ch.adaa_memory, ch.adaa_memory_f);
        if (ch.shape_fade < 1.0f) {
            const Phases old = shape_phases(ch.prev_shape, drive, bias, bias_offset(ch.prev_shape, bias), phase_a[t],
                                            phase_b[t], ch.adaa_memory_prev, ch.adaa_memory_prev_f);
            y.a = old.a + (y.a - old.a) * ch.shape_fade;
            y.b = old.b + (y.b - old.b) * ch.shape_fade;
        }
        ya[t] = y.a;
        yb[t] = y.b;
    }
    if (t == m) return;

    if (ch.first_sample) {
        ch.first_sample = false;
        const float va = effective_drive(ch.shape, drive) * phase_a[t] + bias;
        ch.adaa_memory = va;
        ch.adaa_memory_prev = va;
        ch.adaa_memory_f = std::numeric_limits<float>::quiet_NaN();
        ch.adaa_memory_prev_f = std::numeric_limits<float>::quiet_NaN();
    }
    if (ch.shape != 0) {
        if (is_fold(ch.shape))
            shape_lanes_run<fold_lanes>(ch, phase_a, phase_b, t, m, s, ya, yb);
        else
            shape_lanes_run<hard_lanes>(ch, phase_a, phase_b, t, m, s, ya, yb);
        return;
    }
    // The pre-shaper values run A, B, A, B, ...: each phase's step starts at the value before
    // it, and every antiderivative is evaluated once.
    const F4 drv = lanes::splat(drive);
    const F4 bs = lanes::splat(bias);
    const F4 offset = lanes::splat(ch.offset_value);
    const F4 half = lanes::splat(0.5f);
    const F4 tiny_step = lanes::splat(0.001f);
    F4 prev_v = lanes::splat(ch.adaa_memory);
    F4 prev_f = lanes::splat(std::isnan(ch.adaa_memory_f) ? soft_antiderivative(ch.adaa_memory) : ch.adaa_memory_f);
    alignas(16) float last_v[k_run_array];
    alignas(16) float last_f[k_run_array];
    for (; t < m; t += 4) {
        const F4 va = drv * lanes::load(phase_a + t) + bs;
        const F4 vb = drv * lanes::load(phase_b + t) + bs;
        const F4 fa = soft_antiderivative(va);
        const F4 fb = soft_antiderivative(vb);
        const F4 v0 = lanes::shift_in(prev_v, vb);  // the value before each A
        const F4 f0 = lanes::shift_in(prev_f, fb);
        const F4 da = va - v0;
        const F4 db = vb - va;
        const F4 step_a = lanes::gt(lanes::abs(da), tiny_step);
        const F4 step_b = lanes::gt(lanes::abs(db), tiny_step);
        F4 y_a = (fa - f0) / da;
        F4 y_b = (fb - fa) / db;
        // A step too short to divide by: the curve at its midpoint.
        if (lanes::bits(step_a) != 0xf) y_a = lanes::select(step_a, y_a, fast::tanh((va + v0) * half));
        if (lanes::bits(step_b) != 0xf) y_b = lanes::select(step_b, y_b, fast::tanh((vb + va) * half));
        lanes::store(ya + t, y_a - offset);
        lanes::store(yb + t, y_b - offset);
        lanes::store(last_v + t, vb);
        lanes::store(last_f + t, fb);
        prev_v = vb;
        prev_f = fb;
    }
    ch.adaa_memory = last_v[m - 1];
    ch.adaa_memory_f = last_f[m - 1];
}

// The run's settings into each channel: the rate, a shape change (a 10 ms fade from the shape
// then current), the filters' coefficients, the bias offset and the presence shelf. Returns
// per channel whether the shape changed.
template <int N>
KARVEL_LANES_INLINE void take_run_settings(DistortionChannel* const* chs, const DistortionSettings& s, float sr,
                                           bool* shape_changed) {
    const float lc_fc = limit_cutoff(s.low_cut, 20.0f, sr);
    const float xo_fc = limit_cutoff(s.crossover, 150.0f, sr);
    const float presence = s.presence;
    for (int c = 0; c < N; ++c) {
        DistortionChannel& ch = *chs[c];
        if (!(sr == ch.cached_rate)) update_rate(ch, sr);
        // Shape change: fade from the shape then current over 10 ms.
        shape_changed[c] = s.shape != ch.shape;
        if (shape_changed[c]) {
            ch.prev_shape = ch.shape;
            ch.shape = s.shape;
            ch.adaa_memory_prev = ch.adaa_memory;
            // The antiderivative at the memory does not depend on drive; only Soft keeps it.
            ch.adaa_memory_prev_f = ch.adaa_memory_f;
            ch.adaa_memory_f = std::numeric_limits<float>::quiet_NaN();
            ch.shape_fade = ch.step10;
        }
        butterworth_coeffs(ch.low_cut, lc_fc, sr);
        butterworth_coeffs(ch.xover_a, xo_fc, sr);
        butterworth_coeffs(ch.xover_b, xo_fc, sr);
        if (!(s.bias == ch.offset_bias) || ch.shape != ch.offset_shape) {
            ch.offset_bias = s.bias;
            ch.offset_shape = ch.shape;
            ch.offset_value = bias_offset(ch.shape, s.bias);
        }
        if (presence != 0.0f && (!(presence == ch.presence_cached_db) || !(sr == ch.presence_cached_rate))) {
            ch.presence_cached_db = presence;
            ch.presence_cached_rate = sr;
            const BiquadCoeffsF k = biquad_from_band({EqBandKind::high_shelf, 3000.0f, presence, 0.0f}, sr);
            ch.pb0 = k.b0;
            ch.pb1 = k.b1;
            ch.pb2 = k.b2;
            ch.pa1 = k.a1;
            ch.pa2 = k.a2;
        }
    }
}

// Input, low cut (Butterworth high-pass), then the fourth-order Linkwitz-Riley split; the
// all-pass is what the two bands sum to. Written to the rings: u, the low band, the dry.
// The low cut of sample t (lanes 0 and 1, one per channel) steps together with the first
// crossover section on sample t - 1 (lanes 2 and 3), then the second section finishes
// sample t - 1; every lane as its filter alone. Lanes outside the run keep their states.
template <int N>
KARVEL_LANES_INLINE void split_input_bands(DistortionChannel* const* chs, const float* const* in, int m,
                                           const DistortionSettings& s) {
    DistortionChannel& cl = *chs[0];
    DistortionChannel& cr = *chs[N - 1];
    const auto both = [&](float ButterworthSvf::*field) {
        return lanes::join_low(lanes::load_pair(&(cl.low_cut.*field), &(cr.low_cut.*field)),
                               lanes::load_pair(&(cl.xover_a.*field), &(cr.xover_a.*field)));
    };
    SvfLanes pair{both(&ButterworthSvf::s1), both(&ButterworthSvf::s2), both(&ButterworthSvf::a1), both(&ButterworthSvf::a2),
                  both(&ButterworthSvf::a3)};
    SvfLanes xb;
    xb.load(cl.xover_b, cr.xover_b);
    const F4 one_minus_keep = lanes::splat(1.0f - s.keep);
    const F4 sqrt2 = lanes::splat(k_sqrt2);
    const F4 two_sqrt2 = lanes::splat(2.0f * k_sqrt2);
    const float* x0 = in[0];
    const float* x1 = in[N - 1];
    F4 hp = lanes::zero();  // the low cut's output of the sample before, lanes 0 and 1
    for (int t = 0; t <= m; ++t) {
        F4 x = lanes::zero();
        if (t < m) {
            x = lanes::load_pair(x0 + t, x1 + t);
            // A finite input is held to +-100; anything else is 0.
            x = lanes::min(lanes::max(x, lanes::splat(-100.0f)), lanes::splat(100.0f)) &
                lanes::ordered(x * lanes::zero(), x * lanes::zero());
        }
        const F4 input = lanes::join_low(x, hp);
        const F4 held1 = pair.s1;
        const F4 held2 = pair.s2;
        F4 lp, bp;
        pair.step(input, lp, bp);
        if (t == 0 || t == m) {
            const std::int32_t now = t < m ? -1 : 0;
            const std::int32_t before = t > 0 ? -1 : 0;
            const F4 active = lanes::as_float(lanes::set_int(now, now, before, before));
            pair.s1 = lanes::select(active, pair.s1, held1);
            pair.s2 = lanes::select(active, pair.s2, held2);
        }
        hp = x - sqrt2 * bp - lp;
        if (t == 0) continue;
        // Sample t - 1: the first section's outputs moved down to lanes 0 and 1.
        const F4 lp_a = lanes::high_twice(lp);
        const F4 allpass = lanes::high_twice(input) - two_sqrt2 * lanes::high_twice(bp);
        F4 low, bp_b;
        xb.step(lp_a, low, bp_b);
        const F4 u = (allpass - low) + one_minus_keep * low;
        const std::uint32_t p0 = (cl.index + static_cast<std::uint32_t>(t - 1)) & k_mask;
        ring_put(cl.u_ring, p0, lanes::lane0(u));
        ring_put(cl.low_ring, p0, lanes::lane0(low));
        ring_put(cl.dry_ring, p0, lanes::lane0(allpass));
        if constexpr (N == 2) {
            const std::uint32_t p1 = (cr.index + static_cast<std::uint32_t>(t - 1)) & k_mask;
            ring_put(cr.u_ring, p1, lanes::lane1(u));
            ring_put(cr.low_ring, p1, lanes::lane1(low));
            ring_put(cr.dry_ring, p1, lanes::lane1(allpass));
        }
    }
    lanes::store_pair(&cl.low_cut.s1, &cr.low_cut.s1, pair.s1);
    lanes::store_pair(&cl.low_cut.s2, &cr.low_cut.s2, pair.s2);
    lanes::store_pair(&cl.xover_a.s1, &cr.xover_a.s1, lanes::high_twice(pair.s1));
    lanes::store_pair(&cl.xover_a.s2, &cr.xover_a.s2, lanes::high_twice(pair.s2));
    xb.save(cl.xover_b, cr.xover_b);
}

// Per channel: upsampling (phase B is the centre tap, u delayed 15; phase A the value half a
// sample before it), shaping, then decimation (branch taps on phase A, the centre tap 0.5 on
// phase B) into d1. A window starts 31 samples before the run's first sample; window[c] is
// channel c's, the level reference.
template <int N>
KARVEL_LANES_INLINE void shape_oversampled(DistortionChannel* const* chs, int m, const DistortionSettings& s,
                                           const bool* shape_changed, float (*d1)[k_run_array], const float** window) {
    for (int c = 0; c < N; ++c) {
        DistortionChannel& ch = *chs[c];
        const std::uint32_t base = (ch.index - k_distortion_latency) & k_mask;
        const float* w = ch.u_ring.data() + base;
        window[c] = w;
        alignas(16) float phase_a[k_run_array];
        for (int t = 0; t < m; t += 4) lanes::store(phase_a + t, lanes::splat(2.0f) * halfband4(w + t));
        alignas(16) float ya[k_run_array];
        alignas(16) float yb[k_run_array];
        shape_run(ch, phase_a, w + 16, m, s, shape_changed[c], ya, yb);
        ring_write(ch.down_ring_a, ch.index, ya, m);
        ring_write(ch.down_ring_b, ch.index, yb, m);
        const float* wa = ch.down_ring_a.data() + base;
        const float* wb = ch.down_ring_b.data() + base;
        for (int t = 0; t < m; t += 4)
            lanes::store(d1[c] + t, lanes::splat(0.5f) * lanes::load(wb + t + 15) + halfband4(wa + t));
    }
}

// Tone (1000 Hz one-pole low-pass at tone 0, flat at tone 1), presence (cookbook high shelf at
// 3 kHz, bypassed at exactly 0 dB) and a DC blocker at 10 Hz, from d1 into wet.
template <int N>
KARVEL_LANES_INLINE void tone_presence_dc(DistortionChannel* const* chs, int m, const DistortionSettings& s,
                                          const float (*d1)[k_run_array], float (*wet)[k_run_array]) {
    DistortionChannel& cl = *chs[0];
    DistortionChannel& cr = *chs[N - 1];
    const float presence = s.presence;
    const F4 r1000 = lanes::load_pair(&cl.r1000, &cr.r1000);
    const F4 one_minus_r1000 = lanes::splat(1.0f) - r1000;
    const F4 tone = lanes::splat(s.tone);
    const F4 r10 = lanes::load_pair(&cl.r10, &cr.r10);
    F4 tone_lp = lanes::load_pair(&cl.tone_lp, &cr.tone_lp);
    F4 x1 = lanes::load_pair(&cl.dc_x1, &cr.dc_x1);
    F4 y1 = lanes::load_pair(&cl.dc_y1, &cr.dc_y1);
    const bool shelf = presence != 0.0f;
    const F4 b0 = lanes::load_pair(&cl.pb0, &cr.pb0);
    const F4 b1 = lanes::load_pair(&cl.pb1, &cr.pb1);
    const F4 b2 = lanes::load_pair(&cl.pb2, &cr.pb2);
    const F4 a1 = lanes::load_pair(&cl.pa1, &cr.pa1);
    const F4 a2 = lanes::load_pair(&cl.pa2, &cr.pa2);
    F4 z1 = lanes::load_pair(&cl.pz1, &cr.pz1);
    F4 z2 = lanes::load_pair(&cl.pz2, &cr.pz2);
    for (int t = 0; t < m; ++t) {
        const F4 d = lanes::load_pair(d1[0] + t, d1[N - 1] + t);
        tone_lp = lanes::flush_to_zero(one_minus_r1000 * d + r1000 * tone_lp);
        const F4 tt = tone_lp + tone * (d - tone_lp);
        F4 p = tt;
        if (shelf) {
            lanes::sanitize_pair(z1, z2);
            p = b0 * tt + z1;
            z1 = b1 * tt - a1 * p + z2;
            z2 = b2 * tt - a2 * p;
            lanes::flush_tiny_pair(z1, z2);
        }
        lanes::sanitize_pair(x1, y1);
        const F4 w = p - x1 + r10 * y1;
        x1 = p;
        y1 = w;
        lanes::store_pair(wet[0] + t, wet[N - 1] + t, w);
    }
    if (!shelf) z1 = z2 = lanes::zero();
    lanes::store_pair(&cl.tone_lp, &cr.tone_lp, tone_lp);
    lanes::store_pair(&cl.dc_x1, &cr.dc_x1, x1);
    lanes::store_pair(&cl.dc_y1, &cr.dc_y1, y1);
    lanes::store_pair(&cl.pz1, &cr.pz1, z1);
    lanes::store_pair(&cl.pz2, &cr.pz2, z2);
}

// Level matching: hold the shaped signal near the loudness of the shaper's input, against the
// dry path, the bypassed low band and the level reference 31 samples late, then the mix into
// out. The followers sit as (slow in, slow wet) and (fast in, fast wet), channels side by side.
template <int N>
KARVEL_LANES_INLINE void match_level_and_mix(DistortionChannel* const* chs, float* const* out, int m,
                                             const DistortionSettings& s, const float (*wet)[k_run_array],
                                             const float* const* window) {
    DistortionChannel& cl = *chs[0];
    DistortionChannel& cr = *chs[N - 1];
    F4 slow = lanes::join_low(lanes::load_pair(&cl.slow_in, &cr.slow_in), lanes::load_pair(&cl.slow_wet, &cr.slow_wet));
    F4 fast = lanes::join_low(lanes::load_pair(&cl.fast_in, &cr.fast_in), lanes::load_pair(&cl.fast_wet, &cr.fast_wet));
    F4 gain = lanes::load_pair(&cl.log_gain, &cr.log_gain);
    const F4 c50 = lanes::low_twice(lanes::load_pair(&cl.c50, &cr.c50));
    const F4 c5 = lanes::low_twice(lanes::load_pair(&cl.c5, &cr.c5));
    const F4 c1 = lanes::load_pair(&cl.c1, &cr.c1);
    const F4 c2 = lanes::load_pair(&cl.c2, &cr.c2);
    const F4 keep = lanes::splat(s.keep);
    const F4 mix = lanes::splat(s.mix);
    const std::uint32_t base0 = (cl.index - k_distortion_latency) & k_mask;
    const std::uint32_t base1 = (cr.index - k_distortion_latency) & k_mask;
    const float* low0 = cl.low_ring.data() + base0;
    const float* low1 = cr.low_ring.data() + base1;
    const float* dry0 = cl.dry_ring.data() + base0;
    const float* dry1 = cr.dry_ring.data() + base1;
    for (int t = 0; t < m; ++t) {
        const F4 ud = lanes::load_pair(window[0] + t, window[N - 1] + t);
        const F4 w = lanes::load_pair(wet[0] + t, wet[N - 1] + t);
        const F4 sq = lanes::join_low(ud * ud, w * w);
        slow = lanes::flush_to_zero(slow + (sq - slow) * c50);
        fast = lanes::flush_to_zero(fast + (sq - fast) * c5);
        // The input fell by more than 6 dB against its slow average: start from the fast pair.
        slow = lanes::select(lanes::low_twice(lanes::gt(lanes::splat(0.25f) * slow, fast)), fast, slow);
        const F4 audible = lanes::gt(slow, lanes::splat(1e-10f));
        const F4 follow = audible & lanes::high_twice(audible);
        const F4 r =
            lanes::min(lanes::max(lanes::sqrt(slow / lanes::high_twice(slow)), lanes::splat(0.02f)), lanes::splat(16.0f));
        const F4 target = fast::log(r);
        const F4 coeff = lanes::select(lanes::ge(target, gain), c1, c2);
        const F4 step = lanes::min(lanes::max((target - gain) * coeff, lanes::splat(-0.0575f)), lanes::splat(0.0575f));
        gain = lanes::select(follow, gain + step, gain);
        const F4 low_d = lanes::load_pair(low0 + t, low1 + t);
        const F4 dry_d = lanes::load_pair(dry0 + t, dry1 + t);
        lanes::store_pair(out[0] + t, out[N - 1] + t, dry_d + ((fast::exp(gain) * w + keep * low_d) - dry_d) * mix);
    }
    lanes::store_pair(&cl.slow_in, &cr.slow_in, slow);
    lanes::store_pair(&cl.slow_wet, &cr.slow_wet, lanes::high_twice(slow));
    lanes::store_pair(&cl.fast_in, &cr.fast_in, fast);
    lanes::store_pair(&cl.fast_wet, &cr.fast_wet, lanes::high_twice(fast));
    lanes::store_pair(&cl.log_gain, &cr.log_gain, gain);
}

// A run of m samples (at most k_max_run) of N channels (1 or 2) with one guarded settings
// record. Channel c works in lane c; a single channel fills both lanes and keeps lane 0.
// Every recursive stage steps sample by sample with the channels side by side; the
// oversampling filters and the shaper run four samples to a step.
template <int N>
void process_run(DistortionChannel* const* chs, const float* const* in, float* const* out, int m,
                 const DistortionSettings& s, float sr) {
    bool shape_changed[N];
    take_run_settings<N>(chs, s, sr, shape_changed);
    split_input_bands<N>(chs, in, m, s);
    alignas(16) float d1[N][k_run_array];
    const float* window[N];
    shape_oversampled<N>(chs, m, s, shape_changed, d1, window);
    alignas(16) float wet[N][k_run_array];
    tone_presence_dc<N>(chs, m, s, d1, wet);
    match_level_and_mix<N>(chs, out, m, s, wet, window);
    for (int c = 0; c < N; ++c) chs[c]->index = (chs[c]->index + static_cast<std::uint32_t>(m)) & k_mask;
}

}  // namespace

float distortion_process_guarded(DistortionChannel& ch, float x, const DistortionSettings& s, float sr) {
    DistortionChannel* const chs[1] = {&ch};
    const float* in[1] = {&x};
    float y = 0.0f;
    float* out[1] = {&y};
    process_run<1>(chs, in, out, 1, s, sr);
    return y;
}

void distortion_process_pair(DistortionChannel& left, DistortionChannel& right, float* xl, float* xr, std::size_t n,
                             const DistortionSettings& guarded, float sr) {
    DistortionChannel* const chs[2] = {&left, &right};
    while (n > 0) {
        const int m = n < static_cast<std::size_t>(k_max_run) ? static_cast<int>(n) : k_max_run;
        const float* in[2] = {xl, xr};
        float* out[2] = {xl, xr};
        process_run<2>(chs, in, out, m, guarded, sr);
        xl += m;
        xr += m;
        n -= static_cast<std::size_t>(m);
    }
}

}  // namespace karvel::effects
