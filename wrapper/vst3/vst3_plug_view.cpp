/*
 * Carries the host's window calls to the EditorView and keeps the references that make this safe:
 * one on the component, which owns the editor, and one on the frame while it is set. The host sets
 * a frame, then attached opens the editor in the parent window, installs the resize callback and,
 * off Windows, looks for a run loop through the frame. Sizes then travel both ways: onSize brings
 * the host's size in, and the callback asks the frame for a new one. The methods are noexcept, so
 * their work runs inside guarded. Both removed and the destructor end in detach_editor.
 */
#include "wrapper/vst3/vst3_plug_view.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "wrapper/core/entry_guard.h"

namespace wrapper::vst3 {

using namespace Steinberg;

namespace {
// A function, not a variable: copying the SDK's pointer constants would need a static initialiser.
FIDString platform_type() {
#ifdef _WIN32
    return kPlatformTypeHWND;
#else
    return kPlatformTypeX11EmbedWindowID;
#endif
}

// A rectangle's width or height as a window size: negative or reversed edges give 0.
std::uint32_t extent(int32 from, int32 to) {
    // The subtraction is done in 64 bits because the edges come from the host: from -2000000000 to
    // 2000000000 is 4000000000, which overflows int32 but still fits the unsigned result.
    const std::int64_t d = static_cast<std::int64_t>(to) - static_cast<std::int64_t>(from);
    return d > 0 ? static_cast<std::uint32_t>(d) : 0u;
}
}  // namespace

#if !defined(_WIN32)
// Receives the run loop's timer and descriptor calls for one view.
class PlugView::RunLoopClient final : public Linux::ITimerHandler, public Linux::IEventHandler {
public:
    // Born with a count of one, which belongs to the view. Since the object is counted, the host
    // can hold it longer than the view does, and live_ then keeps it from touching editor_.
    explicit RunLoopClient(EditorView& editor) : editor_(editor) {}

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) noexcept override {
        // FUnknown is reachable through both bases, so it is answered with the ITimerHandler
        // pointer each time. The explicit casts matter because the pointer leaves as void*, and
        // the two bases sit at different addresses.
        return answer_query(*this, iid, obj,
                            {{{FUnknown_iid, Linux::ITimerHandler_iid}, static_cast<Linux::ITimerHandler*>(this)},
                             {{Linux::IEventHandler_iid}, static_cast<Linux::IEventHandler*>(this)}});
    }
    uint32 PLUGIN_API addRef() noexcept override { return refs_.add(); }
    uint32 PLUGIN_API release() noexcept override { return refs_.release(this); }
    void PLUGIN_API onTimer() noexcept override {
        guarded(k_log_target, "onTimer", [&] {
            if (live_) editor_.idle();
        });
    }
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor fd) noexcept override {
        guarded(k_log_target, "onFDIsSet", [&] {
            if (live_) editor_.on_fd(fd);
        });
    }
    // The view is going: calls that still arrive do nothing.
    void detach() { live_ = false; }

private:
    RefCount refs_;
    EditorView& editor_;
    bool live_ = true;
};

void PlugView::start_run_loop() {
    // Needs a frame, so on this platform setFrame has to come before attached. A second call while
    // a run loop is held does nothing, which keeps the timer from being registered twice.
    if (!frame_ || run_loop_) return;
    void* obj = nullptr;
    if (frame_->queryInterface(Linux::IRunLoop_iid, &obj) != kResultOk || !obj) return;
    // queryInterface handed out a reference with this pointer; stop_run_loop gives it back.
    run_loop_ = static_cast<Linux::IRunLoop*>(obj);
    run_loop_client_ = new RunLoopClient(editor_);
    // The interval is in milliseconds, so the editor gets about 60 idle calls a second.
    run_loop_->registerTimer(run_loop_client_, 16);
    // The descriptors are asked for once, after the editor has opened. One client serves them all,
    // and on_fd learns from its argument which one is ready.
    for (int fd : editor_.event_fds()) run_loop_->registerEventHandler(run_loop_client_, fd);
}

