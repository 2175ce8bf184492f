// The instrument's sound must not move when its code is reworked for speed. The reference file
// holds a fingerprint of every case of sound_cases.h as rendered by an earlier build (window
// levels and stretches sample by sample, see sound_cases.h); each case is rendered again and
// must match it within -80 dB of its peak: where the arithmetic is meant to be exact it
// should match to the last bit, and polynomial stand-ins for the library's sine, cosine,
// tanh or log stay far below that.
//
// The reference is written anew only when a change of sound is intended (a fault mended, a
// new behaviour): run this test with TARNEL_WRITE_SOUND_REFERENCE=1 and commit the file.
// TARNEL_SOUND_REPORT=1 prints the error of every case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tarnel/sound/sound_cases.h"

namespace tarnel_test::sound {
namespace {

constexpr float k_tolerance_db = -80.0f;
constexpr int k_chunks = 12;
constexpr char k_magic[8] = {'T', 'S', 'N', 'D', 'R', 'E', 'F', '1'};
constexpr std::size_t k_id_bytes = 32;

const char* reference_path() { return TARNEL_SOUND_REFERENCE_FILE; }

bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != '\0' && std::strcmp(v, "0") != 0;
}

std::vector<std::uint32_t> layout() {
    return {static_cast<std::uint32_t>(sound_cases().size()),
            static_cast<std::uint32_t>(k_fingerprint_floats),
            k_windows,
            k_window,
            k_stretch_count,
            k_stretch_length};
}

struct Reference {
    std::vector<std::string> ids;
    std::vector<Fingerprint> prints;
    std::string error;  // empty when the file read
};

void append(std::vector<float>& out, const std::vector<float>& v) { out.insert(out.end(), v.begin(), v.end()); }

std::vector<float> flatten(const Fingerprint& f) {
    std::vector<float> out{f.peak};
    append(out, f.rms_left);
    append(out, f.rms_right);
    append(out, f.rms_slope);
    append(out, f.stretches);
    return out;
}

Fingerprint unflatten(const std::vector<float>& v) {
    Fingerprint f;
    auto it = v.begin();
    f.peak = *it++;
    auto take = [&it](std::vector<float>& dst, std::size_t n) {
        dst.assign(it, it + static_cast<std::ptrdiff_t>(n));
        it += static_cast<std::ptrdiff_t>(n);
    };
    take(f.rms_left, k_windows);
    take(f.rms_right, k_windows);
    take(f.rms_slope, k_windows);
    take(f.stretches, 2 * k_stretch_count * k_stretch_length);
    return f;
}

const Reference& reference() {
    static const Reference ref = [] {
        Reference r;
        std::ifstream in(reference_path(), std::ios::binary);
        if (!in) {
            r.error = std::string("cannot open ") + reference_path();
            return r;
        }
        char magic[8];
        in.read(magic, sizeof magic);
        std::vector<std::uint32_t> header(layout().size());
        in.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size() * 4));
        if (!in || std::memcmp(magic, k_magic, sizeof magic) != 0 || header != layout()) {
            r.error = "the reference file's layout does not match the cases (rewrite it only for an intended change)";
            return r;
        }
        for (std::uint32_t c = 0; c < header[0]; ++c) {
            char id[k_id_bytes];
            in.read(id, sizeof id);
            std::vector<float> v(k_fingerprint_floats);
            in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(float)));
            if (!in) {
                r.error = "the reference file ends early";
                return r;
            }
            r.ids.emplace_back(id, strnlen(id, sizeof id));
            r.prints.push_back(unflatten(v));
        }
        return r;
    }();
    return ref;
}

TEST(SoundReference, WriteWhenAsked) {
    if (!env_set("TARNEL_WRITE_SOUND_REFERENCE")) GTEST_SKIP() << "set TARNEL_WRITE_SOUND_REFERENCE=1 to rewrite";
    std::ofstream out(reference_path(), std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out) << reference_path();
    out.write(k_magic, sizeof k_magic);
    const auto header = layout();
    out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size() * 4));
    for (const SoundCase& c : sound_cases()) {
        char id[k_id_bytes] = {};
        ASSERT_LT(c.id.size(), sizeof id) << c.id;
        std::memcpy(id, c.id.data(), c.id.size());  // NOLINT(bugprone-not-null-terminated-result): id is zeroed
        out.write(id, sizeof id);
        const std::vector<float> v = flatten(render_fingerprint(c));
        ASSERT_EQ(v.size(), k_fingerprint_floats);
        out.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(float)));
    }
    ASSERT_TRUE(out.good());
}

TEST(SoundReference, HoldsEveryCase) {
    const Reference& ref = reference();
    ASSERT_TRUE(ref.error.empty()) << ref.error;
    ASSERT_EQ(ref.ids.size(), sound_cases().size());
    for (std::size_t i = 0; i < ref.ids.size(); ++i) EXPECT_EQ(ref.ids[i], sound_cases()[i].id) << i;
}

// A fingerprint agrees with itself, and a difference of one part in a million in one sample
// shows in it.
TEST(SoundReference, FingerprintSeesASmallChange) {
    std::vector<float> left(k_frames), right(k_frames);
    for (std::uint32_t i = 0; i < k_frames; ++i) {
        left[i] = 0.5f * std::sin(0.01f * static_cast<float>(i));
        right[i] = 0.25f * std::cos(0.013f * static_cast<float>(i));
    }
    const Fingerprint a = fingerprint_of(left, right);
    EXPECT_EQ(fingerprint_error(a, a), 0.0f);
    right[k_stretch_starts[2] + 5] += 1e-6f;
    EXPECT_NEAR(fingerprint_error(a, fingerprint_of(left, right)), 1e-6f, 1e-7f);
}

class SoundReferenceChunk : public testing::TestWithParam<int> {};

TEST_P(SoundReferenceChunk, MatchesTheReference) {
    const Reference& ref = reference();
    ASSERT_TRUE(ref.error.empty()) << ref.error;
    ASSERT_EQ(ref.prints.size(), sound_cases().size());
    const bool report = env_set("TARNEL_SOUND_REPORT");
    float worst_db = -INFINITY;
    std::string worst_id;
    for (std::size_t i = static_cast<std::size_t>(GetParam()); i < sound_cases().size(); i += k_chunks) {
        const SoundCase& c = sound_cases()[i];
        const Fingerprint& expected = ref.prints[i];
        const Fingerprint actual = render_fingerprint(c);
        const float error = fingerprint_error(expected, actual);
        const float db = error == 0.0f ? -INFINITY : 20.0f * std::log10(error / std::max(expected.peak, 1e-6f));
        if (report)
            std::printf("%-32s peak %.4f  error %.1f dB\n", c.id.c_str(), static_cast<double>(expected.peak),
                        static_cast<double>(db));
        if (db > worst_db || worst_id.empty()) {
            worst_db = db;
            worst_id = c.id;
        }
        EXPECT_LE(db, k_tolerance_db) << c.id << ": error " << error << " against a peak of " << expected.peak;
        EXPECT_NEAR(actual.peak, expected.peak, std::max(expected.peak, 1e-6f) * 1e-4f) << c.id;
    }
    std::printf("worst of this chunk: %s at %.1f dB\n", worst_id.c_str(), static_cast<double>(worst_db));
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundReferenceChunk, testing::Range(0, k_chunks));

}  // namespace
}  // namespace tarnel_test::sound
