#pragma once
// The reverb effect: a stereo pre-delay of up to a quarter second, three complete
// reverberators (Room, Hall, Plate) side by side, and a width stage. Switching the type
// cross-fades the feed over 20 ms while the old type rings out; a type is switched off only
// once its tail has stayed silent for 0.1 s. Size and Damping are smoothed over 50 ms and
// turned into coefficients at most every 32 samples.
#include <array>
#include <cstddef>
#include <cstdint>

#include "karvel/src/effects/building_blocks/delay_line.h"
#include "karvel/src/effects/fx_settings.h"
#include "karvel/src/effects/plate/plate_reverb.h"
#include "karvel/src/effects/reverb/hall_reverb.h"
#include "karvel/src/effects/reverb/room_reverb.h"
#include "karvel/src/effects/stereo_sample.h"

namespace karvel::effects {

// Reverb type indexes, as in the Reverb Type choice.
inline constexpr std::size_t k_reverb_room = 0;
inline constexpr std::size_t k_reverb_hall = 1;
inline constexpr std::size_t k_reverb_plate = 2;
inline constexpr std::size_t k_reverb_type_count = 3;

// A type byte as a table index: anything past the last type means the last type.
constexpr std::size_t reverb_type_index(std::uint8_t type) {
    return type < k_reverb_type_count ? type : k_reverb_type_count - 1;
}

struct ReverbRunBuffers;  // a run's working samples (reverb_effect.cpp)

struct ReverbEffect {
    RoomReverb room;
    HallReverb hall;
    PlateReverb plate;
    DelayLine predelay_left;
    DelayLine predelay_right;
    std::uint64_t predelay_target = 0;  // samples
    std::uint64_t old_tap = 0;
    std::uint64_t new_tap = 0;
    float last_size = 0.5f;  // smoothed values at the last coefficient update
    float last_damping = 0.5f;
    float sample_rate = 48000.0f;
    std::array<float, k_reverb_type_count> type_gain{};
    std::array<std::uint32_t, k_reverb_type_count> silence_count{};
    float predelay_fade = 1.0f;  // 1 when no pre-delay fade runs
    float smoothed_size = 0.5f;
    float smoothed_damping = 0.5f;
    float smoothing = 0.0f;  // 50 ms one-pole
    std::uint32_t update_count = 0;
    float type_step = 0.0f;      // 20 ms linear ramp
    float predelay_step = 0.0f;  // 20 ms linear ramp
    std::uint32_t silence_limit = 0;
    std::array<bool, k_reverb_type_count> active{true, true, true};
    bool first = true;  // the next sample snaps every ramp to its target

    explicit ReverbEffect(float rate = 48000.0f) { prepare(rate); }

    // Builds all three types and the pre-delay rings for the rate; the only allocation.
    void prepare(float rate, std::size_t max_block = 0);

    // The chain's reset of the effect: all three types and both pre-delay rings cleared, and
    // the next sample snaps to its settings. The Hall's and Plate's modulation keep running.
    void reset() noexcept;

    // One stereo sample, mixed with the dry input by reverb_mix (the chain uses this).
    StereoSample process(StereoSample in, const FxSettings& settings) noexcept;
    // n samples in place; settings[i * stride] is the record of sample i. The same as process
    // sample by sample.
    void process_block(float* left, float* right, std::size_t n, const FxSettings* settings, std::size_t stride) noexcept;

    // One stereo sample of the wet signal after the width stage, before any mix. The echo
    // display runs this offline; `process` is this followed by the mix.
    StereoSample process_wet(StereoSample in, float size, float damping, float width, std::uint8_t type) noexcept;

    // The chain's per-block pre-delay (see reverb_set_predelay).
    void set_predelay(float seconds) noexcept;

    // Largest pre-delay the rings allow, in samples.
    std::uint64_t max_predelay() const noexcept { return predelay_left.length() - 4; }

private:
    // Whether a run of the selected type may go a block at a time: it alone runs, at full
    // feed, no pre-delay fade waits, and the type can run blocks (the Room once its rings are
    // written through, the Hall and the Plate always). Size and Damping may move.
    bool runs_in_blocks(std::size_t selected) const noexcept;
    // Size and Damping stand still with these settings: a smoothing step changes neither and
    // no coefficient update waits for the next check.
    bool standing_for(const FxSettings& settings) const noexcept;
    // n samples (at most 64; for the Room at most its shortest line) of the selected type,
    // runs_in_blocks(selected): the smoothing steps and coefficient updates are worked out
    // sample by sample and split the type's blocks where the coefficients change. `standing`:
    // standing_for(settings[0]) and every record of the run is that one (stride 0).
    void process_run(float* left, float* right, std::size_t n, const FxSettings* settings, std::size_t stride,
                     std::size_t selected, bool standing) noexcept;
    // The steps of a run: the inputs through the pre-delay; the width and mix of a standing
    // run, or the smoothing and coefficient updates sample by sample, which run the type up to
    // each update and return where the rest starts; the type from `from` to `to`.
    void feed_predelay(const float* left, const float* right, std::size_t n, ReverbRunBuffers& run) noexcept;
    void hold_settings(const FxSettings& s, std::size_t n, ReverbRunBuffers& run) noexcept;
    std::size_t follow_settings(const FxSettings* settings, std::size_t stride, std::size_t n, std::size_t selected,
                                ReverbRunBuffers& run) noexcept;
    void process_type(std::size_t selected, ReverbRunBuffers& run, std::size_t from, std::size_t to) noexcept;
    float read_predelay(const DelayLine& ring, std::uint64_t delay) const noexcept;
    void reset_type(std::size_t type) noexcept;
};

// Sets the pre-delay target: clamp(seconds, 0, 0.25) s in whole samples, at most
// max_predelay(); a non-finite value leaves the target unchanged.
void reverb_set_predelay(ReverbEffect& reverb, float seconds) noexcept;

// Recomputes one type's coefficients from the smoothed size and damping.
void reverb_update_coeffs(ReverbEffect& reverb, std::size_t type) noexcept;

}  // namespace karvel::effects
