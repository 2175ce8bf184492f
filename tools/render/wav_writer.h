#pragma once
// A 32-bit IEEE float WAV file, interleaved channels.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tools::render {

// The whole file as bytes: RIFF header, "fmt " (format 3), "fact", "data".
std::vector<std::uint8_t> wav_float_bytes(std::span<const std::vector<float>> channels, std::uint32_t sample_rate);

// Writes the file; false with `error` set when it cannot.
bool write_wav_float(const std::string& path, std::span<const std::vector<float>> channels, std::uint32_t sample_rate,
                     std::string& error);

}  // namespace tools::render
