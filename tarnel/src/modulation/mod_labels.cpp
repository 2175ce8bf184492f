/*
 * Looks up display labels for modulation sources and destinations. Source names come straight from
 * the parameter code, while destination labels sit in one table indexed by destination code, built
 * at compile time from a fixed list and the effect descriptions.
 */
#include "tarnel/src/modulation/mod_labels.h"

#include <array>
#include <cstddef>

#include "karvel/src/params/fx/fx_mod_targets.h"

namespace tarnel::modulation {

namespace {
namespace matrix = karvel::params::matrix;

namespace fx = karvel::params::fx;

// Order matters: a label's position is its destination code.
constexpr std::array<std::string_view, fx::k_fx_first_mod_destination> k_voice_destination_labels = {
    "Off",          "Pitch",        "Amp",    "Line 1 Timbre", "Line 2 Timbre",
    "Line 1 Level", "Line 2 Level", "Detune", "Vibrato Depth", "Vibrato Rate",
};

// The voice destinations, then the effect destinations as their descriptions name them.
consteval std::array<std::string_view, matrix::k_mod_destination_count> destination_labels() {
    std::array<std::string_view, matrix::k_mod_destination_count> out{};
    for (std::size_t i = 0; i < k_voice_destination_labels.size(); ++i) out[i] = k_voice_destination_labels[i];
    // An effect field's index counts from the first effect code, so index 0 lands right after the
    // ten labels above.
    fx::visit_fx_descriptions([&]<const auto & D>() {
        for (const auto& f : D.fields)
            if (f.mod_index != fx::k_no_fx_mod_index) out[fx::k_fx_first_mod_destination + f.mod_index] = f.mod_label;
    });
    // Throwing during compile-time evaluation stops the build, so a code left without a label
    // cannot go unnoticed.
    for (std::string_view label : out)
        if (label.empty()) throw "a destination without a label";
    return out;
}

constexpr std::array<std::string_view, matrix::k_mod_destination_count> k_destination_labels = destination_labels();
}  // namespace

std::string_view mod_source_label(matrix::ModSource source) { return matrix::mod_source_name(source); }

std::string_view mod_destination_label(matrix::ModDestination destination) {
    const auto code = static_cast<std::size_t>(destination);
    return code < k_destination_labels.size() ? k_destination_labels[code] : k_destination_labels[0];
}

}  // namespace tarnel::modulation
