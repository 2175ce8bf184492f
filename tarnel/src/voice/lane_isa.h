#pragma once
// Which instruction encoding the voices' vector loops run in. Every loop is compiled twice from
// one source: for SSE2, which every x86-64 processor has, and with the VEX (AVX) encoding of the
// same 128-bit operations, whose three-operand forms and broadcast loads need about a fifth
// fewer instructions. With AVX2 the oscillator, envelope, sum and LFO lanes run all eight
// voices in one 256-bit step, the same operations as the four-lane form (the shared pieces
// written once over F4 and F8). No fused multiply-add is
// enabled anywhere, so every form gives the same bits; the widest the processor and the system
// support is taken.
#include <atomic>
#include <cstdint>

namespace tarnel::voice {

enum class LaneIsa : std::uint8_t { sse2, avx, avx2 };

namespace lane_isa_detail {
extern std::atomic<LaneIsa> g_lane_isa;
}  // namespace lane_isa_detail

// The encoding the loops run in now (one relaxed load: the audio thread asks every sample).
inline LaneIsa lane_isa() { return lane_isa_detail::g_lane_isa.load(std::memory_order_relaxed); }
inline bool lanes_use_avx() { return lane_isa() != LaneIsa::sse2; }

// Whether this processor and system can run `isa`.
bool lane_isa_available(LaneIsa isa);

// Takes the widest encoding this processor runs; the loops run in SSE2 until the first call (the
// engine makes it when it is built). It changes nothing once an encoding was chosen, by an
// earlier call or by set_lane_isa, so a test's or benchmark's choice stands.
void use_widest_lane_isa();

// Picks the encoding (one that is not available leaves the choice as it was); for tests and
// benchmarks that compare the two. Returns the encoding in use before.
LaneIsa set_lane_isa(LaneIsa isa);

}  // namespace tarnel::voice
