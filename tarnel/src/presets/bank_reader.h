#pragma once
// Reads the factory bank text into records. Strict: the first problem ends the read with an
// error naming its line and column; there is no partial result. Pure function of the bytes
// (no globals, no locale), so it can be driven by a fuzzer as well as by the bank build.
#include <cstddef>
#include <span>
#include <string_view>
#include <variant>

#include "tarnel/src/presets/json_pull_reader.h"
#include "tarnel/src/presets/preset.h"

namespace tarnel::presets {

// Records and enumerations may nest at most this deep; values that are skipped do not count.
inline constexpr int kBankMaxDepth = 128;

using BankReadResult = std::variant<PresetsFile, JsonErrorInfo>;

BankReadResult read_presets_file(std::string_view text, int max_depth = kBankMaxDepth);
BankReadResult read_presets_file(std::span<const unsigned char> bytes, int max_depth = kBankMaxDepth);

// The bank's spellings of the enumerations, in index order.
std::string_view line_select_bank_name(LineSelect v);
std::string_view line_modulation_bank_name(LineModulation v);
std::string_view waveform_bank_name(Waveform v);
std::string_view vibrato_wave_bank_name(VibratoWave v);

}  // namespace tarnel::presets