void PlugView::stop_run_loop() {
    if (run_loop_) {
        // Unregister while the run loop reference is still held, and before the client is let go.
        // The client is registered under two interfaces, so each needs its own call.
        run_loop_->unregisterTimer(run_loop_client_);
        run_loop_->unregisterEventHandler(run_loop_client_);
        run_loop_->release();
        run_loop_ = nullptr;
    }
    if (run_loop_client_) {
        // Detach before release: if the host still holds a reference, the client outlives this
        // call and must already be inert.
        run_loop_client_->detach();
        run_loop_client_->release();
        run_loop_client_ = nullptr;
    }
}
#endif

// May run twice, from removed and again from the destructor; the second pass finds a null run loop
// and attached_ false, and does nothing. The order matters: timer and descriptor calls stop first,
// then the resize callback, which captures this view, is cleared, and only then does the editor
// close.
void PlugView::detach_editor() {
#if !defined(_WIN32)
    stop_run_loop();
#endif
    if (attached_) {
        editor_.set_resize_request({});
        editor_.close();
    }
    attached_ = false;
}

PlugView::PlugView(FUnknown& component, EditorView& editor, bool& open_flag)
    : component_(component), editor_(editor), open_flag_(open_flag) {
    // Taken before the flag is written, since the flag and the editor live only as long as the
    // component does.
    component_.addRef();
    open_flag_ = true;
}

PlugView::~PlugView() {
    // A host may drop the view without calling removed, so the editor is closed here too, while
    // the frame and the component are still held.
    detach_editor();
    if (frame_) frame_->release();
    open_flag_ = false;
    component_.release();  // last: it may delete the component
}

tresult PLUGIN_API PlugView::queryInterface(const TUID iid, void** obj) noexcept {
    return answer_query(*this, iid, obj,
                        {{{FUnknown_iid, IPlugView_iid}, static_cast<IPlugView*>(this)},
                         {{IPlugViewContentScaleSupport_iid}, static_cast<IPlugViewContentScaleSupport*>(this)}});
}

tresult PLUGIN_API PlugView::isPlatformTypeSupported(FIDString type) noexcept {
    check_entry_thread([this] { return on_main_thread(); }, "isPlatformTypeSupported");
    return guarded(k_log_target, "isPlatformTypeSupported", tresult{kInternalError}, [&]() -> tresult {
        return type && std::strcmp(type, platform_type()) == 0 ? kResultTrue : kResultFalse;
    });
}

