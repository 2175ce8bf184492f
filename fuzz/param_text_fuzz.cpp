// Typed text to a value for every parameter of the synth tree. Input: two bytes choose the
// parameter, four more give a normalized value for value_text, the rest is the typed text.
// A text that reads gives a finite normalized value in 0..1; reading never changes the
// parameter, and neither does a text that does not read.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "tarnel/src/params/synth_params.h"

namespace {

const karvel::params::ParamList& params() {
    static const auto tree = tarnel::params::SynthParams::create();
    static const auto list = tree->list_params();
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)params();  // built before the first input, so it is not timed as part of one
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& list = params();
    if (size < 6 || list.empty()) return 0;
    const std::size_t index = (std::size_t{data[0]} | std::size_t{data[1]} << 8) % list.size();
    float normalized = 0.0f;
    std::memcpy(&normalized, data + 2, sizeof normalized);
    const std::string_view text(reinterpret_cast<const char*>(data + 6), size - 6);
    const karvel::params::ParamRef& p = list[index].param;

    const float before = p.unmodulated_normalized_value();
    const auto parsed = p.text_to_normalized(text);
    if (parsed && !(std::isfinite(*parsed) && *parsed >= 0.0f && *parsed <= 1.0f)) std::abort();
    const float after_read = p.unmodulated_normalized_value();
    if (std::memcmp(&before, &after_read, sizeof before) != 0) std::abort();

    // The text of any value a host may ask about, NaN and infinities included, then of the
    // parsed one: both must be readable strings and leave the parameter alone.
    (void)p.value_text(normalized, true);
    if (parsed) (void)p.value_text(*parsed, false);
    const float after = p.unmodulated_normalized_value();
    if (std::memcmp(&before, &after, sizeof before) != 0) std::abort();
    return 0;
}
