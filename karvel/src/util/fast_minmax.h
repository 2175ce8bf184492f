#pragma once
// Inline min/max/clamp against a bound that is never NaN, for per-sample audio code.
// std::fmin/std::fmax are library calls on x86-64 (their NaN rules do not map onto one
// instruction); these compile to a single minss/maxss and keep the same answer whenever the
// bound is a number: a NaN x gives the bound.
namespace karvel::num {

template <typename T>
constexpr T max_to(T x, T bound) { return x > bound ? x : bound; }

template <typename T>
constexpr T min_to(T x, T bound) { return x < bound ? x : bound; }

// Clamp into [lo, hi]; NaN gives lo, like fmin(fmax(x, lo), hi).
template <typename T>
constexpr T clamp_to(T x, T lo, T hi) { return min_to(max_to(x, lo), hi); }

}  // namespace karvel::num
