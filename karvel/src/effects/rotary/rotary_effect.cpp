/*
 * Simulates a rotating speaker: the input is summed to mono, split into horn, drum and bass bands,
 * and each band is written to its own ring, from which two virtual microphones read it back. A
 * block is cut into runs of at most 64 samples that share their settings, and each run goes
 * through rotor motion, band split, ring writes and pick-up in that order. The three rings have
 * one length and are written in step, so a single position serves them all. prepare must come
 * before any processing, since it sizes the rings and sets the ramps and the rate.
 */
#include "karvel/src/effects/rotary/rotary_effect.h"

#include <cmath>
#include <numbers>

#include "karvel/src/effects/building_blocks/fast_math.h"
#include "karvel/src/effects/building_blocks/lanes.h"
#include "karvel/src/effects/building_blocks/sample_hygiene.h"
#include "karvel/src/effects/building_blocks/svf_lanes.h"
#include "karvel/src/effects/eq/eq_band.h"
#include "karvel/src/effects/eq/eq_design.h"
#include "karvel/src/util/numeric.h"

namespace karvel::effects {

namespace {

// How fast one rotor turns at each speed setting and how long it takes to get there. The speeds
// are turns per second, because the phase they drive counts whole turns.
struct RotorTuning {
    std::array<double, k_rotary_speed_count> speed;  // Hz for Stop, Slow, Fast; negative turns back
    double acceleration;                             // seconds
    double deceleration;
    double brake;
};

// The horn runs at 44 and 402 turns a minute, the drum at 42 and 372 the other way. The drum has
// much longer ramps, so the two drift apart while the speed changes. Each brake time is a quarter
// of the deceleration time.
constexpr RotorTuning k_horn_tuning = {{0.0, 0.7333333333333333, 6.7}, 1.8, 2.4, 0.6};
constexpr RotorTuning k_drum_tuning = {{0.0, -0.7, -6.2}, 7.0, 5.5, 1.375};

constexpr double k_ring_seconds = 0.017492712;  // 6 m of sound at 343 m/s
constexpr float k_low_split = 800.0f;           // Hz, bass+drum | horn
constexpr float k_bass_split = 200.0f;          // Hz, bass | drum
constexpr float k_horn_lowpass = 5500.0f;
constexpr float k_horn_lowpass_res = 0.29289323f;  // damping sqrt(2): Butterworth

// Fills in only the three ramp coefficients; speed and phase stay as they are.
void set_ramps(RotorMotion& rotor, const RotorTuning& t, double rate) {
    rotor.acceleration = rotor_ramp_coefficient(t.acceleration, rate);
    rotor.deceleration = rotor_ramp_coefficient(t.deceleration, rate);
    rotor.brake = rotor_ramp_coefficient(t.brake, rate);
}

}  // namespace

// The floor of 8000 Hz holds for everything derived from the rate: ring lengths, filter cutoffs
// and rotor steps.
float rotary_internal_rate(float sample_rate) { return num::max_ignore_nan(sample_rate, 8000.0f); }

// The length is a power of two so that positions can wrap with a mask, and it leaves room for more
// than 7 samples beyond the longest delay. At 48000 Hz m is 840, and the first power of two above
// 847 is 1024.
std::size_t rotary_ring_length(double rate) {
    const auto m = num::saturating_cast<std::uint64_t>(std::ceil(k_ring_seconds * rate));
    std::size_t length = 2;
    while (length <= m + 7) length *= 2;
    return length;
}

void RotaryEffect::prepare(float sample_rate, std::size_t) {
    rate = rotary_internal_rate(sample_rate);
    const std::size_t length = rotary_ring_length(rate);
    horn_ring.prepare(length);
    drum_ring.prepare(length);
    bass_ring.prepare(length);
    tables.build(rate);
    // The rotors are replaced before set_ramps runs; the other way round, the new coefficients
    // would be lost.
    horn = RotorMotion{};
    drum = RotorMotion{};
    set_ramps(horn, k_horn_tuning, rate);
    set_ramps(drum, k_drum_tuning, rate);

    const BiquadCoeffs peak = design_band(EqBand{EqBandKind::peak, 2000.0f, 5.0f, 1.0f}, rate);
    horn_peak = PeakFilter{static_cast<float>(peak.b0), static_cast<float>(peak.b1), static_cast<float>(peak.b2),
                           static_cast<float>(peak.a1), static_cast<float>(peak.a2)};
    horn_lowpass = Svf{};
    stage1 = CrossoverStage{};
    stage2 = CrossoverStage{};
    stage3 = CrossoverStage{};
    horn_states = {};
    drum_states = {};
    // These values lie outside the clamped ranges of distance, spread and balance, so the first
    // follow_geometry call finds a difference and computes the microphones and gains.
    cached_distance_ = -1.0f;
    cached_spread_ = -1.0f;
    cached_balance_ = 2.0f;
}

// Silences the audio path only. The rotors keep their speed and angle, and the filter
// coefficients, ramps and cached geometry remain valid because none of them depends on past audio.
void RotaryEffect::reset() noexcept {
    stage1.clear();
    stage2.clear();
    stage3.clear();
    horn_peak.s1 = 0.0f;
    horn_peak.s2 = 0.0f;
    horn_lowpass.reset_states();
    horn_ring.clear();
    drum_ring.clear();
    bass_ring.clear();
    horn_states = {};
    drum_states = {};
}

namespace {

constexpr std::size_t k_max_run = 64;

// The settings the rotary reads, for finding runs of samples that share them.
bool same_rotary_settings(const FxSettings& a, const FxSettings& b) noexcept {
    return a.rotary_dist == b.rotary_dist && a.rotary_spread == b.rotary_spread && a.rotary_bal == b.rotary_bal &&
           a.rotary_mix == b.rotary_mix && a.rotary_speed == b.rotary_speed && a.rotary_brake == b.rotary_brake;
}

}  // namespace

// A block of one sample, worked in place on the by-value copy; stride 0 because there is a single
// settings object.
StereoSample RotaryEffect::process(StereoSample in, const FxSettings& settings) noexcept {
    process_block(&in.left, &in.right, 1, &settings, 0);
    return in;
}

// stride is the step between the settings of neighbouring samples, and 0 means one object for the
// whole block. The run limit protects the fixed buffers of process_run: 150 samples with stride 0
// become runs of 64, 64 and 22.
void RotaryEffect::process_block(float* left, float* right, std::size_t n, const FxSettings* settings,
                                 std::size_t stride) noexcept {
    std::size_t i = 0;
    while (i < n) {
        const FxSettings& s = settings[i * stride];
        std::size_t run = 1;
        const std::size_t limit = n - i < k_max_run ? n - i : k_max_run;
        if (stride == 0)
            run = limit;
        else
            while (run < limit && same_rotary_settings(settings[(i + run) * stride], s)) ++run;
        process_run(left + i, right + i, run, s);
        i += run;
    }
}

// n must be between 1 and k_max_run. left and right are input and output at once: split_bands
// reads them first, and pick_up later reads them again as the dry signal before overwriting them.
void RotaryEffect::process_run(float* left, float* right, std::size_t n, const FxSettings& settings) noexcept {
    const bool braking = settings.rotary_brake != 0;
    const std::size_t speed = rotary_speed_index(settings.rotary_speed);
    // Also refreshes the microphone positions and band gains that pick_up uses, so it has to run
    // before it.
    const float distance = follow_geometry(settings);
    const float mix = num::clamp_ignore_nan(settings.rotary_mix, 0.0f, 1.0f);

    // Rotor angles of every sample (padded for the four-sample steps).
    alignas(16) float horn_angle[k_max_run + 4];
    alignas(16) float drum_angle[k_max_run + 4];
    advance_rotors(n, speed, braking, horn_angle, drum_angle);
    // pick_up loads angles four at a time and can read up to three past the run, so the padding
    // needs defined values.
    for (std::size_t t = n; t < n + 4; ++t) horn_angle[t] = drum_angle[t] = 0.0f;

    alignas(16) float horn_band[k_max_run];
    alignas(16) float drum_band[k_max_run];
    alignas(16) float bass_band[k_max_run];
    split_bands(left, right, n, horn_band, drum_band, bass_band);

    // Taken before the writes, so that it marks where the run's first sample goes. pick_up counts
    // on from here for all three rings.
    const std::uint32_t first = horn_ring.position();
    const std::uint32_t mask = horn_ring.mask();
    horn_ring.write(horn_band, n);
    drum_ring.write(drum_band, n);
    bass_ring.write(bass_band, n);

    pick_up(left, right, n, first, mask, horn_angle, drum_angle, distance, mix);
}

// Moves both rotors on by n samples and gives their angles in radians. Speed closes a fixed
// fraction of its distance to the target at each sample, and phase adds speed / rate. Both carry
// over between runs in horn and drum, so cutting a block differently does not disturb the motion.
void RotaryEffect::advance_rotors(std::size_t n, std::size_t speed, bool braking, float* horn_angle,
                                  float* drum_angle) noexcept {
    constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;
#if defined(KARVEL_LANES_SSE2)
    // RotorMotion::advance for both rotors side by side (lane 0 the horn, lane 1 the drum),
    // operation for operation in double precision.
    const __m128d target = braking ? _mm_setzero_pd() : _mm_setr_pd(k_horn_tuning.speed[speed], k_drum_tuning.speed[speed]);
    const __m128d brake = _mm_setr_pd(horn.brake, drum.brake);
    const __m128d acceleration = _mm_setr_pd(horn.acceleration, drum.acceleration);
    const __m128d deceleration = _mm_setr_pd(horn.deceleration, drum.deceleration);
    // Clears the sign bit, giving absolute values. The drum's speeds are negative, so speeding up
    // or slowing down has to be judged by size: going from -0.7 to -6.2 is an acceleration.
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    const __m128d target_size = _mm_and_pd(target, magnitude);
    const __m128d stopping = _mm_cmpeq_pd(target, _mm_setzero_pd());
    const __m128d rate_v = _mm_set1_pd(static_cast<double>(rate));
    const __m128d one = _mm_set1_pd(1.0);
    __m128d spd = _mm_setr_pd(horn.speed, drum.speed);
    __m128d phase = _mm_setr_pd(horn.phase, drum.phase);
    const auto select = [](__m128d mask, __m128d a, __m128d b) {
        return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
    };
    for (std::size_t t = 0; t < n; ++t) {
        const __m128d c =
            braking ? brake : select(_mm_cmpgt_pd(target_size, _mm_and_pd(spd, magnitude)), acceleration, deceleration);
        spd = _mm_add_pd(spd, _mm_mul_pd(_mm_sub_pd(target, spd), c));
        // The exponential approach would creep towards zero for a long time, so a rotor that is
        // meant to stop is set to exactly 0 once it is below 0.01 turns per second.
        const __m128d still = _mm_and_pd(stopping, _mm_cmplt_pd(_mm_and_pd(spd, magnitude), _mm_set1_pd(0.01)));
        spd = _mm_andnot_pd(still, spd);
        phase = _mm_add_pd(phase, _mm_div_pd(spd, rate_v));
        // One correction by a whole turn is enough, since a step is at most 6.7 / 8000 of a turn.
        // The lower test is needed for the drum, which turns backwards.
        const __m128d over = _mm_cmpge_pd(phase, one);
        const __m128d under = _mm_cmplt_pd(phase, _mm_setzero_pd());
        phase = select(over, _mm_sub_pd(phase, one), select(under, _mm_add_pd(phase, one), phase));
        const __m128 angle = _mm_mul_ps(_mm_set1_ps(two_pi), _mm_cvtpd_ps(phase));
        horn_angle[t] = _mm_cvtss_f32(angle);
        drum_angle[t] = _mm_cvtss_f32(_mm_shuffle_ps(angle, angle, _MM_SHUFFLE(1, 1, 1, 1)));
    }
    _mm_storel_pd(&horn.speed, spd);
    _mm_storeh_pd(&drum.speed, spd);
    _mm_storel_pd(&horn.phase, phase);
    _mm_storeh_pd(&drum.phase, phase);
#else
    for (std::size_t t = 0; t < n; ++t) {
        horn.advance(k_horn_tuning.speed[speed], braking, rate);
        drum.advance(k_drum_tuning.speed[speed], braking, rate);
        horn_angle[t] = two_pi * static_cast<float>(horn.phase);
        drum_angle[t] = two_pi * static_cast<float>(drum.phase);
    }
#endif
}

// Clamps the settings and recomputes the trigonometry and powers only when a clamped value differs
// from the cached one. Returns the clamped distance, which pick_up needs for its delays.
float RotaryEffect::follow_geometry(const FxSettings& settings) noexcept {
    const float distance = num::clamp_ignore_nan(settings.rotary_dist, 0.4f, 2.0f);
    const float spread = num::clamp_ignore_nan(settings.rotary_spread, 0.0f, 180.0f);
    if (distance != cached_distance_ || spread != cached_spread_) {
        cached_distance_ = distance;
        cached_spread_ = spread;
        // Half the spread in radians: the microphones sit symmetrically about the x axis, so
        // distance 1 and spread 90 put them at about (0.707, 0.707) and (0.707, -0.707).
        const float half = spread * (std::numbers::pi_v<float> / 180.0f) * 0.5f;
        const float mx = distance * std::cos(half);
        const float my = distance * std::sin(half);
        mics_ = {{mx, my}, {mx, -my}};
    }
    const float balance = num::clamp_ignore_nan(settings.rotary_bal, -1.0f, 1.0f);
    if (balance != cached_balance_) {
        cached_balance_ = balance;
        // The gains move in opposite directions and their product stays 1. Balance 1 gives the
        // horn about 2.0 and the drum about 0.5, roughly 6 dB up and down; the bass is left alone.
        horn_gain_ = std::pow(10.0f, 0.3f * balance);
        drum_gain_ = std::pow(10.0f, -0.3f * balance);
    }
    return distance;
}

// Splits the mono sum into three bands of n samples. Before the horn voicing, the bands add up to
// the input passed through allpasses at 800 and 200 Hz, which is why the highs are inverted and
// the drum band is a negated high output.
void RotaryEffect::split_bands(const float* left, const float* right, std::size_t n, float* horn_band, float* drum_band,
                               float* bass_band) noexcept {
    using lanes::F4;
    // Three-way split: 800 Hz, then 200 Hz on the lows; the highs pass a 200 Hz allpass so
    // their phase matches the lower split.
    const float top = 0.45f * rate;
    stage1.prepare(top < k_low_split ? top : k_low_split, rate);
    stage2.prepare(top < k_bass_split ? top : k_bass_split, rate);
    stage3.prepare(top < k_bass_split ? top : k_bass_split, rate);
    horn_lowpass.prepare(k_horn_lowpass, k_horn_lowpass_res, rate);
    // A pipeline of the four state-variable stages in lanes: stage 1 on sample t, stages 2
    // and 3 on sample t - 1, the horn's low-pass on sample t - 2 (the peak filter runs
    // between them). Each lane steps exactly as its stage alone would; lanes outside the
    // run keep their states.
    SvfLanes pipe{lanes::set(stage1.s1, stage2.s1, stage3.s1, horn_lowpass.s1),
                  lanes::set(stage1.s2, stage2.s2, stage3.s2, horn_lowpass.s2),
                  lanes::set(stage1.a1, stage2.a1, stage3.a1, horn_lowpass.a1),
                  lanes::set(stage1.a2, stage2.a2, stage3.a2, horn_lowpass.a2),
                  lanes::set(stage1.a3, stage2.a3, stage3.a3, horn_lowpass.a3)};
    const F4 two = lanes::splat(2.0f);
    PeakFilter& pk = horn_peak;
    float low1 = 0.0f;
    float high1 = 0.0f;
    float voiced = 0.0f;  // the peak filter's output for the low-pass

    // Two extra ticks drain the pipeline, so nothing is left in flight between runs and no latency
    // is added. With n = 4, sample 0 enters at tick 0 and leaves at tick 2, and sample 3 leaves at
    // tick 5.
    for (std::size_t t = 0; t < n + 2; ++t) {
        float x = 0.0f;
        if (t < n) {
            x = 0.5f * (left[t] + right[t]);
            // A NaN or infinity here would otherwise enter the filter states and spread to later
            // samples.
            if (!std::isfinite(x)) x = 0.0f;
        }
        // Stage 2 on the lows, stage 3 on the inverted highs.
        const F4 in = lanes::set(x, low1, -high1, voiced);
        const F4 held1 = pipe.s1;
        const F4 held2 = pipe.s2;
        F4 low, band;
        pipe.step(in, low, band);
        // Only the first two ticks and those from n on have idle lanes. All four lanes are stepped
        // regardless, and the idle ones get their held states back: at tick 0 just stage 1
        // advances, at tick n + 1 just the low-pass.
        if (t < 2 || t >= n) {
            const std::int32_t split = t >= 1 && t <= n ? -1 : 0;
            const F4 active = lanes::as_float(lanes::set_int(t < n ? -1 : 0, split, split, t >= 2 ? -1 : 0));
            pipe.s1 = lanes::select(active, pipe.s1, held1);
            pipe.s2 = lanes::select(active, pipe.s2, held2);
        }
        alignas(16) float lo[4];
        alignas(16) float hi[4];
        lanes::store(lo, low);
        // The factor 2 is the damping of the crossover stages, so this high output is meaningful
        // for lanes 0 to 2 only; lane 3 has another damping and just its low output is used.
        lanes::store(hi, in - two * band - low);
        low1 = lo[0];
        high1 = hi[0];
        if (t >= 1 && t <= n) {
            const std::size_t u = t - 1;
            drum_band[u] = -hi[1];
            bass_band[u] = lo[1];
            // Low minus high of a stage with damping 2 is a first-order allpass, the same phase
            // turn that bass and drum together receive from stage 2.
            const float horn_signal = lo[2] - hi[2];
            // Horn voicing: +5 dB at 2 kHz, then a 5.5 kHz Butterworth low-pass.
            sanitize_pair(pk.s1, pk.s2);  // an overflow restarts the filter instead of latching NaN
            // Transposed direct form II with a0 normalised to 1; y must be found first because
            // both state updates use it.
            const float y = pk.b0 * horn_signal + pk.s1;
            pk.s1 = pk.b1 * horn_signal - pk.a1 * y + pk.s2;
            pk.s2 = pk.b2 * horn_signal - pk.a2 * y;
            flush_tiny_pair(pk.s1, pk.s2);
            voiced = y;
        }
        if (t >= 2) horn_band[t - 2] = lo[3];
    }
    // The lanes worked on copies, so the states go back to their stages for the next run; the
    // coefficients did not change.
    alignas(16) float s1[4];
    alignas(16) float s2[4];
    lanes::store(s1, pipe.s1);
    lanes::store(s2, pipe.s2);
    stage1.s1 = s1[0];
    stage1.s2 = s2[0];
    stage2.s1 = s1[1];
    stage2.s2 = s2[1];
    stage3.s1 = s1[2];
    stage3.s2 = s2[2];
    horn_lowpass.s1 = s1[3];
    horn_lowpass.s2 = s2[3];
}

// Reads the rings at the microphones and mixes the result over the dry signal in place.
// horn_states and drum_states carry over from step to step and between runs, so the steps must be
// taken in time order.
void RotaryEffect::pick_up(float* left, float* right, std::size_t n, std::uint32_t first, std::uint32_t mask,
                           const float* horn_angle, const float* drum_angle, float distance, float mix) noexcept {
    using lanes::F4;
    // The microphones, four samples to a step: every read comes after the writes of its
    // sample (the ring holds far more than the longest distance plus a run).
    const F4 hg = lanes::splat(horn_gain_);
    const F4 dg = lanes::splat(drum_gain_);
    const F4 mixv = lanes::splat(mix);
    // The bass does not rotate: both sides share one read at the constant travel time over the
    // distance. At 343 m/s, 1 m and 48000 Hz this is about 140 samples.
    const F4 bass_delay = lanes::splat(rate * distance / static_cast<float>(k_speed_of_sound));
    for (std::size_t t = 0; t < n; t += 4) {
        // Number of real samples in this step; the rest of the four lanes is padding. A run of 6
        // gives steps of 4 and 2.
        const int count = n - t < 4 ? static_cast<int>(n - t) : 4;
        const std::uint32_t at = (first + static_cast<std::uint32_t>(t)) & mask;
        const fast::SinCosLanes h = fast::sin_cos(lanes::load(horn_angle + t));
        const fast::SinCosLanes d = fast::sin_cos(lanes::load(drum_angle + t));
        const RotorLanes horn_out = rotary_horn_lanes({&horn_ring, at, h.cos, h.sin, count}, k_horn_radius, k_horn_wall_gain,
                                                      rate, tables, horn_states, mics_, distance);
        const RotorLanes drum_out = rotary_drum_lanes({&drum_ring, at, d.cos, d.sin, count}, k_drum_radius, rate, tables,
                                                      drum_states, mics_, distance);
        const F4 bass = rotary_read_linear_lanes(bass_ring, at, bass_delay);
        const F4 wet_left = horn_out.left * hg + bass + drum_out.left * dg;
        const F4 wet_right = horn_out.right * hg + bass + drum_out.right * dg;
        if (count == 4) {
            const F4 dl = lanes::load(left + t);
            const F4 dr = lanes::load(right + t);
            // Crossfade from dry to wet: mix 0 returns the input and mix 1 the microphones alone.
            // Each side keeps its own dry signal although the wet one comes from the mono sum.
            lanes::store(left + t, dl + (wet_left - dl) * mixv);
            lanes::store(right + t, dr + (wet_right - dr) * mixv);
            continue;
        }
        // A full load or store in the last short step would go past the caller's buffers, so the
        // samples pass through local arrays and only count of them are written back.
        alignas(16) float dry_left[4] = {};
        alignas(16) float dry_right[4] = {};
        for (int j = 0; j < count; ++j) {
            dry_left[j] = left[t + static_cast<std::size_t>(j)];
            dry_right[j] = right[t + static_cast<std::size_t>(j)];
        }
        const F4 dl = lanes::load(dry_left);
        const F4 dr = lanes::load(dry_right);
        alignas(16) float out_left[4];
        alignas(16) float out_right[4];
        lanes::store(out_left, dl + (wet_left - dl) * mixv);
        lanes::store(out_right, dr + (wet_right - dr) * mixv);
        for (int j = 0; j < count; ++j) {
            left[t + static_cast<std::size_t>(j)] = out_left[j];
            right[t + static_cast<std::size_t>(j)] = out_right[j];
        }
    }
}

}  // namespace karvel::effects
