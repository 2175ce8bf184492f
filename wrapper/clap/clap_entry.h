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
// [audio] Where the plug-in records what escapes an entry the host may call on its audio
// thread, and the request that the main thread log it.
AudioFault& audio_fault_of(const clap_plugin_t* p);
void ask_fault_report(const clap_plugin_t* p) noexcept;

// What becomes of a failure: logged at once, or, where the host may be on its audio thread
// (the logger allocates and locks), recorded for the main thread to log.
enum class OnFailure : unsigned char { log, record };
template <typename First, typename... Rest>
First first_of(First first, Rest...) {
    return first;
}

// A function the host calls on `thread`, run through the entry guard: whatever escapes `fn` is
// logged or recorded as `on_failure` says, and the host gets `failure` (unused for a void
// function). Recording entries take the plug-in as their first argument.
template <EntryName name, EntryThread thread, OnFailure on_failure, auto fn, auto failure>
struct Entry;
template <EntryName name, EntryThread thread, OnFailure on_failure, typename R, typename... A, R (*fn)(A...), auto failure>
struct Entry<name, thread, on_failure, fn, failure> {
    static R CLAP_ABI call(A... args) noexcept {
        if constexpr (thread != EntryThread::any) {
            check_entry_thread([&] { return on_entry_thread(first_of(args...), thread); }, name.text);
        }
        if constexpr (on_failure == OnFailure::record) {
            const clap_plugin_t* p = first_of(args...);
            const auto recorded = [p]() noexcept { ask_fault_report(p); };
            if constexpr (std::is_void_v<R>) {
                guarded_audio(
                    audio_fault_of(p), name.text, [&] { fn(args...); }, recorded);
            } else {
                return guarded_audio(
                    audio_fault_of(p), name.text, static_cast<R>(failure), [&] { return fn(args...); }, recorded);
            }
        } else if constexpr (std::is_void_v<R>) {
            guarded(k_log_target, name.text, [&] { fn(args...); });
        } else {
            return guarded(k_log_target, name.text, static_cast<R>(failure), [&] { return fn(args...); });
        }
    }
};
template <EntryName name, auto fn, auto failure = 0>
inline constexpr auto entry = &Entry<name, EntryThread::main, OnFailure::log, fn, failure>::call;
template <EntryName name, auto fn, auto failure = 0>
inline constexpr auto audio_entry = &Entry<name, EntryThread::audio, OnFailure::record, fn, failure>::call;
template <EntryName name, auto fn, auto failure = 0>
inline constexpr auto any_thread_entry = &Entry<name, EntryThread::any, OnFailure::log, fn, failure>::call;
// Any thread, the audio thread among them.
template <EntryName name, auto fn, auto failure = 0>
inline constexpr auto realtime_entry = &Entry<name, EntryThread::any, OnFailure::record, fn, failure>::call;

}  // namespace wrapper::clap
