#pragma once
// The factory bank: the immutable list of factory presets, built once on first use from the
// bank text compiled into the module and shared by every instance in the process.
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnel::presets {

// Number of presets in the bank (at least 1); builds the bank on first use.
std::size_t factory_preset_count();

// Name of preset max(index, 0) clamped to count - 1: the "Preset" parameter's value text.
std::string factory_preset_name(std::int32_t index);

}  // namespace tarnel::presets
