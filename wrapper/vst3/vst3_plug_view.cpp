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

PlugView::PlugView(EditorView& editor, bool& open_flag) : editor_(editor), open_flag_(open_flag) {
    open_flag_ = true;
}

PlugView::~PlugView() {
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
    return attached_ ? kResultOk : kResultFalse;
}

tresult PLUGIN_API PlugView::removed() {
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
