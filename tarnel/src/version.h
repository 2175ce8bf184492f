/*
 * Defines the tarnel version as one compile-time string for its includers.
 */
#pragma once

namespace tarnel {
inline constexpr const char* k_version = "0.1.0";
}
