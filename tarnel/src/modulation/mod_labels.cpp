#include "tarnel/src/modulation/mod_labels.h"

#include <array>
#include <cstddef>

namespace tarnel::modulation {

namespace {
namespace matrix = karvel::params::matrix;

constexpr std::array<std::string_view, matrix::k_mod_destination_count> k_destination_labels = {
    "Off",
    "Pitch",
    "Amp",
    "Line 1 Timbre",
    "Line 2 Timbre",
    "Line 1 Level",
    "Line 2 Level",
    "Detune",
    "Vibrato Depth",
    "Vibrato Rate",
    "FX Filter Cutoff",
    "FX Filter Resonance",
    "FX Filter Mix",
    "FX Distortion Drive",
    "FX Distortion Tone",
    "FX Distortion Mix",
    "FX Chorus Rate",
    "FX Chorus Depth",
    "FX Chorus Mix",
    "FX Flanger Rate",
    "FX Flanger Depth",
    "FX Flanger Feedback",
    "FX Flanger Mix",
    "FX Delay Time",
    "FX Delay Feedback",
    "FX Delay Mix",
    "FX Reverb Size",
    "FX Reverb Damp",
    "FX Reverb Mix",
    "FX EQ Low Gain",
    "FX EQ Mid Freq",
    "FX EQ Mid Gain",
    "FX EQ High Gain",
};
}  // namespace

std::string_view mod_source_label(matrix::ModSource source) { return matrix::mod_source_name(source); }

std::string_view mod_destination_label(matrix::ModDestination destination) {
    const auto code = static_cast<std::size_t>(destination);
    return code < k_destination_labels.size() ? k_destination_labels[code] : k_destination_labels[0];
}

}  // namespace tarnel::modulation
