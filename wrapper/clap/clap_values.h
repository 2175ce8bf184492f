#pragma once
// Parameter values and texts as CLAP carries them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "wrapper/core/param_access.h"
#include "wrapper/core/param_table.h"

namespace wrapper::clap {

// Copies a UTF-8 text into a fixed field, cut at a whole code point when it does not fit.
inline void copy_text(char* dst, std::size_t size, const std::string& src) {
    if (size == 0) return;
    std::size_t n = std::min(src.size(), size - 1);
    if (n < src.size()) {
        while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

// The CLAP value range of a parameter is 0..max with max = step count (1 when continuous).
inline double clap_max(const ParamInfo& p) {
    const auto steps = params::step_count(p.ref);
    return steps && *steps > 0 ? static_cast<double>(*steps) : 1.0;
}

// A normalized value as the CLAP host sees it: 0..max. A stepped parameter's value is the
// whole step it stands for; the float normalized form alone would give 9.9999998 for 10.
inline double clap_value(const ParamInfo& p, float normalized) {
    const double v = static_cast<double>(normalized) * clap_max(p);
    return params::step_count(p.ref) ? std::round(v) : v;
}

}  // namespace wrapper::clap
