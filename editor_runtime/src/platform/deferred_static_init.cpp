#include "editor_runtime/src/platform/deferred_static_init.h"

namespace runtime {

namespace {
using InitFn = void (*)();
bool g_done = false;  // GUI thread only

// Hides where a pointer came from, so the compiler cannot reason about the bounds below
// (they are separate objects to it, or a one-entry array).
const InitFn* opaque(const InitFn* p) {
    asm("" : "+r"(p));
    return p;
}
}  // namespace

}  // namespace runtime

#if defined(__ELF__)
// Bounds of the section the build renamed the init arrays to; weak, so a link without any
// deferred initialiser still works.
extern "C" {
extern const runtime::InitFn __start_tarnel_deferred_init[] __attribute__((weak, visibility("hidden")));
extern const runtime::InitFn __stop_tarnel_deferred_init[] __attribute__((weak, visibility("hidden")));
}
#elif defined(_WIN32)
// The linker sorts the .rdata$ groups by name: these markers enclose the constructor entries
// the build moved to .rdata$tarnel_deferred_m.
namespace {
__attribute__((section(".rdata$tarnel_deferred_a"), used)) const runtime::InitFn deferred_begin[1] = {nullptr};
__attribute__((section(".rdata$tarnel_deferred_z"), used)) const runtime::InitFn deferred_end[1] = {nullptr};
}  // namespace
#endif

namespace runtime {

void run_deferred_static_init() {
    if (g_done) return;
    g_done = true;
#if defined(__ELF__)
    if (__start_tarnel_deferred_init == nullptr || __stop_tarnel_deferred_init == nullptr) return;
    const InitFn* first = opaque(__start_tarnel_deferred_init);
    const InitFn* last = opaque(__stop_tarnel_deferred_init);
    for (const InitFn* f = first; f != last; ++f)
        if (*f != nullptr && *f != reinterpret_cast<InitFn>(-1)) (*f)();
#elif defined(_WIN32)
    // The C runtime runs a constructor list from its end back to its start; so do we.
    const InitFn* first = opaque(deferred_begin + 1);
    const InitFn* last = opaque(deferred_end);
    for (const InitFn* f = last; f != first;) {
        --f;
        if (*f != nullptr && *f != reinterpret_cast<InitFn>(-1)) (*f)();
    }
#endif
}

}  // namespace runtime
