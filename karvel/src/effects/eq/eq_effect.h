#pragma once
// The five-band EQ effect: low cut, low shelf, peak, high shelf, high cut in series, in
// double precision on both channels, with its own dry/wet Mix. A band that switches on or
// off fades over 10 ms instead of jumping; a moving setting redesigns its own band (and no
// other) per sample.
#include <array>
#include <cstddef>

#if defined(__SSE2__) || defined(_M_X64) || defined(__x86_64__)
#define KARVEL_EQ_SSE2 1
#endif

#include "karvel/src/effects/eq/eq_band.h"
#include "karvel/src/effects/eq/eq_design.h"
#include "karvel/src/effects/fx_settings.h"
#include "karvel/src/effects/stereo_sample.h"

namespace karvel::effects {

class EqEffect {
public:
    explicit EqEffect(float sample_rate = 48000.0f) { prepare(sample_rate, 0); }

    // Sets the rate and empties every band (no allocation).
    void prepare(float sample_rate, std::size_t max_block);
    // Empties every band and invalidates the cache: the next sample designs every active
    // band and fades it in.
    void reset() noexcept;

    // One stereo sample; returns the mixed output (the EQ blends dry and wet itself).
    StereoSample process(StereoSample in, const EqSettings& settings, float mix) noexcept;
    StereoSample process(StereoSample in, const FxSettings& s) noexcept { return process(in, eq_settings(s), s.eq_mix); }
    // n samples in place; settings[i * stride] is the record of sample i. The same as process
    // sample by sample: each band runs over a stretch of samples in turn, redesigned where its
    // own settings move.
    void process_block(float* left, float* right, std::size_t n, const FxSettings* settings, std::size_t stride) noexcept;

    static EqSettings eq_settings(const FxSettings& s) {
        return {s.eq_lcut, s.eq_lfreq, s.eq_lgain, s.eq_mfreq, s.eq_mgain, s.eq_mq, s.eq_hfreq, s.eq_hgain, s.eq_hcut};
    }

    // For tests and displays: the design a slot runs (kind off when empty) and its fade.
    const EqBand& slot_band(int slot) const { return slots_[slot].band; }
    double slot_fade(int slot) const { return slots_[slot].fade; }
    const BiquadCoeffs& slot_coeffs(int slot) const { return slots_[slot].coeffs; }

private:
    struct Slot {
        EqBand band;
        // Both channels run the same design; states are [left, right] so the two channels
        // step together in one pair of double lanes.
        BiquadCoeffs coeffs;
        alignas(16) double s1[2] = {0.0, 0.0};
        alignas(16) double s2[2] = {0.0, 0.0};
        double fade = 0.0;
        bool fading_out = false;
        // Shelf slots: frequency terms of the matched design, cached on the frequency; the
        // peak slot: its gain and Q terms, cached on those.
        ShelfTerms terms;
        float terms_frequency = -1.0f;
        PeakTerms peak;
        float peak_gain = 0.0f;
        float peak_q = -1.0f;
        // The settings `band` was last looked up from; kept when the slot empties. A gain
        // that keeps a shelf or the peak off decides alone: its frequency and Q may move.
        EqSlotInputs inputs;
        bool inputs_valid = false;
        bool gain_decides = false;

        // Whether these settings give the band looked up last.
        bool holds(const EqSlotInputs& in) const {
            return inputs_valid && (gain_decides ? in.gain == inputs.gain : in.same_as(inputs));
        }

        // Clears the design, the states and the fade; the cached terms and settings stay.
        void empty() {
            band = EqBand{};
            coeffs = BiquadCoeffs{};
            s1[0] = s1[1] = 0.0;
            s2[0] = s2[1] = 0.0;
            fade = 0.0;
            fading_out = false;
        }
    };

    // Looks the slot's band up again when its settings changed, and redesigns it when the
    // band changed.
    void update_slot(int index, const EqSlotInputs& inputs) {
        if (!slots_[index].holds(inputs)) look_up_slot(index, inputs);
    }
    void look_up_slot(int index, const EqSlotInputs& inputs);
    // Slot `index` over n samples of both channels, the settings of sample t in
    // records[t * stride].
    template <int index>
    void run_slot(double* pairs, std::size_t n, const FxSettings* records, std::size_t stride) noexcept;
    // One band over n samples of both channels ([left, right] pairs), fades included.
    void run_band(Slot& slot, double* pairs, std::size_t n) noexcept;
    static void run_stereo_biquad(Slot& slot, double fade, double& xl, double& xr) noexcept;

    std::array<Slot, k_eq_band_count> slots_{};
    double fade_step_ = 0.0;
    float sample_rate_ = 48000.0f;
};

}  // namespace karvel::effects
