#include "editor_runtime/src/deferred_static_init.h"

#if defined(__ELF__)
// Bounds of the section the build renamed the init arrays to; weak, so a link without any
// deferred initialiser still works.
extern "C" {
using InitFn = void (*)();
extern const InitFn __start_tarnel_deferred_init[] __attribute__((weak, visibility("hidden")));
extern const InitFn __stop_tarnel_deferred_init[] __attribute__((weak, visibility("hidden")));
}
#endif

namespace runtime {

namespace {
bool g_done = false;  // GUI thread only
}  // namespace

void run_deferred_static_init() {
    if (g_done) return;
    g_done = true;
#if defined(__ELF__)
    if (__start_tarnel_deferred_init == nullptr || __stop_tarnel_deferred_init == nullptr) return;
    for (const InitFn* f = __start_tarnel_deferred_init; f != __stop_tarnel_deferred_init; ++f)
        if (*f != nullptr && *f != reinterpret_cast<InitFn>(-1)) (*f)();
#endif
}

}  // namespace runtime
