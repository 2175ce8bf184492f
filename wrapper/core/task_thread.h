#pragma once
// The background task thread shared by every live instance of the module: started when the
// first instance registers, joined after the last one leaves. Instances post work by raising
// bits in their own atomic word (safe from the audio thread: no lock, no allocation); the
// thread wakes every few milliseconds and runs each instance's handler for the raised bits.
#include <atomic>
#include <cstdint>
#include <functional>

namespace wrapper {

class TaskSink {
public:
    // Runs on the task thread with the bits raised since the last call.
    using Handler = std::function<void(std::uint32_t bits)>;

    explicit TaskSink(Handler handler);
    // Unregisters; once this returns the handler never runs again.
    ~TaskSink();
    TaskSink(const TaskSink&) = delete;
    TaskSink& operator=(const TaskSink&) = delete;

    // [any] Wait-free; the handler sees `bits` at the task thread's next round.
    void post(std::uint32_t bits) { pending_.fetch_or(bits, std::memory_order_release); }

private:
    friend class TaskThread;
    Handler handler_;
    std::atomic<std::uint32_t> pending_{0};  // [any]
};

// Number of sinks alive now; for tests.
std::size_t live_task_sinks();
// Whether the shared thread is running now; for tests.
bool task_thread_running();

}  // namespace wrapper
