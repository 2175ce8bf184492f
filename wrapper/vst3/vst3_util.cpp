/*
 * Converts text between UTF-8 and the UTF-16 arrays of the VST3 interface, and copies strings into
 * fixed char arrays. The functions that fill an array take its full size, terminator included, cut
 * what does not fit and write nothing when the size is 0.
 */
#include "wrapper/vst3/vst3_util.h"
#include "karvel/src/util/utf8.h"

#include <algorithm>

namespace wrapper::vst3 {

void utf8_to_utf16(std::string_view in, Steinberg::char16* out, std::size_t size) {
    if (size == 0) return;
    std::size_t o = 0;
    std::size_t i = 0;
    while (i < in.size()) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        // Stands unless a branch below matches. A stray byte or a sequence cut off by the end of
        // the input gives U+FFFD and advances one byte, so E2 82 at the end yields two of them.
        std::uint32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < in.size()) {
            cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(in[i + 1]) & 0x3Fu);
            len = 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < in.size()) {
            cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(in[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(in[i + 2]) & 0x3Fu);
            len = 3;
        } else if ((c & 0xF8) == 0xF0 && i + 3 < in.size()) {
            cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(in[i + 1]) & 0x3Fu) << 12) |
                 ((static_cast<unsigned char>(in[i + 2]) & 0x3Fu) << 6) | (static_cast<unsigned char>(in[i + 3]) & 0x3Fu);
            len = 4;
        }
        i += len;
        const std::size_t units = cp >= 0x10000 ? 2 : 1;
        // Keeps one unit for the terminator. With size 4 and two units written, a surrogate pair
        // is dropped whole.
        if (o + units >= size) break;
        if (units == 2) {
            cp -= 0x10000;
            // U+1F600 less 0x10000 is 0xF600, giving D83D and DE00.
            out[o++] = static_cast<Steinberg::char16>(0xD800 + (cp >> 10));
            out[o++] = static_cast<Steinberg::char16>(0xDC00 + (cp & 0x3FF));
        } else {
            out[o++] = static_cast<Steinberg::char16>(cp);
        }
    }
    out[o] = 0;
}

std::string utf16_to_utf8(const Steinberg::char16* in, std::size_t max_units) {
    std::string out;
    if (!in) return out;
    for (std::size_t i = 0; i < max_units && in[i] != 0; ++i) {
        std::uint32_t cp = static_cast<std::uint16_t>(in[i]);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < max_units) {
            const std::uint32_t lo = static_cast<std::uint16_t>(in[i + 1]);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            } else {
                // Only the high surrogate is replaced; the next unit is decoded on its own turn.
                cp = 0xFFFD;
            }
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // Also catches a high surrogate in the last permitted unit, so nothing past max_units
            // is read.
            cp = 0xFFFD;
        }
        karvel::utf8::append(out, static_cast<char32_t>(cp));
    }
    return out;
}

void copy_cstr(std::string_view in, char* out, std::size_t size) {
    if (size == 0) return;
    // With size 8, ten bytes of input are cut to seven.
    const std::size_t n = std::min(in.size(), size - 1);
    std::memcpy(out, in.data(), n);
    out[n] = '\0';
}

}  // namespace wrapper::vst3
