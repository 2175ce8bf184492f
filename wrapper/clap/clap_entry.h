#pragma once
// How the CLAP front end hands its functions to the host: each one runs through the entry
// guard, so nothing the instrument throws crosses the C ABI, and debug builds check that the
// host calls it on the thread CLAP names for it.
#include <cstddef>
#include <type_traits>

#include "clap/plugin.h"
#include "wrapper/core/entry_guard.h"
#include "wrapper/core/thread_check.h"

namespace wrapper::clap {

inline constexpr const char* k_log_target = "wrapper::clap";

// An entry point's name as a template argument, for the guard's log line.
template <std::size_t N>
struct EntryName {
    char text[N];
    constexpr EntryName(const char (&s)[N]) {  // NOLINT: implicit from a literal on purpose
        for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
    }
};

// Whether the calling thread is the one `thread` names for the plug-in's host.
bool on_entry_thread(const clap_plugin_t* p, EntryThread thread);
template <typename First, typename... Rest>
First first_of(First first, Rest...) {
    return first;
}

// A function the host calls on `thread`, run through the entry guard: whatever escapes `fn` is
// logged and the host gets `failure` (unused for a void function).
template <EntryName name, EntryThread thread, auto fn, auto failure>
struct Entry;
template <EntryName name, EntryThread thread, typename R, typename... A, R (*fn)(A...), auto failure>
struct Entry<name, thread, fn, failure> {
    static R CLAP_ABI call(A... args) noexcept {
        if constexpr (thread != EntryThread::any) {
            check_entry_thread([&] { return on_entry_thread(first_of(args...), thread); }, name.text);
        }
        if constexpr (std::is_void_v<R>) {
            guarded(k_log_target, name.text, [&] { fn(args...); });
        } else {
            return guarded(k_log_target, name.text, static_cast<R>(failure), [&] { return fn(args...); });
        }
    }
};
template <EntryName name, auto fn, auto failure = 0>
inline constexpr auto entry = &Entry<name, EntryThread::main, fn, failure>::call;
template <EntryName name, auto fn, auto failure = 0>
inline constexpr auto audio_entry = &Entry<name, EntryThread::audio, fn, failure>::call;
template <EntryName name, auto fn, auto failure = 0>
inline constexpr auto any_thread_entry = &Entry<name, EntryThread::any, fn, failure>::call;

}  // namespace wrapper::clap
