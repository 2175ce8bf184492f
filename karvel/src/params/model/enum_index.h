#pragma once
// Turning a stored variant index into an enumeration value: indices outside the variant list
// are clamped first, so no table is ever indexed with an unchecked value.
#include <cstddef>
#include <cstdint>

namespace karvel::params {

template <typename E, std::size_t N>
constexpr E enum_from_index(std::int32_t index) {
    static_assert(N > 0);
    if (index < 0) return static_cast<E>(0);
    if (static_cast<std::size_t>(index) >= N) return static_cast<E>(N - 1);
    return static_cast<E>(index);
}

// Index clamped into 0..N-1.
template <std::size_t N>
constexpr std::size_t clamped_index(std::int64_t index) {
    static_assert(N > 0);
    return index < 0 ? 0 : (static_cast<std::size_t>(index) >= N ? N - 1 : static_cast<std::size_t>(index));
}

}  // namespace karvel::params
