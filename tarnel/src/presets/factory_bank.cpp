/*
 * Builds the factory bank and serves presets and names from it. Text goes through the strict
 * reader, then each line of each preset has its end steps repaired and its envelopes converted. A
 * read error or an empty list ends in a fatal error, which is what lets the lookups clamp an index
 * without testing for an empty bank.
 */
#include "tarnel/src/presets/factory_bank.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <variant>

#include "karvel/src/util/fatal.h"
#include "tarnel/src/presets/bank_reader.h"
#include "tarnel/src/presets/envelope_conversion.h"
#include "tarnel/src/presets/factory_bank_text.h"

namespace tarnel::presets {

namespace {

// Relaxed order is enough because this is a bare count; no other data is published through it.
std::atomic<std::size_t> g_build_count{0};

void convert_line(LineValues& line) {
    for (QvEnvelope* env : {&line.dco_env, &line.dcw_env, &line.dca_env}) repair_end_step(*env);
    convert_envelope_scale(line.dco_env, EnvelopeKind::Dco);
    convert_envelope_scale(line.dcw_env, EnvelopeKind::Dcw);
    convert_envelope_scale(line.dca_env, EnvelopeKind::Dca);
}

}  // namespace

// Needs a non-empty list, since size() - 1 would wrap around at 0.
const Preset& FactoryBank::preset(std::size_t index) const { return presets[std::min(index, presets.size() - 1)]; }

FactoryBank build_factory_bank(std::string_view text) {
    BankReadResult read = read_presets_file(text, kBankMaxDepth);
    if (const auto* error = std::get_if<JsonErrorInfo>(&read)) {
        karvel::fatal_error("qv/src/presets.json failed to parse \xE2\x80\x94 re-run tools/qv_decode.py: " +
                            error->describe());
    }
    FactoryBank bank;
    bank.presets = std::move(std::get<PresetsFile>(read).presets);
    if (bank.presets.empty()) {
        karvel::fatal_error("presets.json is empty \xE2\x80\x94 at minimum it must contain the `init` preset");
    }
    for (Preset& p : bank.presets) {
        convert_line(p.values.line1);
        convert_line(p.values.line2);
    }
    return bank;
}

FactoryBank load_factory_presets() {
    // Counted here and not in build_factory_bank(), so building from other text leaves the count
    // alone.
    g_build_count.fetch_add(1, std::memory_order_relaxed);
    return build_factory_bank(factory_bank_text());
}

const FactoryBank& factory_bank() {
    // A function-local static: exactly one caller builds, concurrent first callers wait.
    static const FactoryBank bank = load_factory_presets();
    return bank;
}

std::size_t factory_preset_count() { return factory_bank().count(); }

std::string factory_preset_name(std::int32_t index) {
    // Negative values are raised to 0 before the cast; otherwise -1 would become a huge index and
    // select the last preset.
    return factory_bank().preset(static_cast<std::size_t>(std::max<std::int32_t>(index, 0))).name;
}

std::string_view preset_name(std::size_t index) { return factory_bank().preset(index).name; }

void preset_name(std::size_t index, std::string& sink) { sink += preset_name(index); }

std::size_t factory_bank_build_count() { return g_build_count.load(std::memory_order_relaxed); }

}  // namespace tarnel::presets
