// The factory bank reader over arbitrary bytes: it either returns records or an error naming
// a position inside the text, never anything else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>

#include "tarnel/src/presets/bank_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnel::presets;
    const auto result = read_presets_file(std::span<const unsigned char>(data, size));
    if (const auto* error = std::get_if<JsonErrorInfo>(&result)) {
        // An error points into the text: lines counted from 1, at most one past the last.
        std::size_t lines = 1;
        for (std::size_t i = 0; i < size; ++i) lines += data[i] == '\n';
        if (error->line < 1 || error->line > lines || error->column < 1) std::abort();
    }
    return 0;
}
