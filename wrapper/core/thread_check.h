#pragma once
// Debug builds check that each host entry point runs on the thread its format names for it: a
// host that calls from the wrong thread breaks assumptions the plug-in cannot check otherwise.
// Release builds compile the checks away.
#include <cassert>
#include <thread>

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

// Debug builds only: fails when `on_expected_thread()` answers false. `entry` names the entry
// point for the debugger. Release builds never call `on_expected_thread`.
template <typename F>
void check_entry_thread([[maybe_unused]] F&& on_expected_thread, [[maybe_unused]] const char* entry) {
#ifndef NDEBUG
    assert(on_expected_thread() && "host entry point called on the wrong thread");
#endif
}

}  // namespace wrapper
