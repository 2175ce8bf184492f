#pragma once
// Stereo feedback delay with four characters: Digital, Ping-Pong and Tape share one pair of
// rings; BBD runs a pair of bucket-brigade lines. Type changes cross-fade through three path
// gains (ping-pong routing 10 ms, tape character 200 ms, BBD 20 ms), the time glides at up to
// 0.5 s per second, and the loop carries a one-pole high cut and low cut.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "karvel/src/effects/building_blocks/delay_line.h"
#include "karvel/src/effects/building_blocks/lanes.h"
#include "karvel/src/effects/delay/bbd_line.h"
#include "karvel/src/effects/fx_settings.h"
#include "karvel/src/effects/stereo_sample.h"

namespace karvel::effects {

enum class DelayType : std::uint8_t { Digital = 0, PingPong = 1, Tape = 2, Bbd = 3 };

class DelayEffect {
public:
    // Longest delay time the rings are built for, seconds.
    static constexpr float k_max_time = 2.5f;

    // Allocates both ring pairs for k_max_time at the rate; the only allocation.
    void prepare(float sample_rate, std::size_t max_block);

    // Clears rings, lines and loop states; the next sample snaps the time and path gains to
    // the settings without gliding.
    void reset() noexcept;

    StereoSample process(StereoSample in, const FxSettings& s) noexcept;
    // n samples in place; settings[i * stride] is the record of sample i. The same as process
    // sample by sample.
    void process_block(float* left, float* right, std::size_t n, const FxSettings* settings, std::size_t stride) noexcept;

    float glided_time() const noexcept { return glided_; }
    float tape_gain() const noexcept { return tape_gain_; }
    float ping_pong_gain() const noexcept { return ping_pong_gain_; }
    float bbd_gain() const noexcept { return bbd_gain_; }
    bool ring_path_active() const noexcept { return ring_active_; }
    bool bbd_path_active() const noexcept { return bbd_active_; }

private:
    // Longest run process_moving and process_bbd_run take at once.
    static constexpr std::size_t k_moving_run = 64;

    // On a Digital or Ping-Pong echo with its paths settled: no fade of a path, no tape, no
    // BBD. Time, feedback, mix and cuts may still move.
    bool settled_for(const FxSettings& s) const noexcept;
    // Settled and not gliding.
    bool steady_for(const FxSettings& s) const noexcept;
    // n samples with one setting, steady_for(s).
    void process_steady(float* left, float* right, std::size_t n, const FxSettings& s) noexcept;
    // On a BBD echo with the ring path stopped and the other fades done.
    bool bbd_settled_for(const FxSettings& s) const noexcept;
    // From bbd_settled_for(settings[0]): the first samples of n, up to k_moving_run, while the
    // type and the loop cuts hold. Returns how many it took.
    std::size_t process_bbd_run(float* left, float* right, std::size_t n, const FxSettings* settings,
                                std::size_t stride) noexcept;
    // From settled_for(settings[0]): the first samples of n, up to k_moving_run, while the type
    // and the loop cuts hold; time, feedback and mix move per sample. Returns how many it took.
    std::size_t process_moving(float* left, float* right, std::size_t n, const FxSettings* settings,
                               std::size_t stride) noexcept;
    // process_moving's glide: the read position, feedback and mix of each of the first samples
    // of n (at most k_moving_run) while the type and the loop cuts hold; returns how many.
    std::size_t glide_moving_run(const FxSettings* settings, std::size_t stride, std::size_t n, float* delay, float* fb,
                                 float* mix) noexcept;
    // process_moving's step of one sample, where the four-sample step cannot read the ring.
    void moving_sample(float& left, float& right, float delay, float fb, float mix, lanes::F4 a_hcut, lanes::F4 a_lcut,
                       lanes::F4& y1, lanes::F4& y2) noexcept;
    // The time the glide heads for: the setting within 1 ms..max, or where it is when not finite.
    float target_time(const FxSettings& s) const noexcept;
    // Whether the cut settings are finite and not the ones the loop filter was set for; checked
    // every sample, so it stays inline.
    bool loop_cuts_changed(const FxSettings& s) const noexcept {
        return (s.delay_lcut != cut_cached_low_ || s.delay_hcut != cut_cached_high_) && std::isfinite(s.delay_lcut) &&
               std::isfinite(s.delay_hcut);
    }
    // The loop filter's coefficients for the cut settings.
    void update_loop_cuts(const FxSettings& s) noexcept;

    DelayLine ring_a_;
    DelayLine ring_b_;
    BbdLine bbd1_;
    BbdLine bbd2_;
    float y1l_ = 0.0f, y2l_ = 0.0f, y1r_ = 0.0f, y2r_ = 0.0f;  // loop filter
    float cut_cached_low_ = std::numeric_limits<float>::quiet_NaN();
    float cut_cached_high_ = std::numeric_limits<float>::quiet_NaN();
    float a_hcut_ = 1.0f;
    float a_lcut_ = 0.0f;
    float sample_rate_ = 48000.0f;
    float max_time_ = k_max_time;
    float glided_ = 0.3f;
    float tape_gain_ = 0.0f;
    float ping_pong_gain_ = 0.0f;
    float bbd_gain_ = 0.0f;
    float wow_phase_ = 0.0f;
    float flutter_phase_ = 0.0f;
    // Per-rate steps of the glide and the three path fades.
    float glide_step_ = 0.0f;
    float bbd_step_ = 0.0f;
    float tape_step_ = 0.0f;
    float ping_pong_step_ = 0.0f;
    bool ring_active_ = true;
    bool bbd_active_ = true;
    bool first_sample_ = true;
    std::uint8_t last_non_bbd_type_ = 0;
};

}  // namespace karvel::effects
