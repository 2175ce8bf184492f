#include "karvel/src/effects/rotary/rotary_effect.h"

#include <cmath>
#include <numbers>

#include "karvel/src/effects/building_blocks/sample_hygiene.h"
#include "karvel/src/effects/eq/eq_band.h"
#include "karvel/src/effects/eq/eq_design.h"
#include "karvel/src/util/numeric.h"

namespace karvel::effects {

namespace {

struct RotorTuning {
    std::array<double, k_rotary_speed_count> speed;  // Hz for Stop, Slow, Fast; negative turns back
    double acceleration;                            // seconds
    double deceleration;
    double brake;
};

constexpr RotorTuning k_horn_tuning = {{0.0, 0.7333333333333333, 6.7}, 1.8, 2.4, 0.6};
constexpr RotorTuning k_drum_tuning = {{0.0, -0.7, -6.2}, 7.0, 5.5, 1.375};

constexpr double k_ring_seconds = 0.017492712;  // 6 m of sound at 343 m/s
constexpr float k_low_split = 800.0f;           // Hz, bass+drum | horn
constexpr float k_bass_split = 200.0f;          // Hz, bass | drum
constexpr float k_horn_lowpass = 5500.0f;
constexpr float k_horn_lowpass_res = 0.29289323f;  // damping sqrt(2): Butterworth

void set_ramps(RotorMotion& rotor, const RotorTuning& t, double rate) {
    rotor.acceleration = rotor_ramp_coefficient(t.acceleration, rate);
    rotor.deceleration = rotor_ramp_coefficient(t.deceleration, rate);
    rotor.brake = rotor_ramp_coefficient(t.brake, rate);
}

}  // namespace

float rotary_internal_rate(float sample_rate) { return num::max_ignore_nan(sample_rate, 8000.0f); }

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
    cached_distance_ = -1.0f;
    cached_spread_ = -1.0f;
    cached_balance_ = 2.0f;
}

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

StereoSample RotaryEffect::process(StereoSample in, const FxSettings& settings) noexcept {
    const bool braking = settings.rotary_brake != 0;
    const std::size_t speed = rotary_speed_index(settings.rotary_speed);
    horn.advance(k_horn_tuning.speed[speed], braking, rate);
    drum.advance(k_drum_tuning.speed[speed], braking, rate);

    float x = 0.5f * (in.left + in.right);
    if (!std::isfinite(x)) x = 0.0f;

    // Three-way split: 800 Hz, then 200 Hz on the lows; the highs pass a 200 Hz allpass so
    // their phase matches the lower split.
    const float top = 0.45f * rate;
    const float low_split = top < k_low_split ? top : k_low_split;
    const float bass_split = top < k_bass_split ? top : k_bass_split;
    const auto split1 = stage1.tick(x, low_split, rate);
    const auto split2 = stage2.tick(split1.low, bass_split, rate);
    const auto split3 = stage3.tick(-split1.high, bass_split, rate);
    float horn_signal = split3.low - split3.high;

    // Horn voicing: +5 dB at 2 kHz, then a 5.5 kHz Butterworth low-pass.
    PeakFilter& pk = horn_peak;
    sanitize_pair(pk.s1, pk.s2);  // an overflow restarts the filter instead of latching NaN
    const float y = pk.b0 * horn_signal + pk.s1;
    pk.s1 = pk.b1 * horn_signal - pk.a1 * y + pk.s2;
    pk.s2 = pk.b2 * horn_signal - pk.a2 * y;
    flush_tiny_pair(pk.s1, pk.s2);
    horn_signal = horn_lowpass.process(y, k_horn_lowpass, k_horn_lowpass_res, rate);
    flush_tiny_pair(horn_lowpass.s1, horn_lowpass.s2);

    horn_ring.write(horn_signal);
    drum_ring.write(-split2.high);
    bass_ring.write(split2.low);

    const float distance = num::clamp_ignore_nan(settings.rotary_dist, 0.4f, 2.0f);
    const float spread = num::clamp_ignore_nan(settings.rotary_spread, 0.0f, 180.0f);
    if (distance != cached_distance_ || spread != cached_spread_) {
        cached_distance_ = distance;
        cached_spread_ = spread;
        const float half = spread * (std::numbers::pi_v<float> / 180.0f) * 0.5f;
        const float mx = distance * std::cos(half);
        const float my = distance * std::sin(half);
        mics_ = {{mx, my}, {mx, -my}};
    }

    const StereoSample horn_out =
        rotary_rotor({&horn_ring, horn.phase, k_horn_radius, k_horn_wall_gain, true}, rate, tables,
                     horn_states, mics_, distance);
    const StereoSample drum_out =
        rotary_rotor({&drum_ring, drum.phase, k_drum_radius, 0.0f, false}, rate, tables, drum_states,
                     mics_, distance);
    const float bass = read_linear(bass_ring, rate * distance / static_cast<float>(k_speed_of_sound));

    const float balance = num::clamp_ignore_nan(settings.rotary_bal, -1.0f, 1.0f);
    if (balance != cached_balance_) {
        cached_balance_ = balance;
        horn_gain_ = std::pow(10.0f, 0.3f * balance);
        drum_gain_ = std::pow(10.0f, -0.3f * balance);
    }
    const float wet_left = horn_out.left * horn_gain_ + bass + drum_out.left * drum_gain_;
    const float wet_right = horn_out.right * horn_gain_ + bass + drum_out.right * drum_gain_;

    const float mix = num::clamp_ignore_nan(settings.rotary_mix, 0.0f, 1.0f);
    return {mix_dry_wet(in.left, wet_left, mix), mix_dry_wet(in.right, wet_right, mix)};
}

}  // namespace karvel::effects
