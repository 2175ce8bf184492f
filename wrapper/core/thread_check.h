#pragma once
// Checked builds stop when a host entry point runs on another thread than the one its format
// names for it: a host that calls from the wrong thread breaks assumptions the plug-in cannot
// check otherwise. The checks are on without NDEBUG and, with TARNEL_THREAD_CHECKS, in an
// optimised tree (the sanitizer tree, so the suites run them); release builds compile them away.
#include <thread>

#if !defined(NDEBUG) && !defined(TARNEL_THREAD_CHECKS)
#define TARNEL_THREAD_CHECKS 1
#endif

#ifdef TARNEL_THREAD_CHECKS
#include <cstdio>
#include <cstdlib>
#endif

namespace wrapper {

enum class EntryThread : unsigned char { main, audio, any };

// The host's main thread, as the thread that built the instance.
class MainThread {
public:
    MainThread() : id_(std::this_thread::get_id()) {}
    bool current() const { return std::this_thread::get_id() == id_; }

private:
    std::thread::id id_;
};

// Checked builds only: stops the process when `on_expected_thread()` answers false. `entry`
// names the entry point in the message. Release builds never call `on_expected_thread`.
template <typename F>
void check_entry_thread([[maybe_unused]] F&& on_expected_thread, [[maybe_unused]] const char* entry) {
#ifdef TARNEL_THREAD_CHECKS
    if (!on_expected_thread()) {
        std::fprintf(stderr, "host entry point %s called on the wrong thread\n", entry);
        std::abort();
    }
#endif
}

}  // namespace wrapper
