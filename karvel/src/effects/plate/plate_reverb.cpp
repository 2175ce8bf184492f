/*
 * Sums the input to mono, smears it through four allpasses in series and feeds it to a tank of two
 * halves that drive each other; each output is a signed sum of taps on the tank's lines. prepare
 * sizes everything and must come first, and as it leaves the output gain at 0, update_coeffs has
 * to follow before anything is heard. process runs one sample, while process_block does the same
 * work in pieces short enough that no read needs a sample written within the piece. Both carry on
 * from the same rings, damping states, half outputs and oscillator.
 */
#include "karvel/src/effects/plate/plate_reverb.h"

#include <algorithm>
#include <cmath>

#include "karvel/src/effects/building_blocks/lanes.h"
#include "karvel/src/effects/building_blocks/sample_hygiene.h"
#include "karvel/src/effects/reverb/line_pieces.h"
#include "karvel/src/util/numeric.h"

namespace karvel::effects {

namespace {

// Line lengths of one tank half in the order the signal passes them, before alloc_lines scales
// them to the actual sample rate.
struct HalfTuning {
    double modulated;
    double delay_a;
    double allpass2;
    double delay_b;
};

// Entry i goes with entry i of the coefficients below, so the third diffuser is 379 long with
// 0.625.
constexpr std::array<double, 4> k_input_lengths = {142.0, 107.0, 379.0, 277.0};
constexpr std::array<float, 4> k_input_coefficients = {0.75f, 0.75f, 0.625f, 0.625f};
// Each of the four lengths differs between the halves, which keeps their echoes from falling
// together.
constexpr HalfTuning k_left_tuning = {672.0, 4453.0, 1800.0, 3720.0};
constexpr HalfTuning k_right_tuning = {908.0, 4217.0, 2656.0, 3163.0};

constexpr PlateTapTable k_left_reference_taps = {{
    {3, 266, 1.0f},
    {3, 2974, 1.0f},
    {4, 1913, -1.0f},
    {5, 1996, 1.0f},
    {0, 1990, -1.0f},
    {1, 187, -1.0f},
    {2, 1066, -1.0f},
}};
// The same pattern with the halves swapped: four taps from the left half and three negative ones
// from the right.
constexpr PlateTapTable k_right_reference_taps = {{
    {0, 353, 1.0f},
    {0, 3627, 1.0f},
    {1, 1228, -1.0f},
    {2, 2673, 1.0f},
    {3, 2111, -1.0f},
    {4, 335, -1.0f},
    {5, 121, -1.0f},
}};

constexpr float k_tap_gain = 0.6f;

// Sizes the four lines of one half. The allpass coefficient of 0.5 set here holds until
// update_coeffs replaces it.
void alloc_lines(PlateTankHalf& half, const HalfTuning& tuning, double sample_rate, std::size_t excursion_room) {
    const std::size_t modulated = plate_scaled_length(tuning.modulated, sample_rate);
    half.modulated.delay = modulated;
    // The ring is longer than the nominal delay, as the read point swings past it: a delay of 672
    // with room for 18 takes 672 + 4 + 18 = 694, the 4 being for the interpolator's taps.
    half.modulated.ring.prepare(modulated + 4 + excursion_room);
    half.delay_a.prepare(plate_scaled_length(tuning.delay_a, sample_rate));
    half.allpass2.line.prepare(plate_scaled_length(tuning.allpass2, sample_rate));
    half.allpass2.coefficient = 0.5f;
    half.delay_b.prepare(plate_scaled_length(tuning.delay_b, sample_rate));
    half.damping_state = 0.0f;
    half.output = 0.0f;
}

// The modulated allpass's reads over a piece: d[t] = ring.read(modulation[t] + delay - 1) as
// the ring stood t writes on (every tap reaches back before the piece), four samples at a time.
void plate_modulated_reads(const ReverbLine& line, const float* modulation, float* d, std::size_t n) noexcept {
    using lanes::F4;
    // Nothing is written during this function, so the ring's position is taken once and sample t
    // adds t to both the write position and the filled count.
    const DelayLine& ring = line.ring;
    const float* p = ring.data();
    const auto length = static_cast<std::ptrdiff_t>(ring.length());
    const auto filled = static_cast<std::ptrdiff_t>(ring.filled());
    const auto write_at = static_cast<std::ptrdiff_t>(ring.write_position());
    const std::size_t len = ring.length();
    const F4 top = lanes::splat(static_cast<float>(len > 4 ? len - 3 : 1));  // DelayLine::read's limit
    const F4 delay = lanes::splat(static_cast<float>(line.delay));
    const F4 one = lanes::splat(1.0f);
    // Whole groups of four are loaded and stored: with n = 5 the second group touches entries 4 to
    // 7, so both arrays need room up to the next multiple of four.
    for (std::size_t t = 0; t < n; t += 4) {
        // The additions keep the order of the scalar read in plate_tank_half, because float sums
        // rounded in another order could differ.
        const F4 at = lanes::min(lanes::max((lanes::load(modulation + t) + delay) - one, one), top);
        const lanes::I4 whole = lanes::truncate(at);
        const F4 frac = at - lanes::to_float(whole);
        alignas(16) std::int32_t wi[4];
        lanes::store(wi, whole);
        // Per sample the taps s(i + 2) .. s(i - 1): four neighbours in the ring ending at s(i - 1),
        // unless they wrap or reach before the last clear.
        alignas(16) float spare[4][4] = {};
        F4 taps[4];
        for (std::size_t q = 0; q < 4; ++q) {
            const auto tt = static_cast<std::ptrdiff_t>(t + q);
            // Lanes past the end of the piece have no sample to read and are filled with zeros.
            if (t + q >= n) {
                taps[q] = lanes::zero();
                continue;
            }
            const std::ptrdiff_t i = wi[q];
            // With write position 10, delay 20 and length 700 this is -10, which wraps to 690. One
            // addition is enough as i is at most length - 3, and no wrap at the top is needed as
            // piece_limit keeps i above tt.
            std::ptrdiff_t j = write_at + tt - i;  // s(i - 1)
            if (j < 0) j += length;
            // The four taps lie at j - 3 to j, so a single load needs j of at least 3, and the
            // oldest, s(i + 2), must have been written since the last clear.
            if (j >= 3 && i + 2 < filled + tt) {
                taps[q] = lanes::load(p + j - 3);
            } else {
                for (std::ptrdiff_t k = 0; k < 4; ++k) {
                    std::ptrdiff_t r = j - 3 + k;
                    if (r < 0) r += length;
                    // k = 0 is the oldest tap, s(i + 2), and k = 3 the newest, s(i - 1); one older
                    // than the last clear reads 0.
                    spare[q][k] = i + 2 - k < filled + tt ? p[r] : 0.0f;
                }
                taps[q] = lanes::load(spare[q]);
            }
        }
        lanes::transpose(taps[0], taps[1], taps[2], taps[3]);  // s(i + 2), s(i + 1), s(i), s(i - 1) by sample
        // The rows come out oldest first and the interpolator takes the newest first, hence the
        // reversed order.
        lanes::store(d + t, lagrange_lanes(frac, taps[3], taps[2], taps[1], taps[0]));
    }
}

// plate_tank_half over a piece: input[t] and modulation[t] per sample; `output` is what delay B
// gives at the piece's last sample.
void plate_tank_piece(PlateTankHalf& half, const float* input, const float* modulation, float output,
                      const PlateTankParams& p, std::size_t n) noexcept {
    using lanes::F4;
    constexpr std::size_t most = k_reverb_piece;
    // The 4 spare entries in each array take the lanes that run past n when n is not a multiple of
    // four.
    alignas(16) float d[most + 4];
    alignas(16) float written[most + 4];
    alignas(16) float y1[most + 4];
    alignas(16) float scratch[most + 4];

    // Modulated allpass.
    plate_modulated_reads(half.modulated, modulation, d, n);
    const F4 c = lanes::splat(PlateTankHalf::k_modulated_coefficient);
    for (std::size_t t = 0; t < n; t += 4) {
        const F4 dv = lanes::load(d + t);
        const F4 v = lanes::load(input + t) + c * dv;
        // The ring gets the flushed value, while y1 is worked out from v as it is, just as
        // plate_tank_half does.
        lanes::store(written + t, lanes::flush_to_zero(v));
        lanes::store(y1 + t, dv - c * v);
    }
    // Written only once the whole piece has been read, since the reads above count from the old
    // write position.
    half.modulated.ring.write_block(written, n);

    // Delay A, then the damping low-pass (a recursion, sample by sample).
    alignas(16) float a[most + 4];
    // Position delay - 1 is the sample written delay steps ago. It is copied because scratch is
    // used again for the second allpass while a is still needed. The count is rounded up to whole
    // groups, so 5 becomes 8.
    std::copy_n(read_back_run(half.delay_a.ring, half.delay_a.delay - 1, scratch, n), (n + 3) & ~std::size_t{3}, a);
    for (std::size_t t = 0; t < n; t += 4) lanes::store(written + t, lanes::flush_to_zero(lanes::load(y1 + t)));
    half.delay_a.ring.write_block(written, n);
    alignas(16) float damped[most + 4];
    float state = half.damping_state;
    for (std::size_t t = 0; t < n; ++t) {
        // With damping 0.25 and a steady input of 1, a state of 0 goes to 0.75 and then 0.9375;
        // damping 0 passes the input straight through.
        state = flush_to_zero((1.0f - p.damping) * a[t] + p.damping * state);
        damped[t] = state;
    }
    half.damping_state = state;

    // Second allpass, fed the decayed mix of the damped and the raw signal; then delay B.
    const F4 decay = lanes::splat(p.decay);
    // raw_share is the part that skips the low-pass: at 0.25 the allpass hears 0.75 of the damped
    // signal and 0.25 of the raw one.
    const F4 raw = lanes::splat(p.raw_share);
    const F4 kept = lanes::splat(1.0f - p.raw_share);
    const F4 c2 = lanes::splat(half.allpass2.coefficient);
    // d2 may point into the ring itself, so the ring is written only after the loop that reads it.
    const float* d2 = read_back_run(half.allpass2.line.ring, half.allpass2.line.delay - 1, scratch, n);
    alignas(16) float y2[most + 4];
    for (std::size_t t = 0; t < n; t += 4) {
        const F4 u = decay * (kept * lanes::load(damped + t) + raw * lanes::load(a + t));
        const F4 dv = lanes::load(d2 + t);
        const F4 v = u + c2 * dv;
        lanes::store(written + t, lanes::flush_to_zero(v));
        lanes::store(y2 + t, lanes::flush_to_zero(dv - c2 * v));
    }
    half.allpass2.line.ring.write_block(written, n);
    // Delay B is only written here; process_piece has already read its outputs, because the other
    // half needs them as input.
    half.delay_b.ring.write_block(y2, n);
    half.output = output;
}

}  // namespace

// Drops the sound only: the delays and the allpass coefficient stay, so the half can run on
// without another update_coeffs.
void PlateTankHalf::clear() noexcept {
    modulated.clear();
    delay_a.clear();
    allpass2.line.clear();
    delay_b.clear();
    damping_state = 0.0f;
    output = 0.0f;
}

// One sample through one half. Each delay is read before it is pushed, and the result is also kept
// in half.output, where the other half picks it up on the next sample.
float plate_tank_half(PlateTankHalf& half, float input, float modulation, const PlateTankParams& p) noexcept {
    // Modulated allpass: the loop is delay + modulation samples long.
    constexpr float c = PlateTankHalf::k_modulated_coefficient;
    // A read at d ahead of the push gives the input of d + 1 samples ago, hence the - 1: delay 672
    // with modulation 2.5 reads at 673.5 and loops over 674.5 samples.
    const float d = half.modulated.ring.read(modulation + static_cast<float>(half.modulated.delay) - 1.0f);
    const float v = input + c * d;
    half.modulated.push(v);
    // Subtracting c * v completes the allpass: from an empty line an input of 1 gives v = 1 and y1
    // = -c, with the rest following after the delay.
    const float y1 = d - c * v;

    const float a = half.delay_a.last();
    half.delay_a.push(y1);

    half.damping_state = flush_to_zero((1.0f - p.damping) * a + p.damping * half.damping_state);

    const float y2 = half.allpass2.process(p.decay * ((1.0f - p.raw_share) * half.damping_state + p.raw_share * a));

    const float b = half.delay_b.last();
    half.delay_b.push(y2);
    half.output = b;
    return b;
}

// Scales the positions alone; line and sign carry over, so the taps stay at the same places in
// time at any sample rate.
PlateTapTable plate_line_lengths(const PlateTapTable& reference, double sample_rate) {
    PlateTapTable scaled = reference;
    for (PlateTap& tap : scaled) tap.position = plate_scaled_length(static_cast<double>(tap.position), sample_rate);
    return scaled;
}

// Allocates the lines and derives the tap positions and piece limits from them, so all of these
// have to change together. It also puts the tank parameters back to their defaults.
void PlateReverb::prepare(float sample_rate) {
    const double sr = sample_rate;
    // The swing is 16 samples at the reference rate and grows with the rate to span the same time:
    // at twice the rate it is 32 samples, with room for 34.
    const double excursion_samples = 16.0 * sr / k_plate_reference_rate;
    const auto excursion_room =
        static_cast<std::size_t>(num::saturating_cast<std::uint64_t>(std::ceil(excursion_samples))) + 2;

    for (std::size_t i = 0; i < input_allpasses.size(); ++i) {
        input_allpasses[i].line.prepare(plate_scaled_length(k_input_lengths[i], sr));
        input_allpasses[i].coefficient = k_input_coefficients[i];
    }
    alloc_lines(left, k_left_tuning, sr, excursion_room);
    alloc_lines(right, k_right_tuning, sr, excursion_room);
    left_taps = plate_line_lengths(k_left_reference_taps, sr);
    right_taps = plate_line_lengths(k_right_reference_taps, sr);

    // Pieces end before a read of the diffusers, the fixed tank lines or an output tap (which
    // reads s(min(position, length - 1))) could reach into the piece.
    fixed_most_ = k_reverb_piece;
    // A piece no longer than the shortest delay only reads samples written before it began.
    for (const ReverbAllpass& ap : input_allpasses) fixed_most_ = std::min(fixed_most_, ap.line.delay);
    for (const PlateTankHalf* half : {&left, &right})
        fixed_most_ = std::min({fixed_most_, half->delay_a.delay, half->allpass2.line.delay, half->delay_b.delay});
    const ReverbLine* const lines[6] = {&left.delay_a,  &left.allpass2.line,  &left.delay_b,
                                        &right.delay_a, &right.allpass2.line, &right.delay_b};
    for (const PlateTapTable* taps : {&left_taps, &right_taps}) {
        for (const PlateTap& tap : *taps) {
            const std::size_t top = lines[tap.line < 5 ? tap.line : 5]->ring.length() - 1;
            // A tap at position p reaches the newest old sample, s(0), at sample p of the piece,
            // so p + 1 samples fit: position 121 allows 122.
            fixed_most_ = std::min(fixed_most_, static_cast<std::size_t>(tap.position < top ? tap.position : top) + 1);
        }
    }
    // Kept apart from fixed_most_ because the modulated lines' limit also depends on the excursion
    // and the oscillator's amplitude, which piece_limit looks at for each piece.
    shortest_modulated_ = std::min(left.modulated.delay, right.modulated.delay);
    tank = PlateTankParams{};
    oscillator.set(0.0, 1.0f, sample_rate);
    excursion = static_cast<float>(excursion_samples);
    // The output is silent until update_coeffs sets a gain.
    output_gain = 0.0f;
}

// Coefficients, output gain, tap positions and the oscillator's phase are left as they are.
void PlateReverb::reset() noexcept {
    for (ReverbAllpass& ap : input_allpasses) ap.line.clear();
    left.clear();
    right.clear();
}

// Turns the reverb time into the loop gain g: a time of 1 gives about 0.249 and 2 about 0.499. The
// time must be positive, as a negative one gives a g above 1 and a tank that grows. Only gains
// change here, so the sound in the lines carries on.
void PlateReverb::update_coeffs(double reverb_time, float damping) noexcept {
    const double g = std::pow(10.0, -0.60390586 / reverb_time);
    const double g2 = g * g;
    const double g4 = g2 * g2;
    tank.decay = static_cast<float>(g);
    // This is g to the eighth power, so the undamped share matters only for long times: about
    // 0.004 at a time of 2 but 0.33 at 10.
    tank.raw_share = static_cast<float>(g4 * g4);
    tank.damping = damping;
    tank.cross_decay = static_cast<float>(g);
    // At a time of 1 this is 0.249 + 0.15 = 0.399; at 2 the sum of 0.649 is held at 0.5.
    const float allpass = num::clamp_ignore_nan(static_cast<float>(g) + 0.15f, 0.25f, 0.5f);
    left.allpass2.coefficient = allpass;
    right.allpass2.coefficient = allpass;
    // Offsets the build-up of longer tails: about 0.92 at a time of 1 and 0.81 at 2.
    output_gain = static_cast<float>(1.0 / std::sqrt(0.354 * reverb_time + 0.82));
}

float PlateReverb::tap_sum(const PlateTapTable& taps) const noexcept {
    // The order here is what the line numbers in the tap tables mean, and prepare and
    // process_piece repeat it; all three must agree.
    const ReverbLine* const lines[6] = {&left.delay_a,  &left.allpass2.line,  &left.delay_b,
                                        &right.delay_a, &right.allpass2.line, &right.delay_b};
    float sum = 0.0f;
    for (const PlateTap& tap : taps) {
        const ReverbLine& line = *lines[tap.line < 5 ? tap.line : 5];
        sum += tap.sign * line.at(static_cast<std::size_t>(tap.position));
    }
    return k_tap_gain * sum;
}

StereoSample PlateReverb::process(float left_in, float right_in) noexcept {
    // The tank is fed in mono, so inputs of 1 and -1 cancel to 0; the stereo image comes from the
    // two tap tables.
    float y = 0.5f * (left_in + right_in);
    for (ReverbAllpass& ap : input_allpasses) y = ap.process(y);

    // Taps see the tank as it was before this sample runs.
    const float out_left = tap_sum(left_taps);
    const float out_right = tap_sum(right_taps);

    oscillator.advance();
    // The right half hears the left half's output of the previous sample.
    const float left_previous = left.output;
    // The halves are swung by sine and cosine, a quarter cycle apart, so their delays do not move
    // in step.
    plate_tank_half(left, y + tank.cross_decay * right.output, excursion * oscillator.sine, tank);
    plate_tank_half(right, y + tank.cross_decay * left_previous, excursion * oscillator.cosine, tank);

    return {out_left * output_gain, out_right * output_gain};
}

std::size_t PlateReverb::piece_limit() const noexcept {
    // The modulated allpasses read from s(i - 1) on, i the whole part of delay - 1 + excursion *
    // sine: with the pair's amplitude within 1.01 (as rotation and renormalisation keep it),
    // i - 1 stays above delay - 1.01 excursion - 3. Anything else goes one sample at a time.
    if (!(oscillator.sine * oscillator.sine + oscillator.cosine * oscillator.cosine <= 1.02f)) return 1;  // NaN too
    // With a delay of 672 and an excursion of 16 this is 672 - 19.16 = 652.84, usually well above
    // the fixed limit.
    const float lowest = static_cast<float>(shortest_modulated_) - (std::fabs(excursion) * 1.01f + 3.0f);
    // Also catches a NaN excursion. From 1 upwards the truncation below cannot give 0, which would
    // stall process_block.
    if (!(lowest >= 1.0f)) return 1;
    return lowest < static_cast<float>(fixed_most_) ? static_cast<std::size_t>(lowest) : fixed_most_;
}

void PlateReverb::process_block(const float* left_in, const float* right_in, float* left_out, float* right_out,
                                std::size_t n) noexcept {
    for (std::size_t at = 0; at < n;) {
        // The limit is asked for again before each piece, as the oscillator has moved on in the
        // one before.
        const std::size_t k = std::min(n - at, piece_limit());
        process_piece(left_in + at, right_in + at, left_out + at, right_out + at, k);
        at += k;
    }
}

// Needs n from 1 to piece_limit(). All reads that must see the old tank come first, then each half
// runs over the whole piece. The outputs may be the input buffers, since the inputs are read into
// y before anything is copied out.
void PlateReverb::process_piece(const float* left_in, const float* right_in, float* left_out, float* right_out,
                                std::size_t n) noexcept {
    using lanes::F4;
    constexpr std::size_t most = k_reverb_piece;
    alignas(16) float scratch[most + 4];

    // The diffused mono input.
    alignas(16) float y[most + 4];
    for (std::size_t t = 0; t < n; ++t) y[t] = 0.5f * (left_in[t] + right_in[t]);
    // Zeros the lanes past n, so that whole-group loads find defined values there.
    std::fill_n(y + n, 4, 0.0f);
    for (ReverbAllpass& ap : input_allpasses) allpass_piece(ap, y, n);

    // The output taps see the tank as it was before each sample runs, in table order.
    const ReverbLine* const lines[6] = {&left.delay_a,  &left.allpass2.line,  &left.delay_b,
                                        &right.delay_a, &right.allpass2.line, &right.delay_b};
    alignas(16) float out[2][most + 4];
    const PlateTapTable* const tables[2] = {&left_taps, &right_taps};
    for (std::size_t side = 0; side < 2; ++side) {
        for (std::size_t t = 0; t < n; t += 4) lanes::store(out[side] + t, lanes::zero());
        for (const PlateTap& tap : *tables[side]) {
            const ReverbLine& line = *lines[tap.line < 5 ? tap.line : 5];
            const std::size_t top = line.ring.length() - 1;
            const auto position = static_cast<std::size_t>(tap.position < top ? tap.position : top);
            const float* v = read_back_run(line.ring, position, scratch, n);
            const F4 sign = lanes::splat(tap.sign);
            // The taps are added in table order, as in tap_sum, because the rounding of a float
            // sum depends on its order.
            for (std::size_t t = 0; t < n; t += 4)
                lanes::store(out[side] + t, lanes::load(out[side] + t) + sign * lanes::load(v + t));
        }
    }

    // The modulation, and each half's outputs over the piece (delay B read back).
    alignas(16) float modulation[2][most + 4];
    // The oscillator steps from its own previous state, so it runs sample by sample, advancing
    // before use as in process.
    for (std::size_t t = 0; t < n; ++t) {
        oscillator.advance();
        modulation[0][t] = excursion * oscillator.sine;
        modulation[1][t] = excursion * oscillator.cosine;
    }
    std::fill_n(modulation[0] + n, 4, 0.0f);
    std::fill_n(modulation[1] + n, 4, 0.0f);
    alignas(16) float b_scratch[2][most + 4];
    // Both runs are in use at once, so each has its own scratch.
    const float* const b_left = read_back_run(left.delay_b.ring, left.delay_b.delay - 1, b_scratch[0], n);
    const float* const b_right = read_back_run(right.delay_b.ring, right.delay_b.delay - 1, b_scratch[1], n);
    // Each half hears the other's output of the sample before.
    alignas(16) float input[2][most + 4];
    for (std::size_t t = 0; t < n; ++t) {
        // Sample 0 takes the output stored by the previous piece or by process; sample t takes
        // entry t - 1 of the run just read.
        input[0][t] = y[t] + tank.cross_decay * (t == 0 ? right.output : b_right[t - 1]);
        input[1][t] = y[t] + tank.cross_decay * (t == 0 ? left.output : b_left[t - 1]);
    }
    std::fill_n(input[0] + n, 4, 0.0f);
    std::fill_n(input[1] + n, 4, 0.0f);
    // The last outputs are taken before the halves write their rings.
    const float left_last = b_left[n - 1];
    const float right_last = b_right[n - 1];
    // The left half can finish the piece before the right one starts, because both inputs are
    // already complete.
    plate_tank_piece(left, input[0], modulation[0], left_last, tank, n);
    plate_tank_piece(right, input[1], modulation[1], right_last, tank, n);

    const F4 tap_gain = lanes::splat(k_tap_gain);
    const F4 gain = lanes::splat(output_gain);
    for (std::size_t side = 0; side < 2; ++side)
        for (std::size_t t = 0; t < n; t += 4) lanes::store(out[side] + t, tap_gain * lanes::load(out[side] + t) * gain);
    // Exactly n samples are copied, so the padding lanes never reach the caller's buffers.
    std::copy_n(out[0], n, left_out);
    std::copy_n(out[1], n, right_out);
}

}  // namespace karvel::effects
