#include "wrapper/clap/clap_plugin.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clap/events.h"
#include "clap/ext/audio-ports.h"
#include "clap/ext/gui.h"
#include "clap/ext/latency.h"
#include "clap/ext/note-ports.h"
#include "clap/ext/params.h"
#include "clap/ext/state.h"
#include "clap/ext/timer-support.h"
#include "clap/process.h"
#include "karvel/src/util/logging.h"
#include "tarnel/src/notes/midi_bytes.h"
#include "wrapper/clap/clap_extensions.h"
#include "wrapper/core/gesture_queue.h"
#include "wrapper/core/identity.h"
#include "wrapper/core/instance.h"
#include "wrapper/core/param_access.h"
#include "wrapper/core/state_record.h"

namespace wrapper::clap {

namespace {

constexpr const char* k_log_target = "wrapper::clap";

// Logging allocates and may fail; a failure to log never reaches the host.
template <typename... Args>
void log_error(spdlog::format_string_t<Args...> format, Args&&... args) noexcept {
    try {
        karvel::log::get_logger(k_log_target)->error(format, std::forward<Args>(args)...);
    } catch (...) {
    }
}

// Not const: the descriptor type wants a mutable array; it is never written.
const char* k_features[] = {identity::k_clap_features[0], identity::k_clap_features[1],
                                  identity::k_clap_features[2], nullptr};

constexpr clap_plugin_descriptor_t k_descriptor = {
    CLAP_VERSION_INIT,
    identity::k_clap_id,
    identity::k_name,
    identity::k_vendor,
    identity::k_url,
    identity::k_url,  // manual
    "",               // no support address
    identity::k_version,
    identity::k_description,
    k_features,
};

// Copies a UTF-8 text into a fixed field, cut at a whole code point when it does not fit.
void copy_text(char* dst, std::size_t size, const std::string& src) {
    if (size == 0) return;
    std::size_t n = std::min(src.size(), size - 1);
    if (n < src.size()) {
        while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

// The CLAP value range of a parameter is 0..max with max = step count (1 when continuous).
double clap_max(const ParamInfo& p) {
    const auto steps = params::step_count(p.ref);
    return steps && *steps > 0 ? static_cast<double>(*steps) : 1.0;
}

// A normalized value as the CLAP host sees it: 0..max. A stepped parameter's value is the
// whole step it stands for; the float normalized form alone would give 9.9999998 for 10.
double clap_value(const ParamInfo& p, float normalized) {
    const double v = static_cast<double>(normalized) * clap_max(p);
    return params::step_count(p.ref) ? std::round(v) : v;
}

class Plugin;

class ClapGuiContext final : public GuiContext {
public:
    explicit ClapGuiContext(Plugin& owner) : owner_(owner) {}
    void begin_gesture(const std::string& param) override;
    void set_normalized(const std::string& param, float normalized) override;
    void end_gesture(const std::string& param) override;

private:
    void push(Gesture::Type type, const std::string& param, float normalized);
    Plugin& owner_;
};

class Plugin {
public:
    Plugin(const clap_host_t* host) : host_(host) {
        plugin_.desc = &k_descriptor;
        plugin_.plugin_data = this;
        plugin_.init = &init;
        plugin_.destroy = &destroy;
        plugin_.activate = &activate;
        plugin_.deactivate = &deactivate;
        plugin_.start_processing = &start_processing;
        plugin_.stop_processing = &stop_processing;
        plugin_.reset = &reset;
        plugin_.process = &process;
        plugin_.get_extension = &get_extension;
        plugin_.on_main_thread = &on_main_thread;
    }

    const clap_plugin_t* clap() const { return &plugin_; }
    Instance* instance() { return instance_.get(); }
    GestureQueue& gestures() { return gestures_; }
    const clap_host_params_t* host_params() const { return host_params_; }
    const clap_host_t* host() const { return host_; }

private:
    static Plugin& self(const clap_plugin_t* p) { return *static_cast<Plugin*>(p->plugin_data); }

    // --- core -------------------------------------------------------------------------------
    static bool CLAP_ABI init(const clap_plugin_t* p) {
        Plugin& s = self(p);
        try {
            s.instance_ = std::make_unique<Instance>(create_plugin());
            s.gestures_.reset(s.instance_->params().size());
            s.gui_context_ = std::make_unique<ClapGuiContext>(s);
            s.editor_ = s.instance_->plugin().create_editor(*s.gui_context_);
        } catch (const std::exception& e) {
            log_error("Failed to create the instance: {}", e.what());
            return false;
        } catch (...) {
            return false;
        }
        const clap_host_t* h = s.host_;
        s.host_latency_ = static_cast<const clap_host_latency_t*>(h->get_extension(h, CLAP_EXT_LATENCY));
        s.host_params_ = static_cast<const clap_host_params_t*>(h->get_extension(h, CLAP_EXT_PARAMS));
        s.host_gui_ = static_cast<const clap_host_gui_t*>(h->get_extension(h, CLAP_EXT_GUI));
        s.host_timer_ = static_cast<const clap_host_timer_support_t*>(h->get_extension(h, CLAP_EXT_TIMER_SUPPORT));
        s.host_fd_ = static_cast<const clap_host_posix_fd_support_t*>(h->get_extension(h, CLAP_EXT_POSIX_FD_SUPPORT));
        // A new zoom or display scale asks the host for the matching window size.
        if (s.editor_ && s.host_gui_ && s.host_gui_->request_resize) {
            s.editor_->set_resize_request([&s](uint32_t width, uint32_t height) {
                return s.host_gui_->request_resize(s.host_, width, height);
            });
        }
        return true;
    }

    static void CLAP_ABI destroy(const clap_plugin_t* p) {
        Plugin* s = &self(p);
        s->stop_editor_loop();
        if (s->editor_) s->editor_->close();
        delete s;
    }

    static bool CLAP_ABI activate(const clap_plugin_t* p, double sample_rate, uint32_t min_frames,
                                  uint32_t max_frames) {
        Plugin& s = self(p);
        if (!s.instance_) return false;
        try {
            return s.instance_->activate(sample_rate, max_frames);
        } catch (const std::exception& e) {
            log_error("Activation failed: {}", e.what());
            return false;
        } catch (...) {
            return false;
        }
    }

    static void CLAP_ABI deactivate(const clap_plugin_t* p) {
        Plugin& s = self(p);
        if (!s.instance_) return;
        s.instance_->deactivate();
        // A latency change seen while active waited for this restart.
        if (s.latency_waits_for_restart_) {
            s.latency_waits_for_restart_ = false;
            if (s.host_latency_) s.host_latency_->changed(s.host_);
        }
    }

    static bool CLAP_ABI start_processing(const clap_plugin_t* p) {
        Plugin& s = self(p);
        if (!s.instance_) return false;
        s.instance_->reset();
        return true;
    }

    static void CLAP_ABI stop_processing(const clap_plugin_t*) {}

    static void CLAP_ABI reset(const clap_plugin_t* p) {
        Plugin& s = self(p);
        if (s.instance_) s.instance_->reset();
    }

    // Adds one input event to the instance's block list (process) or applies it (flush).
    void take_event(const clap_event_header_t* h, bool in_block) {
        if (h->space_id != CLAP_CORE_EVENT_SPACE_ID) return;
        Instance& inst = *instance_;
        InputEvent e;
        e.offset = h->time;
        switch (h->type) {
            case CLAP_EVENT_NOTE_ON: {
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
                if (e.note.kind == tarnel::notes::NoteEventKind::other) return;
                break;
            }
            case CLAP_EVENT_PARAM_VALUE:
            case CLAP_EVENT_PARAM_MOD: {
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
                if (index < 0 || !std::isfinite(amount)) return;  // non-finite numbers are ignored
                const float normalized = params::host_value_to_f32(amount / clap_max(inst.params()[static_cast<std::size_t>(index)]));
                if (!std::isfinite(normalized)) return;
                e.type = is_value ? InputEvent::Type::param_value : InputEvent::Type::param_modulation;
                e.param_index = static_cast<std::uint32_t>(index);
                e.value = normalized;
                if (!in_block) {
                    const auto& ref = inst.params()[e.param_index].ref;
                    if (is_value) params::set_normalized(ref, normalized, inst.sample_rate());
                    else params::set_modulation_offset(ref, normalized, inst.sample_rate());
                    return;
                }
                inst.add_event(e);
                return;
            }
            default:
                return;
        }
        e.type = InputEvent::Type::note;
        if (in_block) inst.add_event(e);
    }

    // Editor gestures go to the host as gesture and value events. Returns false when the
    // host's list filled up first: the rest waits for the next process or flush.
    bool drain_gestures(const clap_output_events_t* out) {
        if (!out || !out->try_push) return true;  // no list: the changes wait for a later one
        const ParamTable& table = instance_->params();
        return gestures_.drain([&](const Gesture& g) {
            if (g.param_index >= table.size()) return true;
            const ParamInfo& info = table[g.param_index];
            if (g.type == Gesture::Type::value) {
                clap_event_param_value_t ev{};
                ev.header = {sizeof(ev), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
                ev.param_id = info.hash;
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
    void send_gestures(const clap_output_events_t* out) {
        if (drain_gestures(out) || flush_pending_.exchange(true, std::memory_order_acq_rel)) return;
        host_->request_callback(host_);
    }

    static clap_process_status CLAP_ABI process(const clap_plugin_t* p, const clap_process_t* proc) {
        Plugin& s = self(p);
        if (!s.instance_ || !proc) return CLAP_PROCESS_ERROR;
        Instance& inst = *s.instance_;
        inst.begin_block();
        if (proc->in_events) {
            const uint32_t n = proc->in_events->size(proc->in_events);
            for (uint32_t i = 0; i < n; ++i) {
                const clap_event_header_t* h = proc->in_events->get(proc->in_events, i);
                if (h) s.take_event(h, true);
            }
        }
        s.send_gestures(proc->out_events);
        std::optional<double> tempo;
        if (proc->transport && (proc->transport->flags & CLAP_TRANSPORT_HAS_TEMPO)) tempo = proc->transport->tempo;
        float* const* outputs = nullptr;
        uint32_t channels = 0;
        if (proc->audio_outputs && proc->audio_outputs_count > 0) {
            outputs = proc->audio_outputs[0].data32;
            channels = proc->audio_outputs[0].channel_count;
        }
        inst.run_block(outputs, channels, proc->frames_count, tempo);
        if (inst.take_latency_change()) {
            s.latency_pending_.store(true, std::memory_order_release);
            s.host_->request_callback(s.host_);
        }
        return CLAP_PROCESS_CONTINUE;  // keep alive: the host keeps calling while silent
    }

    static void CLAP_ABI on_main_thread(const clap_plugin_t* p) {
        Plugin& s = self(p);
        if (!s.instance_) return;
        if (s.flush_pending_.exchange(false, std::memory_order_acq_rel) && s.host_params_)
            s.host_params_->request_flush(s.host_);
        if (!s.latency_pending_.exchange(false, std::memory_order_acq_rel)) return;
        // The latency may only change while deactivated: ask for a restart and report it then.
        if (s.instance_->active()) {
            s.latency_waits_for_restart_ = true;
            s.host_->request_restart(s.host_);
        } else if (s.host_latency_) {
            s.host_latency_->changed(s.host_);
        }
    }

    // --- extensions ---------------------------------------------------------------------------
    static const void* CLAP_ABI get_extension(const clap_plugin_t* p, const char* id) {
        if (!id) return nullptr;
        const std::string_view ext(id);
        if (ext == CLAP_EXT_PARAMS) return &k_params;
        if (ext == CLAP_EXT_STATE) return &k_state;
        if (ext == CLAP_EXT_LATENCY) return &k_latency;
        if (ext == CLAP_EXT_TAIL) return &k_tail;
        if (ext == CLAP_EXT_RENDER) return &k_render;
        if (ext == CLAP_EXT_NOTE_PORTS) return &k_note_ports;
        if (ext == CLAP_EXT_AUDIO_PORTS) return &k_audio_ports;
        if (ext == CLAP_EXT_AUDIO_PORTS_CONFIG) return &k_audio_ports_config;
        if (ext == CLAP_EXT_TRACK_INFO || ext == CLAP_EXT_TRACK_INFO_COMPAT) return &k_track_info;
        if (ext == CLAP_EXT_REMOTE_CONTROLS || ext == CLAP_EXT_REMOTE_CONTROLS_COMPAT) return &k_remote_controls;
        if (ext == CLAP_EXT_GUI && self(p).editor_) return &k_gui;
        if (ext == CLAP_EXT_TIMER_SUPPORT && self(p).editor_) return &k_timer;
        if (ext == CLAP_EXT_POSIX_FD_SUPPORT && self(p).editor_) return &k_posix_fd;
        return nullptr;
    }

    // params
    static uint32_t CLAP_ABI params_count(const clap_plugin_t* p) {
        Plugin& s = self(p);
        return s.instance_ ? static_cast<uint32_t>(s.instance_->params().size()) : 0;
    }
    static bool CLAP_ABI params_get_info(const clap_plugin_t* p, uint32_t index, clap_param_info_t* info) {
        Plugin& s = self(p);
        if (!s.instance_ || !info || index >= s.instance_->params().size()) return false;
        const ParamInfo& pi = s.instance_->params()[index];
        const auto flags = params::flags(pi.ref);
        std::memset(info, 0, sizeof(*info));
        info->id = pi.hash;
        uint32_t f = 0;
        if (flags.is_hidden()) f |= CLAP_PARAM_IS_HIDDEN | CLAP_PARAM_IS_READONLY;
        else if (flags.is_automatable()) f |= CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_MODULATABLE;
        if (flags.is_bypass()) f |= CLAP_PARAM_IS_BYPASS;
        if (params::step_count(pi.ref)) f |= CLAP_PARAM_IS_STEPPED;
        info->flags = f;
        info->cookie = nullptr;
        copy_text(info->name, sizeof(info->name), params::name(pi.ref));
        copy_text(info->module, sizeof(info->module), pi.group);
        const double max = clap_max(pi);
        info->min_value = 0.0;
        info->max_value = max;
        info->default_value = clap_value(pi, params::default_normalized(pi.ref));
        return true;
    }
    static const ParamInfo* find(Plugin& s, clap_id id) {
        if (!s.instance_) return nullptr;
        const std::int64_t index = s.instance_->params().index_of_hash(id);
        return index < 0 ? nullptr : &s.instance_->params()[static_cast<std::size_t>(index)];
    }
    static bool CLAP_ABI params_get_value(const clap_plugin_t* p, clap_id id, double* value) {
        const ParamInfo* pi = find(self(p), id);
        if (!pi || !value) return false;
        *value = clap_value(*pi, params::unmodulated_normalized(pi->ref));
        return true;
    }
    static bool CLAP_ABI params_value_to_text(const clap_plugin_t* p, clap_id id, double value,
                                              char* display, uint32_t size) {
        const ParamInfo* pi = find(self(p), id);
        if (!pi || !display || size == 0 || !std::isfinite(value)) return false;
        try {
            const float normalized = params::host_value_to_f32(value / clap_max(*pi));
            copy_text(display, size, params::value_text(pi->ref, normalized, true));
        } catch (...) {
            return false;
        }
        return true;
    }
    static bool CLAP_ABI params_text_to_value(const clap_plugin_t* p, clap_id id, const char* display,
                                              double* value) {
        const ParamInfo* pi = find(self(p), id);
        if (!pi || !display || !value) return false;
        try {
            const auto normalized = params::text_to_normalized(pi->ref, display);
            if (!normalized) return false;
            *value = clap_value(*pi, *normalized);
        } catch (...) {
            return false;
        }
        return true;
    }
    static void CLAP_ABI params_flush(const clap_plugin_t* p, const clap_input_events_t* in,
                                      const clap_output_events_t* out) {
        Plugin& s = self(p);
        if (!s.instance_) return;
        if (in) {
            const uint32_t n = in->size(in);
            for (uint32_t i = 0; i < n; ++i) {
                const clap_event_header_t* h = in->get(in, i);
                if (h) s.take_event(h, false);
            }
        }
        s.send_gestures(out);
    }

    // state
    static bool CLAP_ABI state_save(const clap_plugin_t* p, const clap_ostream_t* stream) {
        Plugin& s = self(p);
        if (!s.instance_ || !stream) return false;
        try {
            auto log = karvel::log::get_logger(k_log_target);
            const std::string record = s.instance_->save_record();
            std::string error;
            const bool ok = state::write_clap_stream(
                [stream](const void* buf, std::uint64_t size) -> std::int64_t {
                    return stream->write(stream, buf, size);
                },
                record, &error);
            if (!ok) {
                log->error("{}", error);
                return false;
            }
            log->trace("Saved state ({} bytes)", record.size());
            return true;
        } catch (const std::exception& e) {
            log_error("Failed to save state: {}", e.what());
            return false;
        } catch (...) {
            return false;
        }
    }
    static bool CLAP_ABI state_load(const clap_plugin_t* p, const clap_istream_t* stream) {
        Plugin& s = self(p);
        if (!s.instance_ || !stream) return false;
        try {
            auto log = karvel::log::get_logger(k_log_target);
            std::string error;
            const auto record = state::read_clap_stream(
                [stream](void* buf, std::uint64_t size) -> std::int64_t { return stream->read(stream, buf, size); },
                identity::k_max_state_bytes, &error);
            if (!record) {
                log->error("{}", error);
                return false;
            }
            if (!s.instance_->load_record(*record, &error)) {
                log->debug("State record not loaded: {}", error);
                return false;
            }
            return true;
        } catch (const std::exception& e) {
            log_error("Failed to load state: {}", e.what());
            return false;
        } catch (...) {
            return false;
        }
    }

    // latency, tail, render
    static uint32_t CLAP_ABI latency_get(const clap_plugin_t* p) {
        Plugin& s = self(p);
        return s.instance_ ? s.instance_->latency() : 0;
    }
    // Process keeps the instrument alive, so its tail is unbounded.
    static uint32_t CLAP_ABI tail_get(const clap_plugin_t*) { return UINT32_MAX; }
    static bool CLAP_ABI render_has_hard_realtime_requirement(const clap_plugin_t*) { return false; }
    static bool CLAP_ABI render_set(const clap_plugin_t*, clap_plugin_render_mode mode) {
        return mode == CLAP_RENDER_REALTIME || mode == CLAP_RENDER_OFFLINE;
    }

    // note ports: one input accepting CLAP notes and MIDI; no output
    static uint32_t CLAP_ABI note_ports_count(const clap_plugin_t*, bool is_input) { return is_input ? 1 : 0; }
    static bool CLAP_ABI note_ports_get(const clap_plugin_t*, uint32_t index, bool is_input,
                                       clap_note_port_info_t* info) {
        if (!is_input || index != 0 || !info) return false;
        std::memset(info, 0, sizeof(*info));
        info->id = 0;
        info->supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
        info->preferred_dialect = CLAP_NOTE_DIALECT_CLAP;
        copy_text(info->name, sizeof(info->name), identity::k_note_port_name);
        return true;
    }

    // audio ports: one stereo main output
    static uint32_t CLAP_ABI audio_ports_count(const clap_plugin_t*, bool is_input) { return is_input ? 0 : 1; }
    static bool CLAP_ABI audio_ports_get(const clap_plugin_t*, uint32_t index, bool is_input,
                                         clap_audio_port_info_t* info) {
        if (is_input || index != 0 || !info) return false;
        std::memset(info, 0, sizeof(*info));
        info->id = 0;
        copy_text(info->name, sizeof(info->name), "Output");
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        info->channel_count = identity::k_output_channels;
        info->port_type = CLAP_PORT_STEREO;
        info->in_place_pair = CLAP_INVALID_ID;
        return true;
    }
    static uint32_t CLAP_ABI ports_config_count(const clap_plugin_t*) { return 1; }
    static bool CLAP_ABI ports_config_get(const clap_plugin_t*, uint32_t index, clap_audio_ports_config_t* c) {
        if (index != 0 || !c) return false;
        std::memset(c, 0, sizeof(*c));
        c->id = 0;
        copy_text(c->name, sizeof(c->name), "Stereo");
        c->input_port_count = 0;
        c->output_port_count = 1;
        c->has_main_input = false;
        c->main_input_channel_count = 0;
        c->main_input_port_type = "";  // no port: an empty type, which every host and tool can print
        c->has_main_output = true;
        c->main_output_channel_count = identity::k_output_channels;
        c->main_output_port_type = CLAP_PORT_STEREO;
        return true;
    }
    static bool CLAP_ABI ports_config_select(const clap_plugin_t* p, clap_id id) {
        Plugin& s = self(p);
        return id == 0 && s.instance_ && !s.instance_->active();
    }

    static void CLAP_ABI track_info_changed(const clap_plugin_t*) {}
    static uint32_t CLAP_ABI remote_controls_count(const clap_plugin_t*) { return 0; }
    static bool CLAP_ABI remote_controls_get(const clap_plugin_t*, uint32_t, clap_remote_controls_page_t*) {
        return false;
    }

    // gui: forwarded to the editor view (only offered when the instrument has an editor)
#ifdef _WIN32
    static constexpr const char* k_gui_api = CLAP_WINDOW_API_WIN32;
#else
    static constexpr const char* k_gui_api = CLAP_WINDOW_API_X11;
#endif
    static bool CLAP_ABI gui_is_api_supported(const clap_plugin_t*, const char* api, bool floating) {
        return api && !floating && std::strcmp(api, k_gui_api) == 0;
    }
    static bool CLAP_ABI gui_get_preferred_api(const clap_plugin_t*, const char** api, bool* floating) {
        if (!api || !floating) return false;
        *api = k_gui_api;
        *floating = false;
        return true;
    }
    static bool CLAP_ABI gui_create(const clap_plugin_t* p, const char* api, bool floating) {
        return self(p).editor_ && gui_is_api_supported(p, api, floating);
    }
    static void CLAP_ABI gui_destroy(const clap_plugin_t* p) {
        Plugin& s = self(p);
        s.stop_editor_loop();
        if (s.editor_ && s.editor_open_) s.editor_->close();
        s.editor_open_ = false;
    }
    static bool CLAP_ABI gui_set_scale(const clap_plugin_t* p, double scale) {
        Plugin& s = self(p);
        return s.editor_ && std::isfinite(scale) && scale > 0.0 && s.editor_->set_scale(scale);
    }
    static bool CLAP_ABI gui_get_size(const clap_plugin_t* p, uint32_t* w, uint32_t* h) {
        Plugin& s = self(p);
        if (!s.editor_ || !w || !h) return false;
        s.editor_->size(*w, *h);
        return true;
    }
    static bool CLAP_ABI gui_can_resize(const clap_plugin_t* p) {
        Plugin& s = self(p);
        return s.editor_ && s.editor_->resize_hints().resizable;
    }
    static bool CLAP_ABI gui_get_resize_hints(const clap_plugin_t* p, clap_gui_resize_hints_t* hints) {
        Plugin& s = self(p);
        if (!s.editor_ || !hints) return false;
        const ResizeHints r = s.editor_->resize_hints();
        if (!r.resizable) return false;
        hints->can_resize_horizontally = true;
        hints->can_resize_vertically = true;
        hints->preserve_aspect_ratio = r.aspect_width > 0 && r.aspect_height > 0;
        hints->aspect_ratio_width = r.aspect_width;
        hints->aspect_ratio_height = r.aspect_height;
        return true;
    }
    static bool CLAP_ABI gui_adjust_size(const clap_plugin_t* p, uint32_t* w, uint32_t* h) {
        Plugin& s = self(p);
        if (!s.editor_ || !w || !h) return false;
        s.editor_->adjust_size(*w, *h);
        return true;
    }
    static bool CLAP_ABI gui_set_size(const clap_plugin_t* p, uint32_t w, uint32_t h) {
        Plugin& s = self(p);
        return s.editor_ && s.editor_->set_size(w, h);
    }
    static bool CLAP_ABI gui_set_parent(const clap_plugin_t* p, const clap_window_t* window) {
        Plugin& s = self(p);
        if (!s.editor_ || !window || s.editor_open_) return false;
        ParentWindow parent;
#ifdef _WIN32
        parent.kind = ParentWindow::Kind::win32;
        parent.handle = window->win32;
#else
        parent.kind = ParentWindow::Kind::x11;
        parent.x11_window = window->x11;
#endif
        s.editor_open_ = s.editor_->open(parent);
        if (s.editor_open_) s.start_editor_loop();
        return s.editor_open_;
    }

    // The editor's event loop runs on the host's main thread: a frame timer and, where the host
    // watches file descriptors, the editor's display connection.
    void start_editor_loop() {
        if (host_timer_ && host_timer_->register_timer) {
            clap_id id = CLAP_INVALID_ID;
            if (host_timer_->register_timer(host_, k_editor_frame_ms, &id)) editor_timer_ = id;
        }
        if (host_fd_ && host_fd_->register_fd) {
            try {
                for (int fd : editor_->event_fds())
                    if (fd >= 0 && host_fd_->register_fd(host_, fd, CLAP_POSIX_FD_READ)) editor_fds_.push_back(fd);
            } catch (...) {
                // Without descriptors the frame timer still polls the editor's connection.
            }
        }
    }
    void stop_editor_loop() {
        if (editor_timer_ != CLAP_INVALID_ID && host_timer_ && host_timer_->unregister_timer)
            host_timer_->unregister_timer(host_, editor_timer_);
        editor_timer_ = CLAP_INVALID_ID;
        if (host_fd_ && host_fd_->unregister_fd)
            for (int fd : editor_fds_) host_fd_->unregister_fd(host_, fd);
        editor_fds_.clear();
    }
    static void CLAP_ABI timer_on_timer(const clap_plugin_t* p, clap_id id) {
        Plugin& s = self(p);
        if (s.editor_ && s.editor_open_ && id == s.editor_timer_) s.editor_->idle();
    }
    static void CLAP_ABI posix_fd_on_fd(const clap_plugin_t* p, int fd, clap_posix_fd_flags_t) {
        Plugin& s = self(p);
        if (s.editor_ && s.editor_open_) s.editor_->on_fd(fd);
    }
    static bool CLAP_ABI gui_set_transient(const clap_plugin_t*, const clap_window_t*) { return false; }
    static void CLAP_ABI gui_suggest_title(const clap_plugin_t*, const char*) {}
    static bool CLAP_ABI gui_show(const clap_plugin_t* p) { return self(p).editor_open_; }
    static bool CLAP_ABI gui_hide(const clap_plugin_t* p) { return self(p).editor_open_; }

    static constexpr clap_plugin_params_t k_params = {&params_count,         &params_get_info,
                                                      &params_get_value,     &params_value_to_text,
                                                      &params_text_to_value, &params_flush};
    static constexpr clap_plugin_state_t k_state = {&state_save, &state_load};
    static constexpr clap_plugin_latency_t k_latency = {&latency_get};
    static constexpr clap_plugin_tail_t k_tail = {&tail_get};
    static constexpr clap_plugin_render_t k_render = {&render_has_hard_realtime_requirement, &render_set};
    static constexpr clap_plugin_note_ports_t k_note_ports = {&note_ports_count, &note_ports_get};
    static constexpr clap_plugin_audio_ports_t k_audio_ports = {&audio_ports_count, &audio_ports_get};
    static constexpr clap_plugin_audio_ports_config_t k_audio_ports_config = {
        &ports_config_count, &ports_config_get, &ports_config_select};
    static constexpr clap_plugin_track_info_t k_track_info = {&track_info_changed};
    static constexpr clap_plugin_remote_controls_t k_remote_controls = {&remote_controls_count,
                                                                        &remote_controls_get};
    static constexpr clap_plugin_timer_support_t k_timer = {&timer_on_timer};
    static constexpr clap_plugin_posix_fd_support_t k_posix_fd = {&posix_fd_on_fd};
    static constexpr uint32_t k_editor_frame_ms = 16;
    static constexpr clap_plugin_gui_t k_gui = {
        &gui_is_api_supported, &gui_get_preferred_api, &gui_create,     &gui_destroy,
        &gui_set_scale,        &gui_get_size,          &gui_can_resize, &gui_get_resize_hints,
        &gui_adjust_size,      &gui_set_size,          &gui_set_parent, &gui_set_transient,
        &gui_suggest_title,    &gui_show,              &gui_hide};

    clap_plugin_t plugin_{};
    const clap_host_t* host_;
    const clap_host_latency_t* host_latency_ = nullptr;
    const clap_host_params_t* host_params_ = nullptr;
    const clap_host_gui_t* host_gui_ = nullptr;
    const clap_host_timer_support_t* host_timer_ = nullptr;          // for the editor's event loop
    const clap_host_posix_fd_support_t* host_fd_ = nullptr;           // for the editor's event loop
    std::unique_ptr<Instance> instance_;
    std::unique_ptr<ClapGuiContext> gui_context_;
    std::unique_ptr<EditorView> editor_;
    bool editor_open_ = false;                   // [main]
    clap_id editor_timer_ = CLAP_INVALID_ID;     // [main] the editor's frame timer with the host
    std::vector<int> editor_fds_;                // [main] descriptors the host watches for the editor
    bool latency_waits_for_restart_ = false;     // [main]
    std::atomic<bool> latency_pending_{false};   // [any]
    std::atomic<bool> flush_pending_{false};     // [any] editor changes wait for a flush
    GestureQueue gestures_;
};

void ClapGuiContext::push(Gesture::Type type, const std::string& param, float normalized) {
    Instance* inst = owner_.instance();
    if (!inst) return;
    const std::int64_t index = inst->params().index_of_id(param);
    if (index < 0) return;
    const auto i = static_cast<std::uint32_t>(index);
    GestureQueue& gestures = owner_.gestures();
    switch (type) {
        case Gesture::Type::begin: gestures.begin(i); break;
        case Gesture::Type::value:
            inst->set_param_normalized(i, normalized);
            gestures.value(i, normalized);
            break;
        case Gesture::Type::end: gestures.end(i); break;
    }
    if (owner_.host_params()) owner_.host_params()->request_flush(owner_.host());
}
void ClapGuiContext::begin_gesture(const std::string& param) { push(Gesture::Type::begin, param, 0.0f); }
void ClapGuiContext::set_normalized(const std::string& param, float normalized) {
    if (std::isfinite(normalized)) push(Gesture::Type::value, param, normalized);
}
void ClapGuiContext::end_gesture(const std::string& param) { push(Gesture::Type::end, param, 0.0f); }

// --- factory -----------------------------------------------------------------------------------

uint32_t CLAP_ABI factory_count(const clap_plugin_factory_t*) { return 1; }

const clap_plugin_descriptor_t* CLAP_ABI factory_descriptor(const clap_plugin_factory_t*, uint32_t index) {
    return index == 0 ? &k_descriptor : nullptr;
}

const clap_plugin_t* CLAP_ABI factory_create(const clap_plugin_factory_t*, const clap_host_t* host,
                                             const char* plugin_id) {
    if (!host || !plugin_id || std::strcmp(plugin_id, identity::k_clap_id) != 0) return nullptr;
    if (!clap_version_is_compatible(host->clap_version)) return nullptr;
    try {
        return (new Plugin(host))->clap();
    } catch (...) {
        return nullptr;
    }
}

constexpr clap_plugin_factory_t k_factory = {&factory_count, &factory_descriptor, &factory_create};

}  // namespace

const clap_plugin_descriptor_t* descriptor() { return &k_descriptor; }
const clap_plugin_factory_t* plugin_factory() { return &k_factory; }

}  // namespace wrapper::clap
