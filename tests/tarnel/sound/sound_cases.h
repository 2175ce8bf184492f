#pragma once
// The performances the sound reference holds: every factory preset, then a few patches that
// reach what the presets leave alone (LFOs, modulation envelopes, the matrix, glide, the
// effects one by one and all together). Each case is played through the whole engine at
// 48 kHz: a staggered chord, host automation ramps, bend, pressure, a voice steal, the
// sustain pedal, the release and the tails.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnel_test::sound {

inline constexpr double k_sample_rate = 48000.0;
inline constexpr std::uint32_t k_block = 256;
inline constexpr std::uint32_t k_frames = 96000;  // two seconds

// What is kept of one render: the level of every window and a few stretches sample by
// sample. A level differs from the reference's by at most the largest per-sample error, so
// the levels bound the error over the whole render and the stretches show it exactly.
inline constexpr std::uint32_t k_window = 960;  // 20 ms
inline constexpr std::uint32_t k_windows = k_frames / k_window;
inline constexpr std::uint32_t k_stretch_length = 32;
inline constexpr std::uint32_t k_stretch_starts[] = {4800, 30000, 49000, 70000};
inline constexpr std::uint32_t k_stretch_count = sizeof(k_stretch_starts) / sizeof(k_stretch_starts[0]);

struct Fingerprint {
    float peak = 0.0f;             // largest |sample| of either channel
    std::vector<float> rms_left;   // per window
    std::vector<float> rms_right;  // per window
    std::vector<float> rms_slope;  // per window: rms of the mid signal's sample-to-sample change
    std::vector<float> stretches;  // per stretch: k_stretch_length left samples, then as many right
};

// Size of one fingerprint in floats, as the reference file stores it.
inline constexpr std::size_t k_fingerprint_floats = 1 + 3 * k_windows + 2 * k_stretch_count * k_stretch_length;

struct SoundCase {
    std::string id;  // unique, at most 31 bytes: the preset id, or a patch name
    std::size_t preset;
    int patch;  // 0 for the preset as it is; else one of the patches in sound_cases.cpp
};

// Every case, in reference order.
const std::vector<SoundCase>& sound_cases();

// Renders one case and reduces it to its fingerprint.
Fingerprint render_fingerprint(const SoundCase& c);

// The full output of one case (left, right), for a closer look.
void render_case(const SoundCase& c, std::vector<float>& left, std::vector<float>& right);

Fingerprint fingerprint_of(const std::vector<float>& left, const std::vector<float>& right);

// The largest difference the two fingerprints admit: of the stretches sample by sample, of
// the window levels, and of the slope levels (halved: a sample's error counts twice in a
// difference). Every one of them is at most the largest per-sample error of the renders.
float fingerprint_error(const Fingerprint& reference, const Fingerprint& actual);

}  // namespace tarnel_test::sound
