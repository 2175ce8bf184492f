#include "tarnel/src/voice/lane_isa.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <cpuid.h>
#endif

namespace tarnel::voice {

namespace {

// The widest encoding this processor and system run. Asked with cpuid itself: the compiler's
// own check brings a library initialiser that would run when the module is loaded.
LaneIsa widest_lane_isa() {
#if defined(__GNUC__) && defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return LaneIsa::sse2;
    if (!(c & bit_OSXSAVE) || !(c & bit_AVX)) return LaneIsa::sse2;
    // The system must save the XMM and YMM registers on a switch (XCR0 bits 1 and 2).
    unsigned xcr0 = 0, xcr0_high = 0;
    __asm__ volatile("xgetbv" : "=a"(xcr0), "=d"(xcr0_high) : "c"(0));
    if ((xcr0 & 0x6u) != 0x6u) return LaneIsa::sse2;
    if (__get_cpuid_max(0, nullptr) >= 7) {
        __cpuid_count(7, 0, a, b, c, d);
        if (b & bit_AVX2) return LaneIsa::avx2;
    }
    return LaneIsa::avx;
#else
    return LaneIsa::sse2;
#endif
}

// Asked once, at the first use: nothing of the module may run while it is being loaded.
LaneIsa widest_lane_isa_once() {
    static const LaneIsa widest = widest_lane_isa();
    return widest;
}

}  // namespace

namespace lane_isa_detail {
std::atomic<LaneIsa> g_lane_isa{LaneIsa::sse2};
}  // namespace lane_isa_detail

bool lane_isa_available(LaneIsa isa) { return static_cast<int>(isa) <= static_cast<int>(widest_lane_isa_once()); }

// Whether an encoding was chosen yet, by the first engine or by a test or benchmark.
static std::atomic<bool> g_lane_isa_chosen{false};

void use_widest_lane_isa() {
    if (!g_lane_isa_chosen.exchange(true, std::memory_order_relaxed))
        lane_isa_detail::g_lane_isa.store(widest_lane_isa_once(), std::memory_order_relaxed);
}

LaneIsa set_lane_isa(LaneIsa isa) {
    g_lane_isa_chosen.store(true, std::memory_order_relaxed);
    const LaneIsa before = lane_isa();
    if (lane_isa_available(isa)) lane_isa_detail::g_lane_isa.store(isa, std::memory_order_relaxed);
    return before;
}

}  // namespace tarnel::voice
