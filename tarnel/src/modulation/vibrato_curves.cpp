#include "tarnel/src/modulation/vibrato_curves.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "karvel/src/util/numeric.h"

namespace tarnel::modulation {

namespace {

struct Breakpoint {
    float x;
    float y;
};

// A breakpoint table with, for every whole setting i in 0..98, the index of the first
// breakpoint above i: the upper end of the segment holding every x in (i, i + 1] (and i itself
// when i is not a breakpoint), so a lookup needs no search. Breakpoints are whole settings
// starting at 0 and ending at 99.
template <std::size_t N>
struct Curve {
    std::array<Breakpoint, N> points;
    std::array<std::uint8_t, 99> upper{};

    constexpr explicit Curve(const std::array<Breakpoint, N>& p) : points(p) {
        std::size_t k = 0;
        for (int i = 0; i < 99; ++i) {
            while (points[k].x <= static_cast<float>(i)) ++k;
            upper[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(k);
        }
    }

    float operator()(float input) const {
        const float x = karvel::num::clamp_ignore_nan(input, 0.0f, 99.0f);
        if (x >= 99.0f) return points[N - 1].y;
        const int whole = static_cast<int>(x);  // x is in [0, 99): floor
        const Breakpoint& hi = points[upper[static_cast<std::size_t>(whole)]];
        const Breakpoint& lo = points[upper[static_cast<std::size_t>(whole)] - 1];
        if (x == lo.x) return lo.y;  // exact at the breakpoints
        return lo.y + (hi.y - lo.y) * ((x - lo.x) / (hi.x - lo.x));
    }
};

constexpr Curve<60> k_depth{std::array<Breakpoint, 60>{{
    {0, 0.0f},    {2, 0.034f},  {4, 0.064f},  {6, 0.093f},   {8, 0.124f},  {10, 0.158f}, {12, 0.181f}, {14, 0.203f},
    {16, 0.232f}, {18, 0.265f}, {20, 0.296f}, {22, 0.322f},  {24, 0.349f}, {26, 0.372f}, {28, 0.402f}, {30, 0.424f},
    {32, 0.484f}, {34, 0.54f},  {36, 0.587f}, {38, 0.649f},  {40, 0.696f}, {42, 0.751f}, {44, 0.804f}, {46, 0.859f},
    {48, 0.973f}, {50, 1.092f}, {52, 1.2f},   {54, 1.317f},  {56, 1.431f}, {58, 1.539f}, {60, 1.658f}, {62, 1.764f},
    {64, 1.989f}, {66, 2.216f}, {68, 2.437f}, {70, 2.649f},  {72, 2.873f}, {74, 3.084f}, {76, 3.319f}, {78, 3.556f},
    {80, 4.006f}, {81, 4.205f}, {82, 4.418f}, {83, 4.652f},  {84, 4.887f}, {85, 5.115f}, {86, 5.329f}, {87, 5.564f},
    {88, 5.792f}, {89, 6.013f}, {90, 6.205f}, {91, 6.422f},  {92, 6.651f}, {93, 6.9f},   {94, 7.122f}, {95, 7.33f},
    {96, 8.025f}, {97, 8.437f}, {98, 8.895f}, {99, 10.702f},
}}};

// Not monotone: setting 22 (1.798 Hz) runs faster than setting 24 (1.49 Hz).
constexpr Curve<51> k_rate{std::array<Breakpoint, 51>{{
    {0, 0.073f},   {2, 0.172f},   {4, 0.299f},   {6, 0.416f},   {8, 0.539f},   {10, 0.648f},  {12, 0.775f},  {14, 0.882f},
    {16, 1.002f},  {18, 1.128f},  {20, 1.247f},  {22, 1.798f},  {24, 1.49f},   {26, 1.604f},  {28, 1.694f},  {30, 1.798f},
    {32, 2.037f},  {34, 2.263f},  {36, 2.545f},  {38, 2.776f},  {40, 2.904f},  {42, 3.213f},  {44, 3.388f},  {46, 3.586f},
    {48, 4.065f},  {50, 4.696f},  {52, 5.082f},  {54, 5.544f},  {56, 6.101f},  {58, 6.101f},  {60, 6.777f},  {62, 6.777f},
    {64, 7.63f},   {66, 8.714f},  {68, 10.168f}, {70, 10.168f}, {72, 12.202f}, {74, 12.202f}, {76, 12.202f}, {78, 12.202f},
    {80, 15.257f}, {82, 15.257f}, {84, 20.341f}, {86, 20.342f}, {88, 20.342f}, {90, 20.342f}, {92, 20.342f}, {94, 20.342f},
    {96, 30.506f}, {98, 30.507f}, {99, 30.507f},
}}};

constexpr Curve<26> k_delay{std::array<Breakpoint, 26>{{
    {0, 0.0f},    {4, 0.02f},   {8, 0.05f},   {12, 0.098f}, {16, 0.13f},  {20, 0.16f},  {24, 0.19f},
    {28, 0.236f}, {32, 0.264f}, {36, 0.337f}, {40, 0.401f}, {44, 0.467f}, {48, 0.555f}, {52, 0.685f},
    {56, 0.812f}, {60, 0.934f}, {64, 1.098f}, {68, 1.365f}, {72, 1.628f}, {76, 1.89f},  {80, 2.219f},
    {84, 2.74f},  {88, 3.263f}, {92, 3.788f}, {96, 4.454f}, {99, 4.97f},
}}};

}  // namespace

float vibrato_depth_curve(float setting) { return k_depth(setting); }
float vibrato_rate_curve(float setting) { return k_rate(setting); }
float vibrato_delay_curve(float setting) { return k_delay(setting); }

}  // namespace tarnel::modulation
