#pragma once
// What the modulation views take from the instrument they edit, handed in by the application
// that builds them (through ModUiState): the destinations' names, how a route's amount reads,
// and where a route moves an effect parameter.
#include <cstdint>
#include <string>
#include <string_view>

#include "karvel/src/params/model/float_parameter.h"
#include "wendral/src/modulation/mod_sources.h"

namespace wendral::modulation {

struct ModInstrument {
    // "Off" for 0, then the names of destinations 1..k_last_destination ("Pitch" .. "FX EQ High
    // Gain"); called only with 0..k_last_destination.
    std::string_view (*destination_label)(std::uint8_t destination) = nullptr;
    // The text of a route's amount; is_pitch for the Pitch destination (1).
    std::string (*amount_text)(bool is_pitch, float amount) = nullptr;
    // The plain value of an effect parameter at plain `current` moved by a normalized `offset`,
    // as the engine moves it.
    float (*modulated_value)(const karvel::params::FloatParameter& param, float current, float offset) = nullptr;

    // The destination's name; "Off" outside 1..k_last_destination.
    std::string_view destination_name(std::uint8_t d) const { return destination_label(d <= k_last_destination ? d : 0); }
};

// Names every destination "Off", shows no amount and moves nothing: what a state holds until
// the application hands it the instrument.
inline constexpr ModInstrument k_no_instrument{
    [](std::uint8_t) { return std::string_view("Off"); }, [](bool, float) { return std::string(); },
    [](const karvel::params::FloatParameter&, float current, float) { return current; }};

}  // namespace wendral::modulation
