// Placeholder bank until the bank reader lands: one "init" preset.
#include "tarnel/src/presets/factory_bank.h"

namespace tarnel::presets {

std::size_t factory_preset_count() { return 1; }

std::string factory_preset_name(std::int32_t) { return "Init"; }

}  // namespace tarnel::presets
