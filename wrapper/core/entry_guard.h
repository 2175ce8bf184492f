#pragma once
// The host calls the plug-in through a C ABI: an exception crossing it ends the host. Every
// host entry point runs its body through one of these guards, which answer the format's
// failure value instead and say which entry point failed.
//
// Main-thread entry points log at once. Audio-thread entry points only record the failure in
// an AudioFault: the logger allocates and its sinks take locks, and a failed block must not
// also stall the host's audio thread behind a disk write. The format logs the record from a
// main or background thread it asks for.
#include <atomic>
#include <cstddef>
#include <exception>
#include <type_traits>

#include "wrapper/core/host_log.h"

namespace wrapper {

// What escaped the audio thread last. Records never allocate or lock; while one waits to be
// reported, later ones are counted only.
class AudioFault {
public:
    // [audio]
    void record(const char* entry, const char* what) noexcept;
    // [main or background] Logs and clears the waiting record; returns whether there was one.
    bool report(std::string_view target) noexcept;
    // [any] A record waits to be reported.
    bool waiting() const noexcept { return state_.load(std::memory_order_acquire) == ready; }

private:
    enum State : int { empty, writing, ready };
    std::atomic<int> state_{empty};
    std::atomic<unsigned> dropped_{0};
    const char* entry_ = "";  // a string literal: lives forever
    char what_[160] = {};     // copied: the exception is gone once the guard returns
};

template <typename R, typename F>
R guarded(std::string_view target, const char* entry, R failure, F&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& e) {
        log_error(target, "{} failed: {}", entry, e.what());
    } catch (...) {
        log_error(target, "{} failed: unknown exception", entry);
    }
    return failure;
}

template <typename F>
void guarded(std::string_view target, const char* entry, F&& body) noexcept {
    try {
        body();
    } catch (const std::exception& e) {
        log_error(target, "{} failed: {}", entry, e.what());
    } catch (...) {
        log_error(target, "{} failed: unknown exception", entry);
    }
}

// [audio] As guarded, recording into `fault` instead of logging; `recorded()` then asks a main
// or background thread to report it (it must not allocate, lock or throw either).
template <typename R, typename F, typename Recorded>
R guarded_audio(AudioFault& fault, const char* entry, R failure, F&& body, Recorded&& recorded) noexcept {
    try {
        return body();
    } catch (const std::exception& e) {
        fault.record(entry, e.what());
    } catch (...) {
        fault.record(entry, "unknown exception");
    }
    recorded();
    return failure;
}

template <typename F, typename Recorded>
void guarded_audio(AudioFault& fault, const char* entry, F&& body, Recorded&& recorded) noexcept {
    try {
        body();
        return;
    } catch (const std::exception& e) {
        fault.record(entry, e.what());
    } catch (...) {
        fault.record(entry, "unknown exception");
    }
    recorded();
}

}  // namespace wrapper
