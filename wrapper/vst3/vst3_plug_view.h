#pragma once
// The VST3 editor view: forwards the host's window calls to the instrument's EditorView.
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "wrapper/core/plugin.h"
#include "wrapper/core/thread_check.h"
#include "wrapper/vst3/vst3_util.h"

namespace wrapper::vst3 {

class PlugView final : public Steinberg::IPlugView, public Steinberg::IPlugViewContentScaleSupport {
public:
    // `editor` and `open_flag` belong to `component`, which the view holds a reference to: a
    // host may release the component before the view. `open_flag` is set while the view exists.
    PlugView(Steinberg::FUnknown& component, EditorView& editor, bool& open_flag);
    ~PlugView();

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) noexcept override;
    Steinberg::uint32 PLUGIN_API addRef() noexcept override { return refs_.add(); }
    Steinberg::uint32 PLUGIN_API release() noexcept override { return refs_.release(this); }

    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) noexcept override;
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) noexcept override;
    Steinberg::tresult PLUGIN_API removed() noexcept override;
    Steinberg::tresult PLUGIN_API onWheel(float) noexcept override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16, Steinberg::int16, Steinberg::int16) noexcept override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16, Steinberg::int16, Steinberg::int16) noexcept override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) noexcept override;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* new_size) noexcept override;
    Steinberg::tresult PLUGIN_API onFocus(Steinberg::TBool) noexcept override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) noexcept override;
    Steinberg::tresult PLUGIN_API canResize() noexcept override;
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) noexcept override;

    Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) noexcept override;

private:
#if !defined(_WIN32)
    // Linux: the host's run loop drives the editor (a frame timer, and the descriptors its
    // event loop waits on).
    class RunLoopClient;
    void start_run_loop();
    void stop_run_loop();
    Steinberg::Linux::IRunLoop* run_loop_ = nullptr;
    RunLoopClient* run_loop_client_ = nullptr;
#endif
    // Stops the run loop and closes the editor if the host had it open.
    void detach_editor();
    RefCount refs_;
    bool on_main_thread() const { return main_thread_.current(); }

    MainThread main_thread_;  // the thread that created the view
    Steinberg::FUnknown& component_;
    EditorView& editor_;
    bool& open_flag_;
    bool attached_ = false;
    Steinberg::IPlugFrame* frame_ = nullptr;
};

}  // namespace wrapper::vst3
