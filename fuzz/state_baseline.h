#pragma once
// What the two state-loader targets share: the state every input starts from, a byte
// comparison libFuzzer does not watch, and the checks after each fuzzed load.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "wrapper/core/instance.h"
#include "wrapper/core/plugin.h"

namespace fuzz {

// The saved record of an instance with its parameters away from their defaults (all but two
// of 299; those two land on their default step) and a zoom that is not the default one. A rejected load that changed anything at all then shows in
// the saved bytes, also when it wrote default values. Loading it is also how the targets
// return to a known state after an accepted input, so each input's outcome is its own.
inline std::string baseline_record() {
    wrapper::Instance inst(wrapper::create_plugin());
    const auto& table = inst.params();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const float d = table[i].ref.default_normalized();
        inst.set_param_normalized(
            i, d < 0.5f ? 0.5f + 0.004f * static_cast<float>(i % 101) : 0.1f + 0.003f * static_cast<float>(i % 97));
    }
    inst.plugin().restore_fields({{"ui-zoom", "0.8"}});
    return inst.save_record();
}

// Byte equality without memcmp: libFuzzer's memcmp hook would take every comparison of two
// saved states (kilobytes, every input) as a mutation hint, which costs time and helps nothing.
__attribute__((no_sanitize("coverage"))) inline bool same_bytes(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    std::size_t i = 0;
    std::uint64_t diff = 0;
    for (; i + 8 <= a.size(); i += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, p + i, 8);
        std::memcpy(&y, q + i, 8);
        diff |= x ^ y;
    }
    for (; i < a.size(); ++i) diff |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i] ^ q[i]));
    return diff == 0;
}

// After one fuzzed load (`fx` has save(), load(bytes) and the baseline it started from):
// a rejected state must leave the instance as it was; an accepted one must save bytes that
// load again to the same bytes. Then the instance goes back to the common starting state.
template <typename Fixture>
void check_after_load(Fixture& fx, bool accepted) {
    if (!accepted) {
        if (!same_bytes(fx.save(), fx.baseline)) std::abort();  // a rejected state changed the instance
        return;
    }
    const std::string saved = fx.save();
    if (!fx.load(saved)) std::abort();
    if (!same_bytes(fx.save(), saved)) std::abort();  // saving is not a fixed point of loading
    if (!fx.load(fx.baseline)) std::abort();          // back to the common starting state
}

}  // namespace fuzz
