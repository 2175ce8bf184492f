#include "tarnel/src/voice/lane_isa.h"

namespace tarnel::voice {

namespace {

bool avx_supported() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // The library's check includes the system saving the wide registers (XGETBV).
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
#else
    return false;
#endif
}

const bool k_avx_supported = avx_supported();

}  // namespace

namespace lane_isa_detail {
std::atomic<LaneIsa> g_lane_isa{k_avx_supported ? LaneIsa::avx : LaneIsa::sse2};
}  // namespace lane_isa_detail

bool lane_isa_available(LaneIsa isa) { return isa == LaneIsa::sse2 || k_avx_supported; }

LaneIsa set_lane_isa(LaneIsa isa) {
    const LaneIsa before = lane_isa();
    if (lane_isa_available(isa)) lane_isa_detail::g_lane_isa.store(isa, std::memory_order_relaxed);
    return before;
}

}  // namespace tarnel::voice
