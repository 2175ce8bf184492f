#pragma once
// Numeric helpers with defined behaviour at the edges: NaN, infinities and values that do
// not fit the target type. std::max, std::min and std::clamp propagate or mishandle NaN and
// a float-to-int cast out of range is undefined behaviour, so audio and parsing code uses
// these instead.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>

namespace karvel::num {

// max/min that ignore a NaN operand: the other operand wins; both NaN gives NaN. Equal
// operands (-0 and +0 included) give the second one. Written as compare-selects so they
// inline to maxss/minss (plus one NaN test when `b` is not a constant); std::fmax/std::fmin
// are library calls on x86-64, and these sit on per-sample paths.
constexpr float max_ignore_nan(float a, float b) { return b != b ? a : (a > b ? a : b); }
constexpr float min_ignore_nan(float a, float b) { return b != b ? a : (a < b ? a : b); }
constexpr double max_ignore_nan(double a, double b) { return b != b ? a : (a > b ? a : b); }
constexpr double min_ignore_nan(double a, double b) { return b != b ? a : (a < b ? a : b); }

// Clamp where a NaN input lands on `lo` (max first, then min, both ignoring NaN).
constexpr float clamp_ignore_nan(float x, float lo, float hi) { return min_ignore_nan(max_ignore_nan(x, lo), hi); }
constexpr double clamp_ignore_nan(double x, double lo, double hi) { return min_ignore_nan(max_ignore_nan(x, lo), hi); }

// Clamp that maps a NaN input to an explicit fallback.
inline float clamp_or(float x, float lo, float hi, float if_nan) {
    return std::isnan(x) ? if_nan : clamp_ignore_nan(x, lo, hi);
}

// Float to integer like a saturating language cast: NaN gives 0, values beyond the
// target's range give its limits, everything else truncates toward zero.
template <typename Int, typename Float>
constexpr Int saturating_cast(Float x) {
    static_assert(std::is_integral_v<Int> && std::is_floating_point_v<Float>);
    if (x != x) return 0;
    constexpr Float lo = static_cast<Float>(std::numeric_limits<Int>::min());
    // The largest Float strictly below max+1: 2^N is exactly representable, so compare with it.
    // NOLINTNEXTLINE(bugprone-integer-division): max / 2 + 1 is exactly 2^(N-1)
    constexpr Float hi_excl = static_cast<Float>(std::numeric_limits<Int>::max() / 2 + 1) * Float(2);
    if (x <= lo) return std::numeric_limits<Int>::min();
    if (x >= hi_excl) return std::numeric_limits<Int>::max();
    return static_cast<Int>(x);
}

// Round half away from zero, then saturate into Int (NaN gives 0).
template <typename Int = std::int32_t, typename Float>
inline Int round_saturating(Float x) {
    return saturating_cast<Int>(std::round(x));
}

// Round half away from zero in floating point.
inline float round_half_away(float x) { return std::round(x); }
inline double round_half_away(double x) { return std::round(x); }

// Sign with sign(0) = 0 and sign(NaN) = 0.
inline float sign_or_zero(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

inline bool is_finite(float x) { return std::isfinite(x); }
inline bool is_finite(double x) { return std::isfinite(x); }

// The value itself when finite, otherwise the fallback.
inline float finite_or(float x, float fallback) { return std::isfinite(x) ? x : fallback; }
inline double finite_or(double x, double fallback) { return std::isfinite(x) ? x : fallback; }

// Saturating 32-bit integer addition.
inline std::int32_t add_saturating(std::int32_t a, std::int32_t b) {
    const std::int64_t s = static_cast<std::int64_t>(a) + b;
    if (s > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (s < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(s);
}

// The numeric identifier hosts store for a parameter: h = h * 31 + byte over the UTF-8
// text with 32-bit wrap-around, top bit cleared.
constexpr std::uint32_t param_id_hash(std::string_view id) {
    std::uint32_t h = 0;
    for (char c : id) h = h * 31u + static_cast<std::uint8_t>(c);
    return h & 0x7fffffffu;
}

}  // namespace karvel::num
