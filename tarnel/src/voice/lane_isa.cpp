#include "tarnel/src/voice/lane_isa.h"

namespace tarnel::voice {

namespace {

// The widest encoding this processor and system run.
LaneIsa widest_lane_isa() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // The library's check includes the system saving the wide registers (XGETBV).
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return LaneIsa::avx2;
    if (__builtin_cpu_supports("avx")) return LaneIsa::avx;
#endif
    return LaneIsa::sse2;
}

const LaneIsa k_widest_lane_isa = widest_lane_isa();

}  // namespace

namespace lane_isa_detail {
std::atomic<LaneIsa> g_lane_isa{k_widest_lane_isa};
}  // namespace lane_isa_detail

bool lane_isa_available(LaneIsa isa) { return static_cast<int>(isa) <= static_cast<int>(k_widest_lane_isa); }

LaneIsa set_lane_isa(LaneIsa isa) {
    const LaneIsa before = lane_isa();
    if (lane_isa_available(isa)) lane_isa_detail::g_lane_isa.store(isa, std::memory_order_relaxed);
    return before;
}

}  // namespace tarnel::voice
