#pragma once
// Keeps two of the instrument's operations from running at once without ever making the
// audio thread wait: process only tries to enter, the other operations (activation, reset
// from a main thread) spin-yield until the current block is done.
#include <atomic>
#include <thread>

namespace wrapper {

class EngineGuard {
public:
    // [audio] Never blocks.
    bool try_enter() { return !busy_.exchange(true, std::memory_order_acquire); }
    // [main] Waits at most for the block in progress.
    void enter() {
        while (busy_.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
    }
    void leave() { busy_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> busy_{false};  // [any]
};

class EngineLock {
public:
    explicit EngineLock(EngineGuard& guard) : guard_(guard) { guard_.enter(); }
    ~EngineLock() { guard_.leave(); }
    EngineLock(const EngineLock&) = delete;
    EngineLock& operator=(const EngineLock&) = delete;

private:
    EngineGuard& guard_;
};

// Leaves a guard entered with try_enter at the end of the scope, also when the plugin throws:
// a guard left held would silence every later block and hang the next activation.
class EngineEntered {
public:
    explicit EngineEntered(EngineGuard& guard) : guard_(guard) {}
    ~EngineEntered() { guard_.leave(); }
    EngineEntered(const EngineEntered&) = delete;
    EngineEntered& operator=(const EngineEntered&) = delete;

private:
    EngineGuard& guard_;
};

}  // namespace wrapper
