#pragma once
// What the audio benchmarks share: the real-time-factor counters and the test signals.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace tarnel_bench {

// Counters for a benchmark that renders `samples_per_iteration` samples at `sample_rate` per
// iteration: "rtf" is the real-time factor (audio seconds per CPU second) and "s/sample" the
// CPU time per sample (printed with an SI prefix, e.g. 950n = 0.95 us).
inline void report_real_time(benchmark::State& state, double sample_rate, double samples_per_iteration) {
    const double samples = static_cast<double>(state.iterations()) * samples_per_iteration;
    state.counters["rtf"] = benchmark::Counter(samples / sample_rate, benchmark::Counter::kIsRate);
    state.counters["s/sample"] = benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// n samples of a sine at `hz`, amplitude `amplitude`.
inline std::vector<float> sine_block(int n, float sample_rate, float hz = 220.0f, float amplitude = 0.5f) {
    std::vector<float> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) x[i] = amplitude * std::sin(2.0f * 3.14159265f * hz * static_cast<float>(i) / sample_rate);
    return x;
}

// The next value of a xorshift32 generator as a float in [-1, 1).
inline float next_noise(std::uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(static_cast<std::int32_t>(state)) * 0x1p-31f;
}

// n samples of white noise, amplitude `amplitude`.
inline std::vector<float> noise_block(int n, float amplitude, std::uint32_t seed = 0x9e3779b9u) {
    std::vector<float> x(static_cast<std::size_t>(n));
    for (float& v : x) v = amplitude * next_noise(seed);
    return x;
}

}  // namespace tarnel_bench
