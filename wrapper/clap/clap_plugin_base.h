#pragma once
// One CLAP plug-in instance: the clap_plugin_t the host holds, its life cycle, the translation
// of the host's events into the shared Instance and the editor's gestures back to the host.
// Each extension group lives in a file of its own (params, state, ports, gui) and reaches the
// instance's state as a friend.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "clap/events.h"
#include "clap/ext/gui.h"
#include "clap/ext/latency.h"
#include "clap/ext/audio-ports.h"
#include "clap/ext/note-ports.h"
#include "clap/ext/params.h"
#include "clap/ext/state.h"
#include "clap/ext/thread-check.h"
#include "clap/ext/timer-support.h"
#include "clap/plugin.h"
#include "clap/process.h"
#include "wrapper/clap/clap_extensions.h"
#include "wrapper/core/plugin.h"
#include "wrapper/core/gesture_queue.h"
#include "wrapper/core/instance.h"
#include "wrapper/core/entry_guard.h"
#include "wrapper/core/thread_check.h"

namespace wrapper::clap {

class ClapPlugin;

class ClapGuiContext final : public GuiContext {
public:
    explicit ClapGuiContext(ClapPlugin& owner) : owner_(owner) {}
    void begin_gesture(const std::string& param) override;
    void set_normalized(const std::string& param, float normalized) override;
    void end_gesture(const std::string& param) override;

private:
    void push(Gesture::Type type, const std::string& param, float normalized);
    ClapPlugin& owner_;
};

// The extension tables, one per group.
const clap_plugin_params_t* params_extension();
const clap_plugin_state_t* state_extension();
const clap_plugin_latency_t* latency_extension();
const clap_plugin_tail_t* tail_extension();
const clap_plugin_render_t* render_extension();
const clap_plugin_note_ports_t* note_ports_extension();
const clap_plugin_audio_ports_t* audio_ports_extension();
const clap_plugin_audio_ports_config_t* audio_ports_config_extension();
const clap_plugin_track_info_t* track_info_extension();
const clap_plugin_remote_controls_t* remote_controls_extension();
const clap_plugin_gui_t* gui_extension();
const clap_plugin_timer_support_t* timer_extension();
const clap_plugin_posix_fd_support_t* posix_fd_extension();

class ClapPlugin {
public:
    explicit ClapPlugin(const clap_host_t* host);
    static ClapPlugin& from(const clap_plugin_t* p) { return *static_cast<ClapPlugin*>(p->plugin_data); }

    const clap_plugin_t* clap() const { return &plugin_; }
    Instance* instance() { return instance_.get(); }
    GestureQueue& gestures() { return gestures_; }
    const clap_host_params_t* host_params() const { return host_params_; }
    const clap_host_t* host() const { return host_; }

    // [audio] A failure was recorded: the main thread logs it (on_main_thread).
    void ask_fault_report() noexcept { host_->request_callback(host_); }
    friend AudioFault& audio_fault_of(const clap_plugin_t* p);

    // The host says which thread is which when it can; otherwise the main thread is the one
    // that called init, and any thread may be the audio thread.
    bool on_thread(EntryThread thread) const {
        if (thread == EntryThread::any) return true;
        const bool main = thread == EntryThread::main;
        if (host_threads_ && host_threads_->is_main_thread && host_threads_->is_audio_thread) {
            return main ? host_threads_->is_main_thread(host_) : host_threads_->is_audio_thread(host_);
        }
        return !main || main_thread_.current();
    }

private:
    friend struct ParamsExtension;
    friend struct StateExtension;
    friend struct PortsExtensions;
    friend struct GuiExtension;

    // life cycle
    static bool CLAP_ABI init(const clap_plugin_t* p);
    static void CLAP_ABI destroy(const clap_plugin_t* p);
    static bool CLAP_ABI activate(const clap_plugin_t* p, double sample_rate, uint32_t min_frames, uint32_t max_frames);
    static void CLAP_ABI deactivate(const clap_plugin_t* p);
    static bool CLAP_ABI start_processing(const clap_plugin_t* p);
    static void CLAP_ABI stop_processing(const clap_plugin_t*);
    static void CLAP_ABI reset(const clap_plugin_t* p);
    static clap_process_status CLAP_ABI process(const clap_plugin_t* p, const clap_process_t* proc) noexcept;
    static void CLAP_ABI on_main_thread(const clap_plugin_t* p);
    static const void* CLAP_ABI get_extension(const clap_plugin_t* p, const char* id);

    clap_process_status process_block(const clap_process_t* proc);
    class BlockEvents;
    // Hands one input event, the list's entry `place`, to the block's sink (process) or applies
    // it (flush, no sink). False when the sink wants no more events.
    bool take_event(const clap_event_header_t* h, InputEventSink* block, std::uint32_t place = 0) const;
    // Editor gestures go to the host as gesture and value events. Returns false when the
    // host's list filled up first: the rest waits for the next process or flush.
    bool drain_gestures(const clap_output_events_t* out);
    // When the host's list filled up, the main thread asks for another flush (not from here,
    // which may be the audio thread), so the rest is sent even if the editor stays still.
    void send_gestures(const clap_output_events_t* out);

    // The editor's event loop runs on the host's main thread: a frame timer and, where the host
    // watches file descriptors, the editor's display connection.
    void start_editor_loop();
    void stop_editor_loop();

    clap_plugin_t plugin_{};
    const clap_host_t* host_;
    const clap_host_latency_t* host_latency_ = nullptr;
    const clap_host_params_t* host_params_ = nullptr;
    const clap_host_gui_t* host_gui_ = nullptr;
    const clap_host_timer_support_t* host_timer_ = nullptr;   // for the editor's event loop
    const clap_host_posix_fd_support_t* host_fd_ = nullptr;   // for the editor's event loop
    const clap_host_thread_check_t* host_threads_ = nullptr;  // debug checks only
    MainThread main_thread_;                                  // set by init
    std::unique_ptr<Instance> instance_;
    std::unique_ptr<ClapGuiContext> gui_context_;
    std::unique_ptr<EditorView> editor_;
    bool editor_open_ = false;                  // [main]
    clap_id editor_timer_ = CLAP_INVALID_ID;    // [main] the editor's frame timer with the host
    std::vector<int> editor_fds_;               // [main] descriptors the host watches for the editor
    std::uint32_t activated_latency_ = 0;       // [main] the latency of the last activation
    bool restart_requested_ = false;            // [main] for a latency change, since the last activation
    std::atomic<bool> latency_pending_{false};  // [any]
    std::atomic<bool> flush_pending_{false};    // [any] editor changes wait for a flush
    GestureQueue gestures_;
    AudioFault audio_fault_;
};

}  // namespace wrapper::clap
