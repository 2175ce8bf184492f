#pragma once
// The non-finite floats the suites feed to code that must survive them.
#include <limits>

namespace tarnel_test {

inline constexpr float k_nan = std::numeric_limits<float>::quiet_NaN();
inline constexpr float k_inf = std::numeric_limits<float>::infinity();

}  // namespace tarnel_test
