#pragma once
// A timer on the host's main (UI) thread, for the host calls that must come from there
// (restartComponent among them). On Windows it is a hidden message-only window created on the
// thread that builds the instance; on Linux it is the run loop the host context offers.
#include <functional>

#include "pluginterfaces/base/funknown.h"

namespace wrapper::vst3 {

class MainLoop {
public:
    // `tick` runs on the main thread about every k_interval_ms while the loop runs.
    explicit MainLoop(std::function<void()> tick);
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    // [main] Starts the timer; `host_context` is what the host gave to initialize. Returns
    // whether a main-thread timer now runs (false when the host offers no way to one).
    bool start(Steinberg::FUnknown* host_context);
    // [main] Stops the timer; the tick never runs after this returns.
    void stop();
    bool running() const { return running_; }

    static constexpr unsigned k_interval_ms = 20;

private:
    class Timer;
    std::function<void()> tick_;
    Timer* timer_ = nullptr;
    bool running_ = false;  // [main]
};

}  // namespace wrapper::vst3