tresult PLUGIN_API PlugView::attached(void* parent, FIDString type) noexcept {
    check_entry_thread([this] { return on_main_thread(); }, "attached");
    return guarded(k_log_target, "attached", tresult{kInternalError}, [&]() -> tresult {
        // Refuses a second attach while the editor is open. A null type needs no test of its own,
        // because isPlatformTypeSupported answers false for it.
        if (attached_ || !parent || isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
        ParentWindow window;
#ifdef _WIN32
        window.kind = ParentWindow::Kind::win32;
        window.handle = parent;
#else
        window.kind = ParentWindow::Kind::x11;
        // On X11 the host passes the window id itself in the pointer argument, so the value is
        // converted and never dereferenced.
        window.x11_window = reinterpret_cast<std::uintptr_t>(parent);
#endif
        attached_ = editor_.open(window);
        if (attached_) {
            // A new zoom or display scale asks the frame for the matching size.
            editor_.set_resize_request([this](std::uint32_t w, std::uint32_t h) {
                // The frame is looked up at each request, not captured, so a later setFrame takes
                // effect at once. With no frame the editor is told that the resize was refused.
                if (!frame_) return false;
                ViewRect rect(0, 0, static_cast<int32>(w), static_cast<int32>(h));
                return frame_->resizeView(this, &rect) == kResultTrue;
            });
        }
#if !defined(_WIN32)
        if (attached_) start_run_loop();
#endif
        return attached_ ? kResultOk : kResultFalse;
    });
}

tresult PLUGIN_API PlugView::removed() noexcept {
    check_entry_thread([this] { return on_main_thread(); }, "removed");
    return guarded(k_log_target, "removed", tresult{kInternalError}, [&]() -> tresult {
        detach_editor();
        return kResultOk;
    });
}

tresult PLUGIN_API PlugView::getSize(ViewRect* size) noexcept {
    check_entry_thread([this] { return on_main_thread(); }, "getSize");
    return guarded(k_log_target, "getSize", tresult{kInternalError}, [&]() -> tresult {
        if (!size) return kInvalidArgument;
        std::uint32_t w = 0, h = 0;
        editor_.size(w, h);
        // The origin is always 0,0: an 800 by 600 editor reports 0, 0, 800, 600.
        size->left = 0;
        size->top = 0;
        size->right = static_cast<int32>(w);
        size->bottom = static_cast<int32>(h);
        return kResultOk;
    });
}

tresult PLUGIN_API PlugView::setFrame(IPlugFrame* frame) noexcept {
    check_entry_thread([this] { return on_main_thread(); }, "setFrame");
    return guarded(k_log_target, "setFrame", tresult{kInternalError}, [&]() -> tresult {
        // Add before release: if the host passes the frame already held, releasing first could
        // drop its last reference. A null frame just lets go of the old one.
        if (frame) frame->addRef();
        if (frame_) frame_->release();
        frame_ = frame;
        return kResultOk;
    });
}

tresult PLUGIN_API PlugView::canResize() noexcept {
    check_entry_thread([this] { return on_main_thread(); }, "canResize");
    return guarded(k_log_target, "canResize", tresult{kInternalError},
                   [&]() -> tresult { return editor_.resize_hints().resizable ? kResultTrue : kResultFalse; });
}

tresult PLUGIN_API PlugView::checkSizeConstraint(ViewRect* rect) noexcept {
    check_entry_thread([this] { return on_main_thread(); }, "checkSizeConstraint");
    return guarded(k_log_target, "checkSizeConstraint", tresult{kInternalError}, [&]() -> tresult {
        if (!rect) return kInvalidArgument;
        std::uint32_t w = extent(rect->left, rect->right), h = extent(rect->top, rect->bottom);
        // The editor changes w and h in place, and the left and top edges stay put. For 100, 50,
        // 900, 650 it is given 800 by 600; if it settles on 800 by 500, only the bottom edge
        // moves, to 550.
        editor_.adjust_size(w, h);
        // Sizes stay far below the int32 range (the editor bounds them), so the edges cannot overflow
        // unless the host placed the rectangle near the end of the range.
        const auto edge = [](int32 from, std::uint32_t length) {
            const std::int64_t e = static_cast<std::int64_t>(from) + static_cast<std::int64_t>(length);
            return static_cast<int32>(std::min<std::int64_t>(e, INT32_MAX));
        };
        rect->right = edge(rect->left, w);
        rect->bottom = edge(rect->top, h);
        return kResultTrue;
    });
}

tresult PLUGIN_API PlugView::onSize(ViewRect* new_size) noexcept {
    check_entry_thread([this] { return on_main_thread(); }, "onSize");
    return guarded(k_log_target, "onSize", tresult{kInternalError}, [&]() -> tresult {
        if (!new_size) return kInvalidArgument;
        // Only the extents count, not the position: 10, 10, 810, 610 asks for 800 by 600. A size
        // the editor turns down is reported as kResultFalse.
        return editor_.set_size(extent(new_size->left, new_size->right), extent(new_size->top, new_size->bottom))
                   ? kResultTrue
                   : kResultFalse;
    });
}

tresult PLUGIN_API PlugView::setContentScaleFactor(ScaleFactor factor) noexcept {
    check_entry_thread([this] { return on_main_thread(); }, "setContentScaleFactor");
    return guarded(k_log_target, "setContentScaleFactor", tresult{kInternalError},
                   [&]() -> tresult { return editor_.set_scale(static_cast<double>(factor)) ? kResultTrue : kResultFalse; });
}

}  // namespace wrapper::vst3
