/*
 * Turns a rotor's angle into what two microphones pick up: the distance to each one sets a delay
 * into the rotor's ring, the delayed sample passes a one-pole lowpass, and the result is scaled by
 * inverse distance and by a direction gain. The arithmetic exists twice, one sample at a time on a
 * DelayLine and four samples at a time on a RotorRing, so a change to one form has to be repeated
 * in the other to keep them equal. The direction tables start as zeros and must be built for the
 * rate first, or both forms return silence. Filter states belong to the caller and carry over from
 * call to call.
 */
#include "karvel/src/effects/rotary/rotary_rotor.h"

#include <cfloat>
#include <cmath>
#include <numbers>

#include "karvel/src/effects/building_blocks/fast_math.h"
#include "karvel/src/effects/building_blocks/lagrange_lanes.h"
#include "karvel/src/util/numeric.h"

namespace karvel::effects {

namespace {

// Metres; the floor keeps 1 / distance finite when a microphone sits on the rotor's source point.
constexpr float k_min_distance = 0.001f;
constexpr double k_facing_cutoff = 16000.0;  // Hz, falling 2.4 octaves toward the back
constexpr double k_back_cutoff = 3031.4329;  // 16000 * 2^-2.4
constexpr double k_back_level_db = -8.0;
constexpr float k_wall_image_x = -0.52f;  // mirror of the rotor axis in a wall at x = -0.26 m

// Written as a greater-than test so that a NaN distance also becomes the minimum.
inline float at_least_min_distance(float d) noexcept { return d > k_min_distance ? d : k_min_distance; }

// A state that overflowed restarts at 0 instead of staying NaN for good.
inline float one_pole_step(float& state, float value, float c) noexcept {
    state += (value - state) * c;
    // The negated range test catches NaN, which fails both comparisons, along with infinities. The
    // lower bound also zeroes a decaying tail before it reaches denormal numbers.
    if (!(std::fabs(state) >= 1e-24f && std::fabs(state) <= FLT_MAX)) state = 0.0f;
    return state;
}

}  // namespace

void RotaryDirectionTables::build(double rate) {
    // Cutoffs are held below the Nyquist frequency: at 8000 Hz the limit is 3600 Hz, so the facing
    // entry drops from 16000 to 3600 while the back entry keeps its 3031 Hz.
    const double top = 0.45 * rate;
    for (int i = 0; i <= 64; ++i) {
        const double x = i / 64.0;
        // Level falls evenly in decibels with the index: entry 32 is -4 dB (0.631) and entry 64 is
        // -8 dB (0.398).
        gain[i] = static_cast<float>(std::pow(10.0, k_back_level_db * x / 20.0));
        const double fc = i == 64 ? k_back_cutoff : k_facing_cutoff * std::pow(2.0, -2.4 * x);
        // One-pole coefficient 1 - e^(-2 pi fc / rate). At 48000 Hz that is about 0.877 facing the
        // microphone and 0.327 facing away, a smaller value being duller.
        coefficient[i] = static_cast<float>(-std::expm1(-2.0 * std::numbers::pi * num::min_ignore_nan(fc, top) / rate));
    }
    // Needs its own loop, since row i copies entry i + 1, which the loop above must already have
    // filled. The scalar lookup reads the two arrays and the lane lookup reads these rows, so both
    // must hold the same values.
    for (int i = 0; i < 64; ++i) rows[i] = {gain[i], coefficient[i], gain[i + 1], coefficient[i + 1]};
}

// Using expm1 keeps the digits that 1 minus a number close to 1 would lose: one second at 48000 Hz
// gives about 0.0000624. Zero seconds gives 1, a jump to the target in one sample.
double rotor_ramp_coefficient(double seconds, double rate) { return -std::expm1(std::log(0.05) / (seconds * rate)); }

StereoSample rotary_rotor(const RotorVoice& rotor, float rate, const RotaryDirectionTables& tables, RotorStates& states,
                          const MicPair& mics, float distance) noexcept {
    const float theta = 2.0f * std::numbers::pi_v<float> * static_cast<float>(rotor.phase);
    const fast::SinCos sc = fast::sin_cos(theta);
    const float c = sc.cos;
    const float s = sc.sin;
    const Point source{rotor.radius * c, rotor.radius * s};
    // Reflection flips x about the wall and keeps y: a source at (0.15, 0) has its image at
    // (-0.67, 0), both 0.41 m from the wall.
    const Point image{k_wall_image_x - source.x, source.y};
    // At 48000 Hz one metre is about 140 samples of delay. The distance changes as the rotor
    // turns, and that moving delay is what bends the pitch.
    const float samples_per_metre = rate / static_cast<float>(k_speed_of_sound);

    auto read = [&](float d) { return rotor.cubic_reads ? rotor.ring->read(d) : read_linear(*rotor.ring, d); };

    float out[2];
    const Point mic_points[2] = {mics.left, mics.right};
    for (int m = 0; m < 2; ++m) {
        const Point mic = mic_points[m];
        const float dx = mic.x - source.x;
        const float dy = mic.y - source.y;
        const float dist = at_least_min_distance(std::sqrt(dx * dx + dy * dy));
        const float inv = 1.0f / dist;
        // Dot product of the facing direction (c, s) and the unit vector toward the microphone: 1
        // when facing it, -1 when facing away.
        const auto direct = tables.lookup((dx * c + dy * s) * inv);
        const float value = read(samples_per_metre * dist);
        // distance * inv is 1 when the source is exactly the reference distance away and 2 at half
        // of it. Even state slots hold the direct paths, odd ones the reflections.
        float sum = distance * inv * one_pole_step(states[2 * m], value, direct.coefficient) * direct.gain;

        // With no wall gain the reflection's state is left untouched.
        if (rotor.wall_gain > 0.0f) {
            const float ix = mic.x - image.x;
            const float iy = mic.y - image.y;
            const float dist2 = at_least_min_distance(std::sqrt(ix * ix + iy * iy));
            const float inv2 = 1.0f / dist2;
            // The image faces (-cos, sin).
            const auto reflected = tables.lookup((s * iy - c * ix) * inv2);
            const float value2 = read(samples_per_metre * dist2);
            sum += distance * inv2 * one_pole_step(states[2 * m + 1], value2, reflected.coefficient) * reflected.gain *
                   rotor.wall_gain;
        }
        out[m] = sum;
    }
    return {out[0], out[1]};
}

namespace {

using lanes::F4;

// Table lookup of four facing cosines: gain and one-pole coefficient, as
// RotaryDirectionTables::lookup.
KARVEL_LANES_INLINE void lookup_lanes(const RotaryDirectionTables& tables, F4 u, F4& gain, F4& coefficient) {
    // The greater-than test fails for NaN, so such a lane takes -1, the back of the table.
    const F4 uc = lanes::select(lanes::gt(u, lanes::splat(-1.0f)), lanes::min(u, lanes::splat(1.0f)), lanes::splat(-1.0f));
    const F4 p = (lanes::splat(1.0f) - uc) * lanes::splat(32.0f);
    // Capped at 63 because row 63 already contains entry 64: u = -1 gives p = 64, row 63 and f =
    // 1, which lands exactly on the last entry.
    const F4 whole = lanes::min(lanes::to_float(lanes::truncate(p)), lanes::splat(63.0f));
    const F4 f = p - whole;
    alignas(16) std::int32_t row[4];
    lanes::store(row, lanes::truncate(whole));
    // Until the transpose each of these vectors is one lane's whole row; afterwards they hold what
    // their names say, across the four lanes.
    F4 g0 = lanes::load(tables.rows[static_cast<std::size_t>(row[0])].data());
    F4 c0 = lanes::load(tables.rows[static_cast<std::size_t>(row[1])].data());
    F4 g1 = lanes::load(tables.rows[static_cast<std::size_t>(row[2])].data());
    F4 c1 = lanes::load(tables.rows[static_cast<std::size_t>(row[3])].data());
    lanes::transpose(g0, c0, g1, c1);
    gain = g0 + (g1 - g0) * f;
    coefficient = c0 + (c1 - c0) * f;
}

// DelayLine::read of four delays, lane j at the ring position of sample j (first + j).
KARVEL_LANES_INLINE F4 read_cubic_lanes(const RotorRing& ring, std::uint32_t first, F4 d) {
    // The four taps span s(whole - 1) to s(whole + 2), so the delay is kept from 1 to length - 3,
    // where the furthest tap is the oldest sample.
    const float top = static_cast<float>(ring.length() >= 4 ? ring.length() - 3 : 1);
    d = lanes::min(lanes::max(d, lanes::splat(1.0f)), lanes::splat(top));
    const lanes::I4 whole = lanes::truncate(d);
    const F4 t = d - lanes::to_float(whole);
    // Lowest address: s(whole + 2); then s(whole + 1), s(whole), s(whole - 1).
    const lanes::I4 at = (lanes::set_int(0, 1, 2, 3) + lanes::splat_int(static_cast<std::int32_t>(first) - 2) - whole) &
                         lanes::splat_int(static_cast<std::int32_t>(ring.mask()));
    // With first = 10, lane 1 and d = 3.25, the start is 10 + 1 - 2 - 3 = 6 and the load covers
    // s(5) to s(2). A start near the end runs into the ring's mirror, so the mask is needed on the
    // start alone.
    alignas(16) std::int32_t a[4];
    lanes::store(a, at);
    const float* p = ring.data();
    F4 y3 = lanes::load(p + a[0]);
    F4 y2 = lanes::load(p + a[1]);
    F4 y1 = lanes::load(p + a[2]);
    F4 y0 = lanes::load(p + a[3]);
    lanes::transpose(y3, y2, y1, y0);
    return lagrange_lanes(t, y0, y1, y2, y3);
}

// read_linear of four delays, lane j at the ring position of sample j.
KARVEL_LANES_INLINE F4 read_linear_lanes(const RotorRing& ring, std::uint32_t first, F4 delay) {
    const float top = static_cast<float>(ring.length() >= 2 ? ring.length() - 2 : 0);
    // Unlike the cubic read, a delay of 0 is allowed here, as no tap newer than s(whole) is used.
    const F4 d = lanes::select(lanes::gt(delay, lanes::zero()), lanes::min(delay, lanes::splat(top)), lanes::zero());
    const lanes::I4 whole = lanes::truncate(d);
    const F4 frac = d - lanes::to_float(whole);
    // s(whole + 1), then s(whole).
    const lanes::I4 at = (lanes::set_int(0, 1, 2, 3) + lanes::splat_int(static_cast<std::int32_t>(first) - 1) - whole) &
                         lanes::splat_int(static_cast<std::int32_t>(ring.mask()));
    alignas(16) std::int32_t a[4];
    lanes::store(a, at);
    const float* p = ring.data();
    F4 q0 = lanes::load_two(p + a[0]);
    F4 q1 = lanes::load_two(p + a[1]);
    F4 q2 = lanes::load_two(p + a[2]);
    F4 q3 = lanes::load_two(p + a[3]);
    lanes::transpose(q0, q1, q2, q3);  // q0: s(whole + 1) of each lane, q1: s(whole)
    return q1 + (q0 - q1) * frac;
}

// The one-pole state step of one path, restarting at 0 from anything but a normal finite
// value of at least 1e-24.
KARVEL_LANES_INLINE F4 one_pole_lanes(F4 state, F4 value, F4 c) {
    state = state + (value - state) * c;
    // Both comparisons are false for NaN, so the mask clears that path's state and leaves the
    // other three alone.
    const F4 a = lanes::abs(state);
    return state & (lanes::ge(a, lanes::splat(1e-24f)) & lanes::le(a, lanes::splat(FLT_MAX)));
}

// Geometry, lookups and ring reads run with samples in lanes, but each filter step depends on the
// previous sample, so the filters run with the four paths in lanes, between two transposes. kHorn
// selects cubic reads and the reflection at compile time; without it wall_gain is ignored.
template <bool kHorn>
KARVEL_LANES_INLINE RotorLanes rotor_lanes(const RotorLanesInput& in, float radius, float wall_gain, float rate,
                                           const RotaryDirectionTables& tables, RotorStates& states, const MicPair& mics,
                                           float distance) {
    const F4 c = in.cos;
    const F4 s = in.sin;
    const F4 sx = lanes::splat(radius) * c;
    const F4 sy = lanes::splat(radius) * s;
    const F4 samples_per_metre = lanes::splat(rate / static_cast<float>(k_speed_of_sound));
    const F4 dist_ref = lanes::splat(distance);
    const F4 min_distance = lanes::splat(k_min_distance);
    // Paths: left direct, left reflection, right direct, right reflection (lanes: samples).
    F4 value[4], coeff[4], scale[4], gain[4];
    const Point mic_points[2] = {mics.left, mics.right};
    for (int m = 0; m < 2; ++m) {
        const F4 mx = lanes::splat(mic_points[m].x);
        const F4 my = lanes::splat(mic_points[m].y);
        const F4 dx = mx - sx;
        const F4 dy = my - sy;
        const F4 dist = lanes::max(lanes::sqrt(dx * dx + dy * dy), min_distance);
        const F4 inv = lanes::splat(1.0f) / dist;
        lookup_lanes(tables, (dx * c + dy * s) * inv, gain[2 * m], coeff[2 * m]);
        value[2 * m] = kHorn ? read_cubic_lanes(*in.ring, in.first, samples_per_metre * dist)
                             : read_linear_lanes(*in.ring, in.first, samples_per_metre * dist);
        scale[2 * m] = dist_ref * inv;
        if constexpr (kHorn) {
            const F4 ix = mx - (lanes::splat(k_wall_image_x) - sx);
            const F4 iy = my - sy;
            const F4 dist2 = lanes::max(lanes::sqrt(ix * ix + iy * iy), min_distance);
            const F4 inv2 = lanes::splat(1.0f) / dist2;
            // The image faces (-cos, sin).
            lookup_lanes(tables, (s * iy - c * ix) * inv2, gain[2 * m + 1], coeff[2 * m + 1]);
            value[2 * m + 1] = read_cubic_lanes(*in.ring, in.first, samples_per_metre * dist2);
            scale[2 * m + 1] = dist_ref * inv2;
        } else {
            // A zero coefficient makes the filter step add nothing, so the drum's unused
            // reflection states stay put. The matching scale and gain entries remain unset and are
            // not read.
            value[2 * m + 1] = coeff[2 * m + 1] = lanes::zero();
        }
    }
    // The one-pole states run sample by sample with the paths in lanes.
    lanes::transpose(value[0], value[1], value[2], value[3]);
    lanes::transpose(coeff[0], coeff[1], coeff[2], coeff[3]);
    // After the transposes value[j] and coeff[j] belong to sample j, with paths in the same order
    // as RotorStates.
    F4 state = lanes::load(states.data());
    F4 held[4];
    for (int j = 0; j < 4; ++j) {
        // Past count the last state is repeated, so a group with count = 2 stores the states as
        // they stood after its second sample; output lanes 2 and 3 are then not real results.
        if (j < in.count) state = one_pole_lanes(state, value[j], coeff[j]);
        held[j] = state;
    }
    lanes::store(states.data(), state);
    // Back to one vector per path with samples in lanes, matching scale and gain.
    lanes::transpose(held[0], held[1], held[2], held[3]);
    RotorLanes out;
    out.left = scale[0] * held[0] * gain[0];
    out.right = scale[2] * held[2] * gain[2];
    if constexpr (kHorn) {
        const F4 wall = lanes::splat(wall_gain);
        out.left = out.left + scale[1] * held[1] * gain[1] * wall;
        out.right = out.right + scale[3] * held[3] * gain[3] * wall;
    }
    return out;
}

}  // namespace

RotorLanes rotary_horn_lanes(const RotorLanesInput& in, float radius, float wall_gain, float rate,
                             const RotaryDirectionTables& tables, RotorStates& states, const MicPair& mics,
                             float distance) noexcept {
    return rotor_lanes<true>(in, radius, wall_gain, rate, tables, states, mics, distance);
}

lanes::F4 rotary_read_linear_lanes(const RotorRing& ring, std::uint32_t first, lanes::F4 delay) noexcept {
    return read_linear_lanes(ring, first, delay);
}

RotorLanes rotary_drum_lanes(const RotorLanesInput& in, float radius, float rate, const RotaryDirectionTables& tables,
                             RotorStates& states, const MicPair& mics, float distance) noexcept {
    // The 0 fills the wall gain parameter, which the drum form does not use.
    return rotor_lanes<false>(in, radius, 0.0f, rate, tables, states, mics, distance);
}

}  // namespace karvel::effects
