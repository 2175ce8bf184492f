#pragma once
// The factory bank text (UTF-8 JSON), compiled into the module at build time from
// tarnel/src/presets/factory_bank.json.
#include <string_view>

namespace tarnel::presets {

std::string_view factory_bank_text();

}  // namespace tarnel::presets
