#pragma once
// The texts the editor shows for modulation sources and destinations. Hosts see the
// parameters' own variant names ("Line1Dcw"); the editor uses these labels ("Line 1 Timbre").
#include <string_view>

#include "karvel/src/params/matrix/mod_destination.h"
#include "karvel/src/params/matrix/mod_source.h"

namespace tarnel::modulation {

// "Env 1" .. "Pedal latch".
std::string_view mod_source_label(karvel::params::matrix::ModSource source);

// "Off", "Pitch", "Amp", "Line 1 Timbre" .. "FX EQ High Gain"; an unknown code reads as "Off".
std::string_view mod_destination_label(karvel::params::matrix::ModDestination destination);

}  // namespace tarnel::modulation
