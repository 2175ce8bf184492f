/*
 * A small value type: flags are read with bit tests and added through copies.
 */
#pragma once
// Host-facing flags of a parameter: a 32-bit bit set.
#include <cstdint>

namespace karvel::params {

struct ParamHostFlags {
    static constexpr std::uint32_t bypass = 1;
    // Stored as the negative, so that the zero default means automatable.
    static constexpr std::uint32_t not_automatable = 2;
    static constexpr std::uint32_t hidden = 4;

    std::uint32_t bits = 0;

    constexpr bool is_bypass() const { return (bits & bypass) != 0; }
    constexpr bool is_automatable() const { return (bits & not_automatable) == 0; }
    constexpr bool is_hidden() const { return (bits & hidden) != 0; }
    // Leaves this object unchanged; the caller must assign the result, as add_flags does.
    constexpr ParamHostFlags with(std::uint32_t more) const { return ParamHostFlags{bits | more}; }
    friend constexpr bool operator==(ParamHostFlags, ParamHostFlags) = default;
};

}  // namespace karvel::params
