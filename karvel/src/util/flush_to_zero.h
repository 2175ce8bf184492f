#pragma once
// Scoped flush-to-zero / denormals-are-zero mode for the audio thread. The previous mode is
// restored on exit so the host's own floating-point state is untouched.
#if defined(__SSE__) || defined(_M_X64) || defined(__x86_64__)
#include <xmmintrin.h>
#define KARVEL_HAS_MXCSR 1
#endif

namespace karvel {

class FlushToZeroScope {
public:
    FlushToZeroScope() noexcept {
#ifdef KARVEL_HAS_MXCSR
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ | 0x8040u);  // FTZ (bit 15) | DAZ (bit 6)
#endif
    }
    ~FlushToZeroScope() {
#ifdef KARVEL_HAS_MXCSR
        _mm_setcsr(saved_);
#endif
    }
    FlushToZeroScope(const FlushToZeroScope&) = delete;
    FlushToZeroScope& operator=(const FlushToZeroScope&) = delete;

private:
    unsigned saved_ = 0;
};

}  // namespace karvel
