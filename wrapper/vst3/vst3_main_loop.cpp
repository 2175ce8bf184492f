/*
 * Calls the tick callback at a fixed interval, from a window timer on Windows and from the host's
 * run loop elsewhere. start creates the platform's Timer and does nothing more if one exists; on
 * failure it returns false with timer_ null, so it can be tried again. stop takes the Timer down
 * and may be called repeatedly. On Windows both belong on the same thread, since a window's timer
 * messages arrive on the thread that created it and only that thread can destroy it.
 */
#include "wrapper/vst3/vst3_main_loop.h"

#include <utility>

#include "wrapper/core/entry_guard.h"
#include "wrapper/vst3/vst3_util.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "pluginterfaces/gui/iplugview.h"
#endif

namespace wrapper::vst3 {

using namespace Steinberg;

#ifdef _WIN32

// A message-only window: never shown, it only receives its own timer's messages. Its window
// class lives while any such window does: a class left registered would outlive an unloaded
// module and point at code that is gone.
class MainLoop::Timer {
public:
    explicit Timer(MainLoop& owner) : owner_(owner) {
        // The count rises even if window creation fails below, because the destructor lowers it in
        // either case. With two timers it goes 0 to 1 (registers the class), 1 to 2, back to 1,
        // then to 0 (unregisters it).
        if (windows_++ == 0) {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = &Timer::proc;
            wc.hInstance = module_handle();
            wc.lpszClassName = k_class;
            RegisterClassExW(&wc);
        }
        window_ = CreateWindowExW(0, k_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module_handle(), nullptr);
        if (!window_) return;
        // Until this is set, proc finds a null pointer and leaves messages to DefWindowProcW.
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        if (!SetTimer(window_, 1, k_interval_ms, nullptr)) {
            DestroyWindow(window_);
            window_ = nullptr;
        }
    }
    ~Timer() {
        if (window_) {
            KillTimer(window_, 1);
            DestroyWindow(window_);
        }
        // This must follow DestroyWindow: a class cannot be unregistered while a window of it
        // exists.
        if (--windows_ == 0) UnregisterClassW(k_class, module_handle());
    }
    bool ok() const { return window_ != nullptr; }

private:
    static constexpr const wchar_t* k_class = L"tarnel_main_loop";

    static HINSTANCE module_handle() {
        HMODULE module = nullptr;
        // Looking the module up by an address inside it yields the plug-in's own module, where a
        // null name would yield the host's executable. The reference count is left unchanged, so
        // there is no handle to free.
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&Timer::proc), &module);
        return module;
    }
    static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_TIMER) {
            if (auto* self = reinterpret_cast<Timer*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
                guarded(k_log_target, "main loop timer", [&] { self->owner_.tick_(); });
                return 0;
            }
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    static inline int windows_ = 0;  // [main] timers alive, each with its window
    MainLoop& owner_;
    HWND window_ = nullptr;
};

bool MainLoop::start(FUnknown*) {
    if (timer_) return true;
    timer_ = new Timer(*this);
    if (!timer_->ok()) {
        delete timer_;
        timer_ = nullptr;
    }
    running_ = timer_ != nullptr;
    return running_;
}

void MainLoop::stop() {
    delete timer_;
    timer_ = nullptr;
    running_ = false;
}

#else

// The run loop's timer client; the run loop holds a reference of its own.
class MainLoop::Timer final : public Linux::ITimerHandler {
public:
    Timer(MainLoop& owner, Linux::IRunLoop* loop) : owner_(owner), loop_(loop) {}

    tresult PLUGIN_API queryInterface(const TUID id, void** obj) noexcept override {
        return answer_query(*this, id, obj,
                            {{{FUnknown_iid, Linux::ITimerHandler_iid}, static_cast<Linux::ITimerHandler*>(this)}});
    }
    uint32 PLUGIN_API addRef() noexcept override { return refs_.add(); }
    uint32 PLUGIN_API release() noexcept override { return refs_.release(this); }
    void PLUGIN_API onTimer() noexcept override {
        guarded(k_log_target, "onTimer", [&] {
            if (live_) owner_.tick_();
        });
    }

    bool start() { return loop_->registerTimer(this, k_interval_ms) == kResultOk; }
    // Unregisters and lets go; calls that still arrive do nothing.
    void finish() {
        // Cleared first because the run loop's reference can keep this object alive after the
        // MainLoop is gone, and a late onTimer would then use a dangling owner_. The object's own
        // release comes last, as it may destroy the members used above it.
        live_ = false;
        loop_->unregisterTimer(this);
        loop_->release();
        release();
    }

private:
    RefCount refs_;
    MainLoop& owner_;
    Linux::IRunLoop* loop_;
    bool live_ = true;
};

bool MainLoop::start(FUnknown* host_context) {
    if (timer_) return true;
    void* obj = nullptr;
    // A successful query hands over a reference to the run loop; the Timer takes it and gives it
    // back in finish, which is why a failed registration also goes through finish.
    if (!host_context || host_context->queryInterface(Linux::IRunLoop_iid, &obj) != kResultOk || !obj) return false;
    timer_ = new Timer(*this, static_cast<Linux::IRunLoop*>(obj));
    if (!timer_->start()) {
        timer_->finish();
        timer_ = nullptr;
    }
    running_ = timer_ != nullptr;
    return running_;
}

void MainLoop::stop() {
    if (timer_) timer_->finish();
    timer_ = nullptr;
    running_ = false;
}

#endif

MainLoop::MainLoop(std::function<void()> tick) : tick_(std::move(tick)) {}

// The Timer refers back to this object, so it has to be stopped before tick_ is destroyed.
MainLoop::~MainLoop() { stop(); }

}  // namespace wrapper::vst3
