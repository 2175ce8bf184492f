/*
 * Connects one instance to its CLAP host, from creation to destruction. The host calls init, then
 * activate and start_processing, and after that process for each block. Input events pass through
 * take_event, which feeds either a block's sink or, in a flush, the parameters directly; editor
 * gestures go back through send_gestures. Work that belongs on the main thread is left in atomic
 * flags or in the recorded fault, followed by a callback request, and on_main_thread picks it up.
 */
#include "wrapper/clap/clap_plugin.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "clap/ext/audio-ports.h"
#include "clap/ext/note-ports.h"
#include "clap/ext/state.h"
#include "tarnel/src/notes/midi_bytes.h"
#include "tarnel/src/notes/note_event.h"
#include "wrapper/clap/clap_entry.h"
#include "wrapper/clap/clap_plugin_base.h"
#include "wrapper/clap/clap_values.h"
#include "wrapper/core/param_access.h"

namespace wrapper::clap {

// Only fills in the function table. CLAP forbids asking the host for extensions before init, so
// that and the creation of the instance wait until then.
ClapPlugin::ClapPlugin(const clap_host_t* host) : host_(host) {
    plugin_.desc = descriptor();
    // The host passes back nothing but the C struct, so this pointer is the way from it to the
    // object.
    plugin_.plugin_data = this;
    plugin_.init = any_thread_entry<"init", &init, false>;  // names the main thread
    plugin_.destroy = entry<"destroy", &destroy>;
    plugin_.activate = entry<"activate", &activate, false>;
    plugin_.deactivate = entry<"deactivate", &deactivate>;
    plugin_.start_processing = audio_entry<"start_processing", &start_processing, false>;
    plugin_.stop_processing = audio_entry<"stop_processing", &stop_processing>;
    plugin_.reset = audio_entry<"reset", &reset>;
    plugin_.process = &process;  // guarded itself: the audio thread does not log
    // The host may ask from any thread, the audio thread included, so a failure is recorded for
    // later.
    plugin_.get_extension = realtime_entry<"get_extension", &get_extension, nullptr>;
    plugin_.on_main_thread = entry<"on_main_thread", &on_main_thread>;
}

// These three functions give the entry templates access to the plug-in object without its class
// definition.
bool on_entry_thread(const clap_plugin_t* p, EntryThread thread) { return ClapPlugin::from(p).on_thread(thread); }
AudioFault& audio_fault_of(const clap_plugin_t* p) { return ClapPlugin::from(p).audio_fault_; }
void ask_fault_report(const clap_plugin_t* p) noexcept { ClapPlugin::from(p).ask_fault_report(); }

bool CLAP_ABI ClapPlugin::init(const clap_plugin_t* p) {
    ClapPlugin& s = ClapPlugin::from(p);
    // The factory may create instances on any thread; init comes on the main thread.
    s.main_thread_ = MainThread();
    try {
        // The order matters: the gesture queue is sized from the instance's parameters, and the
        // editor gets a context that reaches both of them. The editor may come back null, and then
        // no GUI extension is offered.
        s.instance_ = std::make_unique<Instance>(create_plugin());
        s.gestures_.reset(s.instance_->params().size());
        s.gui_context_ = std::make_unique<ClapGuiContext>(s);
        s.editor_ = s.instance_->plugin().create_editor(*s.gui_context_);
    } catch (const std::exception& e) {
        log_error(k_log_target, "Failed to create the instance: {}", e.what());
        return false;
    } catch (...) {
        return false;
    }
    const clap_host_t* h = s.host_;
    // Any of these may be null when the host lacks the extension, so each use checks its pointer
    // first.
    s.host_latency_ = static_cast<const clap_host_latency_t*>(h->get_extension(h, CLAP_EXT_LATENCY));
    s.host_params_ = static_cast<const clap_host_params_t*>(h->get_extension(h, CLAP_EXT_PARAMS));
    s.host_gui_ = static_cast<const clap_host_gui_t*>(h->get_extension(h, CLAP_EXT_GUI));
    s.host_timer_ = static_cast<const clap_host_timer_support_t*>(h->get_extension(h, CLAP_EXT_TIMER_SUPPORT));
    s.host_fd_ = static_cast<const clap_host_posix_fd_support_t*>(h->get_extension(h, CLAP_EXT_POSIX_FD_SUPPORT));
    s.host_threads_ = static_cast<const clap_host_thread_check_t*>(h->get_extension(h, CLAP_EXT_THREAD_CHECK));
    // A new zoom or display scale asks the host for the matching window size.
    if (s.editor_ && s.host_gui_ && s.host_gui_->request_resize) {
        // Capturing the plug-in by reference works because it owns the editor that holds this
        // callback.
        s.editor_->set_resize_request(
            [&s](uint32_t width, uint32_t height) { return s.host_gui_->request_resize(s.host_, width, height); });
    }
    return true;
}

void CLAP_ABI ClapPlugin::destroy(const clap_plugin_t* p) {
    ClapPlugin* s = &ClapPlugin::from(p);
    // The host may destroy the plug-in with its window still open, so the loop is stopped and the
    // editor closed here too, before the object they use goes away.
    s->stop_editor_loop();
    if (s->editor_) s->editor_->close();
    delete s;
}

bool CLAP_ABI ClapPlugin::activate(const clap_plugin_t* p, double sample_rate, uint32_t min_frames, uint32_t max_frames) {
    ClapPlugin& s = ClapPlugin::from(p);
    if (!s.instance_) return false;
    try {
        // Only the largest block size is passed on; the smallest is not used.
        if (!s.instance_->activate(sample_rate, max_frames)) return false;
        // This activation reports the latency: a change the last one saw needs no restart now.
        s.restart_requested_ = false;
        // The flag carries no other data and processing has not started, so relaxed order is
        // enough.
        s.latency_pending_.store(false, std::memory_order_relaxed);
        // The one moment CLAP lets the latency change: tell the host while it activates us.
        const std::uint32_t latency = s.instance_->latency();
        // Going from 64 to 128 samples notifies the host once and stores 128; the next activation
        // at 128 stays quiet.
        if (latency != s.activated_latency_) {
            s.activated_latency_ = latency;
            if (s.host_latency_) s.host_latency_->changed(s.host_);
        }
        return true;
    } catch (const std::exception& e) {
        log_error(k_log_target, "Activation failed: {}", e.what());
        return false;
    } catch (...) {
        return false;
    }
}

void CLAP_ABI ClapPlugin::deactivate(const clap_plugin_t* p) {
    ClapPlugin& s = ClapPlugin::from(p);
    if (s.instance_) s.instance_->deactivate();
}

bool CLAP_ABI ClapPlugin::start_processing(const clap_plugin_t* p) {
    ClapPlugin& s = ClapPlugin::from(p);
    if (!s.instance_) return false;
    // Each start begins from the same reset that the host can also request through reset.
    s.instance_->reset();
    return true;
}

// Nothing to do here, as the next start_processing resets the instance.
void CLAP_ABI ClapPlugin::stop_processing(const clap_plugin_t*) {}

void CLAP_ABI ClapPlugin::reset(const clap_plugin_t* p) {
    ClapPlugin& s = ClapPlugin::from(p);
    if (s.instance_) s.instance_->reset();
}

// Translates one host event. With a block it goes to the sink; with null, parameter changes apply
// immediately. True means carry on with the next event, also when this one was ignored; false
// comes only from the sink and ends the reading. Callers must make sure the instance exists.
bool ClapPlugin::take_event(const clap_event_header_t* h, InputEventSink* block, std::uint32_t place) const {
    // Type numbers have meaning only within their event space, so events from other spaces are
    // passed over before the type is read.
    if (h->space_id != CLAP_CORE_EVENT_SPACE_ID || (block && !block->wants(h->time, place))) return true;
    Instance& inst = *instance_;
    InputEvent e;
    e.offset = h->time;
    e.seq = place;
    switch (h->type) {
        case CLAP_EVENT_NOTE_ON: {
            // CLAP events begin with their header, so once the type is known the header pointer
            // can be cast to the full event.
            const auto* n = reinterpret_cast<const clap_event_note_t*>(h);
            e.note = tarnel::notes::NoteEvent::note_on(n->key, params::host_value_to_f32(n->velocity), h->time);
            break;
        }
        case CLAP_EVENT_NOTE_OFF: {
            const auto* n = reinterpret_cast<const clap_event_note_t*>(h);
            e.note = tarnel::notes::NoteEvent::note_off(n->key, h->time);
            break;
        }
        case CLAP_EVENT_NOTE_CHOKE: {
            const auto* n = reinterpret_cast<const clap_event_note_t*>(h);
            e.note = tarnel::notes::NoteEvent::choke(n->key, h->time);
            break;
        }
        case CLAP_EVENT_MIDI: {
            const auto* m = reinterpret_cast<const clap_event_midi_t*>(h);
            e.note = tarnel::notes::note_event_from_midi(m->data[0], m->data[1], m->data[2], h->time);
            // MIDI messages that are not turned into a note event are skipped without stopping the
            // list.
            if (e.note.kind == tarnel::notes::NoteEventKind::other) return true;
            break;
        }
        case CLAP_EVENT_PARAM_VALUE:
        case CLAP_EVENT_PARAM_MOD: {
            // Values and modulation share the path below but arrive in different structs, so the
            // id and amount are read separately.
            const bool is_value = h->type == CLAP_EVENT_PARAM_VALUE;
            clap_id id;
            double amount;
            if (is_value) {
                const auto* v = reinterpret_cast<const clap_event_param_value_t*>(h);
                id = v->param_id;
                amount = v->value;
            } else {
                const auto* v = reinterpret_cast<const clap_event_param_mod_t*>(h);
                id = v->param_id;
                amount = v->amount;
            }
            const std::int64_t index = inst.params().index_of_hash(id);
            if (index < 0 || !std::isfinite(amount)) return true;  // non-finite numbers are ignored
            // Both kinds are scaled by the parameter's maximum: with a maximum of 4, a value of 3
            // becomes 0.75 and a modulation of -1 becomes an offset of -0.25.
            const float normalized =
                params::host_value_to_f32(amount / clap_max(inst.params()[static_cast<std::size_t>(index)]));
            // A finite double can still be too large for a float, so the result is tested again.
            if (!std::isfinite(normalized)) return true;
            e.type = is_value ? InputEvent::Type::param_value : InputEvent::Type::param_modulation;
            e.param_index = static_cast<std::uint32_t>(index);
            e.value = normalized;
            // In a flush there is no block to place the event in, so its time is ignored.
            if (!block) {
                const auto& ref = inst.params()[e.param_index].ref;
                if (is_value)
                    params::set_normalized(ref, normalized, inst.sample_rate());
                else
                    params::set_modulation_offset(ref, normalized, inst.sample_rate());
                return true;
            }
            return block->add(e);
        }
        default: return true;
    }
    e.type = InputEvent::Type::note;
    // Without a block a note is dropped and still counts as handled.
    return !block || block->add(e);
}

// Editor gestures go to the host as gesture and value events. Returns false when the
// host's list filled up first: the rest waits for the next process or flush.
bool ClapPlugin::drain_gestures(const clap_output_events_t* out) {
    if (!out || !out->try_push) return true;  // no list: the changes wait for a later one
    const ParamTable& table = instance_->params();
    return gestures_.drain([&](const Gesture& g) {
        // Returning true lets the queue move past an index outside the table; false would read as
        // a full list and hold up the gestures behind it.
        if (g.param_index >= table.size()) return true;
        const ParamInfo& info = table[g.param_index];
        if (g.type == Gesture::Type::value) {
            clap_event_param_value_t ev{};
            ev.header = {sizeof(ev), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            ev.param_id = info.hash;
            // In CLAP, -1 is the wildcard: the value applies to the parameter as a whole, not to
            // one note, port, channel or key.
            ev.note_id = -1;
            ev.port_index = -1;
            ev.channel = -1;
            ev.key = -1;
            ev.value = clap_value(info, g.normalized);
            return out->try_push(out, &ev.header);
        }
        clap_event_param_gesture_t ev{};
        ev.header = {sizeof(ev), 0, CLAP_CORE_EVENT_SPACE_ID,
                     static_cast<uint16_t>(g.type == Gesture::Type::begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                                                          : CLAP_EVENT_PARAM_GESTURE_END),
                     0};
        ev.param_id = info.hash;
        return out->try_push(out, &ev.header);
    });
}

// When the host's list filled up, the main thread asks for another flush (not from here,
// which may be the audio thread), so the rest is sent even if the editor stays still.
void ClapPlugin::send_gestures(const clap_output_events_t* out) {
    // The exchange lets only the call that finds the flag clear ask for a callback, so a list that
    // stays full over many blocks leads to one request until on_main_thread clears it.
    if (drain_gestures(out) || flush_pending_.exchange(true, std::memory_order_acq_rel)) return;
    host_->request_callback(host_);
}

// The host's event list of one process call.
class ClapPlugin::BlockEvents final : public InputEventSource {
public:
    BlockEvents(const ClapPlugin& plugin, const clap_input_events_t* in) : plugin_(plugin), in_(in) {}
    // Starts at the given index and hands each event's list index on as its place, so an event
    // keeps the same place when the list is read again from further on.
    void read(InputEventSink& sink, uint32_t first) const override {
        if (!in_) return;
        const uint32_t n = in_->size(in_);
        for (uint32_t i = first; i < n; ++i) {
            const clap_event_header_t* h = in_->get(in_, i);
            // A null entry is skipped, but a false from take_event ends this read.
            if (h && !plugin_.take_event(h, &sink, i)) return;
        }
    }

private:
    const ClapPlugin& plugin_;
    const clap_input_events_t* in_;
};

clap_process_status CLAP_ABI ClapPlugin::process(const clap_plugin_t* p, const clap_process_t* proc) noexcept {
    // Does by hand what an audio entry does: the thread check, the guard, and the request to
    // report a recorded fault.
    check_entry_thread([&] { return on_entry_thread(p, EntryThread::audio); }, "process");
    ClapPlugin& s = ClapPlugin::from(p);
    return guarded_audio(
        s.audio_fault_, "process", clap_process_status{CLAP_PROCESS_ERROR}, [&] { return s.process_block(proc); },
        [&s]() noexcept { s.ask_fault_report(); });
}

clap_process_status ClapPlugin::process_block(const clap_process_t* proc) {
    ClapPlugin& s = *this;
    if (!s.instance_ || !proc) return CLAP_PROCESS_ERROR;
    Instance& inst = *s.instance_;
    // While audio runs, editor changes reach the host here without a separate flush. Their events
    // carry time 0, the start of the block.
    s.send_gestures(proc->out_events);
    std::optional<double> tempo;
    // The transport may be null, and its tempo field means something only when the flag is set;
    // otherwise the instance gets no tempo.
    if (proc->transport && (proc->transport->flags & CLAP_TRANSPORT_HAS_TEMPO)) tempo = proc->transport->tempo;
    float* const* outputs = nullptr;
    uint32_t channels = 0;
    // Only the first output port is used. Without one the instance still runs the block, with null
    // outputs and zero channels.
    if (proc->audio_outputs && proc->audio_outputs_count > 0) {
        outputs = proc->audio_outputs[0].data32;
        channels = proc->audio_outputs[0].channel_count;
    }
    // The event source is a temporary that only refers to the host's list, so it must not be kept
    // after the call.
    inst.run_block(BlockEvents(s, proc->in_events), outputs, channels, proc->frames_count, tempo);
    if (inst.take_latency_change()) {
        // The flag is set before the callback is requested; the other way round, on_main_thread
        // could run first and find nothing to do.
        s.latency_pending_.store(true, std::memory_order_release);
        s.host_->request_callback(s.host_);
    }
    return CLAP_PROCESS_CONTINUE;  // keep alive: the host keeps calling while silent
}

void CLAP_ABI ClapPlugin::on_main_thread(const clap_plugin_t* p) {
    ClapPlugin& s = ClapPlugin::from(p);
    // Comes before the instance check, so a recorded fault is logged even when no instance was
    // created.
    s.audio_fault_.report(k_log_target);
    if (!s.instance_) return;
    // The flag is cleared before the flush is requested, so a flush that fills the host's list
    // again can set it and get another round.
    if (s.flush_pending_.exchange(false, std::memory_order_acq_rel) && s.host_params_)
        s.host_params_->request_flush(s.host_);
    if (!s.latency_pending_.exchange(false, std::memory_order_acq_rel)) return;
    // The new latency reaches the host at the next activation: an active instance whose latency
    // differs from its activation's asks for a restart, once until it comes.
    Instance& inst = *s.instance_;
    // If the latency goes from 64 to 128 and back before this runs, it matches the activation
    // again and no restart is requested.
    if (inst.active() && !s.restart_requested_ && inst.latency() != s.activated_latency_) {
        s.restart_requested_ = true;
        s.host_->request_restart(s.host_);
    }
}

// Returns static tables that the host must not free; an unknown or null id gives null, CLAP's
// answer for an unsupported extension.
const void* CLAP_ABI ClapPlugin::get_extension(const clap_plugin_t* p, const char* id) {
    if (!id) return nullptr;
    const std::string_view ext(id);
    if (ext == CLAP_EXT_PARAMS) return params_extension();
    if (ext == CLAP_EXT_STATE) return state_extension();
    if (ext == CLAP_EXT_LATENCY) return latency_extension();
    if (ext == CLAP_EXT_TAIL) return tail_extension();
    if (ext == CLAP_EXT_RENDER) return render_extension();
    if (ext == CLAP_EXT_NOTE_PORTS) return note_ports_extension();
    if (ext == CLAP_EXT_AUDIO_PORTS) return audio_ports_extension();
    if (ext == CLAP_EXT_AUDIO_PORTS_CONFIG) return audio_ports_config_extension();
    // The draft and final ids lead to the same table, so hosts that know only one of them are
    // served alike.
    if (ext == CLAP_EXT_TRACK_INFO || ext == CLAP_EXT_TRACK_INFO_COMPAT) return track_info_extension();
    if (ext == CLAP_EXT_REMOTE_CONTROLS || ext == CLAP_EXT_REMOTE_CONTROLS_COMPAT) return remote_controls_extension();
    // The GUI, timer and descriptor extensions exist only for the editor, so without one the host
    // is told they are unsupported.
    if (ext == CLAP_EXT_GUI && ClapPlugin::from(p).editor_) return gui_extension();
    if (ext == CLAP_EXT_TIMER_SUPPORT && ClapPlugin::from(p).editor_) return timer_extension();
    if (ext == CLAP_EXT_POSIX_FD_SUPPORT && ClapPlugin::from(p).editor_) return posix_fd_extension();
    return nullptr;
}

}  // namespace wrapper::clap
