#pragma once
// Builds a std::array of parameters (or groups), which are not default-constructible, from a
// function of the element index.
#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace karvel::params {

template <std::size_t N, typename F, std::size_t... I>
auto make_param_array_impl(F&& make, std::index_sequence<I...>) {
    return std::array<std::decay_t<decltype(make(std::size_t{0}))>, N>{make(I)...};
}

template <std::size_t N, typename F>
auto make_param_array(F&& make) {
    return make_param_array_impl<N>(std::forward<F>(make), std::make_index_sequence<N>{});
}

}  // namespace karvel::params
