#pragma once
// One channel of a bucket-brigade delay: a clocked line whose clock (and with it the
// anti-alias filters) follows the delay time, with input and output low-passes, a faint
// clock whine and noise that grow with the time, a DC blocker, a filtered feedback path and
// a soft-saturating write.
#include <cstddef>
#include <cstdint>
#include <limits>

#include "karvel/src/effects/building_blocks/delay_line.h"

namespace karvel::effects {

class BbdLine {
public:
    // The ring holds max_time seconds; the only allocation.
    void prepare(float sample_rate, float max_time, std::uint32_t noise_seed);

    // Clears the ring, clock phase, filter and blocker states. The cached time, its
    // coefficients and the noise generator carry on.
    void reset() noexcept;

    // One sample: x in, the line's output out. time in seconds, fb the loop gain, a_hcut and
    // a_lcut the delay's loop-filter coefficients.
    float process(float x, float time, float fb, float a_hcut, float a_lcut) noexcept;

    // process on a left and a right line at the same settings, interleaved; xl and xr are
    // replaced by the outputs. Same results as two process calls.
    static void process_pair(BbdLine& left, BbdLine& right, float& xl, float& xr, float time, float fb, float a_hcut,
                             float a_lcut) noexcept;

    // process_pair over n samples in place, time[i] and fb[i] the settings of sample i, the
    // loop filter's coefficients held. The same results as n process_pair calls; the two
    // lines' filters run side by side in lanes.
    static void process_pair_run(BbdLine& left, BbdLine& right, float* xl, float* xr, std::size_t n, const float* time,
                                 const float* fb, float a_hcut, float a_lcut) noexcept;

    // Takes over the clock and filter coefficients of a line run at the same time, so a
    // stereo pair designs them once per change instead of twice.
    void adopt_timing(const BbdLine& other) noexcept {
        cached_time_ = other.cached_time_;
        clock_hz_ = other.clock_hz_;
        filter_hz_ = other.filter_hz_;
        c_out1_ = other.c_out1_;
        c_out2_ = other.c_out2_;
        c_fb_ = other.c_fb_;
        c_in_ = other.c_in_;
        read_pos_ = other.read_pos_;
        age_ = other.age_;
        clock_step_ = other.clock_step_;
    }

    float clock_hz() const noexcept { return clock_hz_; }
    float filter_hz() const noexcept { return filter_hz_; }

private:
    void update_time(float t) noexcept;
    // The clock, line read, noise and whine of process_lanes for line c of `lines`, up to the
    // value the output filters take in.
    static float line_input(BbdLine* const* lines, int c, float time, float& tone_phase, float& tone_sine) noexcept;
    template <int N>
    static void process_lanes(BbdLine* const* lines, float* io, float time, float fb, float a_hcut, float a_lcut) noexcept;

    DelayLine ring_;
    float h1_ = 0.0f;  // feedback high cut
    float h2_ = 0.0f;  // feedback low cut
    float dc_x1_ = 0.0f;
    float dc_y1_ = 0.0f;
    float c_out1_ = 0.0f;  // 1.0 fc
    float c_out2_ = 0.0f;  // 0.85 fc
    float c_fb_ = 0.0f;    // 0.7 fc
    float c_in_ = 0.0f;    // 1.2 fc
    float sample_rate_ = 48000.0f;
    float max_time_ = 2.5f;
    float in_lp_ = 0.0f;
    float out1_ = 0.0f;
    float out2_ = 0.0f;
    float fb_lp_ = 0.0f;
    float r38_ = 0.0f;
    std::uint32_t noise_ = 1;
    float clock_phase_ = 0.0f;
    float cached_time_ = std::numeric_limits<float>::quiet_NaN();
    float clock_hz_ = 0.0f;
    float filter_hz_ = std::numeric_limits<float>::quiet_NaN();  // fc the coefficients hold
    // Derived from the cached time as well.
    float read_pos_ = 1.0f;
    float age_ = 0.0f;
    float clock_step_ = 0.0f;
};

}  // namespace karvel::effects
