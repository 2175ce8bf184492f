#pragma once
// The factory bank: the immutable list of factory presets, built once on first use from the
// bank text compiled into the module and shared by every instance in the process. The first
// caller on any thread builds it; callers arriving meanwhile wait; later reads take no lock.
// A bank that does not read, or holds no preset, is a broken build and stops the program.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel/src/presets/preset.h"

namespace tarnel::presets {

struct FactoryBank {
    std::vector<Preset> presets;  // bank order; a preset's position is its "Preset" value

    std::size_t count() const { return presets.size(); }
    // Preset min(index, count - 1); the bank is never empty once built.
    const Preset& preset(std::size_t index) const;
};

// The built bank (builds it on first use).
const FactoryBank& factory_bank();

// The build: reads the text compiled into the module, repairs end steps and converts every
// envelope to the parameter scale. Run once by factory_bank(); stops the program on a bank
// that does not read or is empty.
FactoryBank load_factory_presets();

// The same build over any bank text (the compiled-in one in a shipped module).
FactoryBank build_factory_bank(std::string_view text);

// Number of presets in the bank (at least 1); builds the bank on first use.
std::size_t factory_preset_count();

// Name of preset max(index, 0) clamped to count - 1: the "Preset" parameter's value text.
std::string factory_preset_name(std::int32_t index);

// Name of preset min(index, count - 1), valid for the life of the module.
std::string_view preset_name(std::size_t index);
// Appends exactly that name to `sink`.
void preset_name(std::size_t index, std::string& sink);

// How many times the compiled-in bank has been parsed in this process (0 before first use,
// then 1 for good).
std::size_t factory_bank_build_count();

}  // namespace tarnel::presets
