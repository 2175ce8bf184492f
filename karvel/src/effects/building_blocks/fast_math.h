#pragma once
// Polynomial stand-ins for the few libm calls the effects make per sample, accurate to about
// one or two units in the last place of a float over the ranges their callers use. Plain
// arithmetic only: no tables, no branches but the range checks.
#include <cstdint>
#include <cstring>

namespace karvel::effects::fast {

// e^x for x in about [-87, 88]; outside that the result saturates toward 0 or a large value
// (callers keep their arguments well inside).
inline float exp(float x) noexcept {
    x = x < -87.0f ? -87.0f : (x > 88.0f ? 88.0f : x);
    // x = n ln 2 + r with |r| <= ln 2 / 2; ln 2 split in two for an exact product n * hi.
    const float n = static_cast<float>(static_cast<std::int32_t>(x * 1.44269504f + (x >= 0.0f ? 0.5f : -0.5f)));
    const float r = (x - n * 0.693359375f) - n * -2.12194440e-4f;
    // e^r = 1 + r + r^2 p(r), p of degree 5 fitted on the reduced range.
    float p = 1.9875691e-4f;
    p = p * r + 1.3981999e-3f;
    p = p * r + 8.3334519e-3f;
    p = p * r + 4.1665795e-2f;
    p = p * r + 1.6666665e-1f;
    p = p * r + 5.0000001e-1f;
    p = p * r * r + r + 1.0f;
    const std::int32_t bits = (static_cast<std::int32_t>(n) + 127) << 23;
    float scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return p * scale;
}

// ln(1 + t) for t in [0, 1]: with s = t / (2 + t) (at most 1/3), ln(1 + t) = 2 atanh(s).
inline float log1p_unit(float t) noexcept {
    const float s = t / (2.0f + t);
    const float z = s * s;
    float p = 2.0f / 15.0f;
    p = p * z + 2.0f / 13.0f;
    p = p * z + 2.0f / 11.0f;
    p = p * z + 2.0f / 9.0f;
    p = p * z + 2.0f / 7.0f;
    p = p * z + 2.0f / 5.0f;
    p = p * z + 2.0f / 3.0f;
    return s * 2.0f + s * z * p;
}

// ln x for a positive normal finite x.
inline float log(float x) noexcept {
    std::int32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    // x = 2^e m with m in [sqrt(1/2), sqrt(2)).
    std::int32_t e = ((bits >> 23) & 0xff) - 127;
    bits = (bits & 0x007fffff) | 0x3f800000;
    float m;
    std::memcpy(&m, &bits, sizeof m);
    if (m > 1.41421356f) {
        m *= 0.5f;
        ++e;
    }
    // ln m = 2 atanh((m - 1) / (m + 1)), |s| <= 0.1716.
    const float s = (m - 1.0f) / (m + 1.0f);
    const float z = s * s;
    float p = 2.0f / 9.0f;
    p = p * z + 2.0f / 7.0f;
    p = p * z + 2.0f / 5.0f;
    p = p * z + 2.0f / 3.0f;
    const float fe = static_cast<float>(e);
    return (s * 2.0f + s * z * p + fe * -2.12194440e-4f) + fe * 0.693359375f;
}

}  // namespace karvel::effects::fast
