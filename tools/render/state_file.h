#pragma once
// A saved state as the plug-in writes it (the JSON record alone, or the CLAP stream with its
// 64-bit length in front) applied to a parameter tree.
#include <string>
#include <string_view>

#include "tarnel/src/params/synth_params.h"

namespace tools::render {

// Applies every parameter of the record that names one; false with `error` when the bytes are
// not a record. Smoothers are settled afterwards.
bool apply_state_bytes(std::string_view bytes, const tarnel::params::SynthParams& params, std::string& error);

}  // namespace tools::render
