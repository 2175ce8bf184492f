/*
 * Builds a float WAV image in memory, then writes it to disk in one call. The put helpers append
 * header fields in little-endian order whatever the host's own, and wav_float_bytes follows them
 * with the samples. Its sizes are narrowed to 32 bits, so write_wav_float checks the length first
 * and a direct caller has to stay within the same limit.
 */
#include "tools/render/wav_writer.h"

#include <cstring>
#include <fstream>

namespace tools::render {

namespace {

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Reads exactly four characters, which is why "fmt " carries a trailing space.
void put_tag(std::vector<std::uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

}  // namespace

std::vector<std::uint8_t> wav_float_bytes(std::span<const std::vector<float>> channels, std::uint32_t sample_rate) {
    const auto channel_count = static_cast<std::uint16_t>(channels.size());
    // The first channel sets the frame count, and the sample loop indexes each channel with it, so
    // the others must be at least as long. No channels gives a header with empty data.
    const std::size_t frames = channels.empty() ? 0 : channels[0].size();
    const std::uint64_t data_bytes = static_cast<std::uint64_t>(frames) * channel_count * 4;
    const std::uint32_t block_align = channel_count * 4u;

    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(data_bytes) + 64);
    put_tag(out, "RIFF");
    // Counts what follows this field: 4 for "WAVE", 26 for the format chunk, 12 for "fact", 8 for
    // the data header, then the samples. Two channels of 100 frames give 50 + 800 = 850.
    put_u32(out, static_cast<std::uint32_t>(4 + (8 + 18) + (8 + 4) + 8 + data_bytes));
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    put_u32(out, 18);
    put_u16(out, 3);  // IEEE float
    put_u16(out, channel_count);
    put_u32(out, sample_rate);
    put_u32(out, sample_rate * block_align);
    put_u16(out, static_cast<std::uint16_t>(block_align));
    put_u16(out, 32);
    put_u16(out, 0);  // no extension
    put_tag(out, "fact");
    put_u32(out, 4);
    put_u32(out, static_cast<std::uint32_t>(frames));
    put_tag(out, "data");
    put_u32(out, static_cast<std::uint32_t>(data_bytes));
    // The samples, interleaved and little-endian, written in place: a push per byte cost more
    // than the engine's rendering of a simple patch.
    const std::size_t header = out.size();
    out.resize(header + static_cast<std::size_t>(data_bytes));
    std::uint8_t* at = out.data() + header;
    for (std::size_t i = 0; i < frames; ++i) {
        for (const auto& channel : channels) {
            std::uint32_t bits;
            // The float's bits go through an integer so that the shifts below fix the byte order
            // on any host.
            std::memcpy(&bits, &channel[i], 4);
            for (int b = 0; b < 4; ++b) *at++ = static_cast<std::uint8_t>(bits >> (8 * b));
        }
    }
    return out;
}

bool write_wav_float(const std::string& path, std::span<const std::vector<float>> channels, std::uint32_t sample_rate,
                     std::string& error) {
    const std::size_t frames = channels.empty() ? 0 : channels[0].size();
    // The RIFF sizes are 32-bit.
    if (static_cast<std::uint64_t>(frames) * channels.size() * 4 > 0xFFFFFF00ull) {
        // Refused before the file is opened, so an existing one keeps its contents. The limit
        // leaves room for the 50 header bytes in the RIFF size: 4294967040 + 50 still fits in 32
        // bits.
        error = "render too long for a WAV file";
        return false;
    }
    const std::vector<std::uint8_t> bytes = wav_float_bytes(channels, sample_rate);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        error = "cannot open " + path + " for writing";
        return false;
    }
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace tools::render
