#include "wrapper/vst3/vst3_plug_view.h"

#include <cstring>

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
}  // namespace

#if !defined(_WIN32)
// Receives the run loop's timer and descriptor calls for one view.
class PlugView::RunLoopClient final : public Linux::ITimerHandler, public Linux::IEventHandler {
public:
    explicit RunLoopClient(EditorView& editor) : editor_(editor) {}

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        if (iid_equal(iid, FUnknown_iid) || iid_equal(iid, Linux::ITimerHandler_iid)) {
            *obj = static_cast<Linux::ITimerHandler*>(this);
        } else if (iid_equal(iid, Linux::IEventHandler_iid)) {
            *obj = static_cast<Linux::IEventHandler*>(this);
        } else {
            *obj = nullptr;
            return kNoInterface;
        }
        addRef();
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return refs_.add(); }
    uint32 PLUGIN_API release() override {
        const uint32 left = refs_.sub();
        if (left == 0) delete this;
        return left;
    }
    void PLUGIN_API onTimer() override {
        if (live_) editor_.idle();
    }
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor fd) override {
        if (live_) editor_.on_fd(fd);
    }
    // The view is going: calls that still arrive do nothing.
    void detach() { live_ = false; }

private:
    RefCount refs_;
    EditorView& editor_;
    bool live_ = true;
};

void PlugView::start_run_loop() {
    if (!frame_ || run_loop_) return;
    void* obj = nullptr;
    if (frame_->queryInterface(Linux::IRunLoop_iid, &obj) != kResultOk || !obj) return;
    run_loop_ = static_cast<Linux::IRunLoop*>(obj);
    run_loop_client_ = new RunLoopClient(editor_);
    run_loop_->registerTimer(run_loop_client_, 16);
    for (int fd : editor_.event_fds()) run_loop_->registerEventHandler(run_loop_client_, fd);
}

void PlugView::stop_run_loop() {
    if (run_loop_) {
        run_loop_->unregisterTimer(run_loop_client_);
        run_loop_->unregisterEventHandler(run_loop_client_);
        run_loop_->release();
        run_loop_ = nullptr;
    }
    if (run_loop_client_) {
        run_loop_client_->detach();
        run_loop_client_->release();
        run_loop_client_ = nullptr;
    }
}
#endif

PlugView::PlugView(EditorView& editor, bool& open_flag) : editor_(editor), open_flag_(open_flag) {
    open_flag_ = true;
}

PlugView::~PlugView() {
#if !defined(_WIN32)
    stop_run_loop();
#endif
    if (attached_) editor_.close();
    if (frame_) frame_->release();
    open_flag_ = false;
}

tresult PLUGIN_API PlugView::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    if (iid_equal(iid, FUnknown_iid) || iid_equal(iid, IPlugView_iid)) {
        *obj = static_cast<IPlugView*>(this);
        addRef();
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API PlugView::release() {
    const uint32 left = refs_.sub();
    if (left == 0) delete this;
    return left;
}

tresult PLUGIN_API PlugView::isPlatformTypeSupported(FIDString type) {
    return type && std::strcmp(type, platform_type()) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API PlugView::attached(void* parent, FIDString type) {
    if (attached_ || !parent || isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
    ParentWindow window;
#ifdef _WIN32
    window.kind = ParentWindow::Kind::win32;
    window.handle = parent;
#else
    window.kind = ParentWindow::Kind::x11;
    window.x11_window = reinterpret_cast<std::uintptr_t>(parent);
#endif
    attached_ = editor_.open(window);
#if !defined(_WIN32)
    if (attached_) start_run_loop();
#endif
    return attached_ ? kResultOk : kResultFalse;
}

tresult PLUGIN_API PlugView::removed() {
#if !defined(_WIN32)
    stop_run_loop();
#endif
    if (attached_) editor_.close();
    attached_ = false;
    return kResultOk;
}

tresult PLUGIN_API PlugView::getSize(ViewRect* size) {
    if (!size) return kInvalidArgument;
    std::uint32_t w = 0, h = 0;
    editor_.size(w, h);
    size->left = 0;
    size->top = 0;
    size->right = static_cast<int32>(w);
    size->bottom = static_cast<int32>(h);
    return kResultOk;
}

tresult PLUGIN_API PlugView::setFrame(IPlugFrame* frame) {
    if (frame) frame->addRef();
    if (frame_) frame_->release();
    frame_ = frame;
    return kResultOk;
}

tresult PLUGIN_API PlugView::checkSizeConstraint(ViewRect* rect) {
    if (!rect) return kInvalidArgument;
    return getSize(rect);
}

}  // namespace wrapper::vst3
