#include "wrapper/core/task_thread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace wrapper {

// The module-wide state lives in a function-local static built on first use (not at load),
// guarded by the language's thread-safe initialisation.
class TaskThread {
public:
    static TaskThread& get() {
        static TaskThread instance;
        return instance;
    }

    // Process exit or module unload with instances still alive (a host that quits without
    // releasing them): stop the thread, since destroying a running std::thread terminates.
    ~TaskThread() {
        std::thread to_join;
        {
            std::unique_lock lock(mutex_);
            stop_ = true;
            to_join = std::move(thread_);
        }
        wake_.notify_all();
        if (to_join.joinable()) {
            if (to_join.get_id() == std::this_thread::get_id())
                to_join.detach();
            else
                to_join.join();
        }
    }

    void add(TaskSink* sink) {
        std::unique_lock lock(mutex_);
        sinks_.push_back(sink);
        if (!thread_.joinable()) {
            stop_ = false;
            thread_ = std::thread([this] { run(); });
        }
    }

    void remove(TaskSink* sink) {
        std::thread to_join;
        {
            std::unique_lock lock(mutex_);
            sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
            if (sinks_.empty() && thread_.joinable()) {
                stop_ = true;
                to_join = std::move(thread_);
            }
        }
        wake_.notify_all();
        // A handler that destroys an instance from the task thread itself must not join it.
        if (to_join.joinable()) {
            if (to_join.get_id() == std::this_thread::get_id())
                to_join.detach();
            else
                to_join.join();
        }
    }

    std::size_t count() {
        std::unique_lock lock(mutex_);
        return sinks_.size();
    }
    bool running() {
        std::unique_lock lock(mutex_);
        return thread_.joinable();
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            for (std::size_t i = 0; i < sinks_.size(); ++i) {
                TaskSink* sink = sinks_[i];
                const std::uint32_t bits = sink->pending_.exchange(0, std::memory_order_acquire);
                // The handler runs under the lock so its instance cannot go away meanwhile.
                if (bits != 0 && sink->handler_) sink->handler_(bits);
            }
            wake_.wait_for(lock, std::chrono::milliseconds(5));
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<TaskSink*> sinks_;
    std::thread thread_;
    bool stop_ = false;
};

TaskSink::TaskSink(Handler handler) : handler_(std::move(handler)) { TaskThread::get().add(this); }

TaskSink::~TaskSink() { TaskThread::get().remove(this); }

std::size_t live_task_sinks() { return TaskThread::get().count(); }
bool task_thread_running() { return TaskThread::get().running(); }

}  // namespace wrapper
