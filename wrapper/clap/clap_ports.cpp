// The small extensions that describe the instrument: ports and their configuration, latency,
// tail, render modes, track info and remote controls.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "clap/ext/audio-ports.h"
#include "clap/ext/note-ports.h"
#include "wrapper/clap/clap_entry.h"
#include "wrapper/clap/clap_plugin_base.h"
#include "wrapper/clap/clap_values.h"
#include "wrapper/core/identity.h"
#include "wrapper/core/param_access.h"

namespace wrapper::clap {

// Describes the instrument's fixed shape to the host: one note input, one stereo output, a single
// port configuration and no remote control pages. Most answers are constants that ignore the
// plug-in pointer; only the latency query and the configuration choice look at the instance, and
// neither changes it. Each count function must agree with the index check of its get function,
// since nothing ties the two together. The functions are gathered into constant tables at the end
// of the struct, and the free functions below it hand out the tables' addresses.
struct PortsExtensions {
    // latency, tail, render
    static uint32_t CLAP_ABI latency_get(const clap_plugin_t* p) {
        ClapPlugin& s = ClapPlugin::from(p);
        // Without an Instance the answer is 0 samples. Example: activated with 64 and now wanting
        // 128, an active instance still reports 64; once deactivated it reports 128.
        if (!s.instance_) return 0;
        // An active instance keeps the latency it was activated with until the host restarts it.
        return s.instance_->active() ? s.activated_latency_ : s.instance_->latency();
    }
    // Process keeps the instrument alive, so its tail is unbounded.
    static uint32_t CLAP_ABI tail_get(const clap_plugin_t*) { return UINT32_MAX; }
    // False leaves the host free to render faster than real time.
    static bool CLAP_ABI render_has_hard_realtime_requirement(const clap_plugin_t*) { return false; }
    // Accepts both known modes without storing the choice, so rendering does not depend on it; an
    // unknown mode value is refused.
    static bool CLAP_ABI render_set(const clap_plugin_t*, clap_plugin_render_mode mode) {
        return mode == CLAP_RENDER_REALTIME || mode == CLAP_RENDER_OFFLINE;
    }

    // note ports: one input accepting CLAP notes and MIDI; no output
    static uint32_t CLAP_ABI note_ports_count(const clap_plugin_t*, bool is_input) { return is_input ? 1 : 0; }
    // Only input index 0 exists, matching note_ports_count; a refused call leaves info untouched.
    static bool CLAP_ABI note_ports_get(const clap_plugin_t*, uint32_t index, bool is_input, clap_note_port_info_t* info) {
        if (!is_input || index != 0 || !info) return false;
        // Clears the whole struct first, so no field or name byte left unset below reaches the
        // host as garbage.
        std::memset(info, 0, sizeof(*info));
        info->id = 0;
        // The supported dialects form a bit mask, while the preferred one must be a single dialect
        // out of that mask.
        info->supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
        info->preferred_dialect = CLAP_NOTE_DIALECT_CLAP;
        // sizeof gives the full field size because name is an array inside the struct; copy_text
        // keeps one byte of it for the terminator.
        copy_text(info->name, sizeof(info->name), identity::k_note_port_name);
        return true;
    }

    // audio ports: one stereo main output
    static uint32_t CLAP_ABI audio_ports_count(const clap_plugin_t*, bool is_input) { return is_input ? 0 : 1; }
    // The mirror image of the note port: here only output index 0 is valid.
    static bool CLAP_ABI audio_ports_get(const clap_plugin_t*, uint32_t index, bool is_input, clap_audio_port_info_t* info) {
        if (is_input || index != 0 || !info) return false;
        std::memset(info, 0, sizeof(*info));
        info->id = 0;
        copy_text(info->name, sizeof(info->name), "Output");
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        // The count and the port type must agree: CLAP's stereo type stands for two channels.
        info->channel_count = identity::k_output_channels;
        info->port_type = CLAP_PORT_STEREO;
        // There is no audio input whose buffer this output could share, so no in-place pair is
        // named.
        info->in_place_pair = CLAP_INVALID_ID;
        return true;
    }
    static uint32_t CLAP_ABI ports_config_count(const clap_plugin_t*) { return 1; }
    // Repeats what audio_ports_count and audio_ports_get report, so a change to the ports has to
    // be made in both places.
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
    // The only configuration is already in force, so selecting it changes nothing. Id 0 succeeds
    // on an inactive instance and fails on an active one, as CLAP allows the choice only while
    // deactivated; id 1 always fails.
    static bool CLAP_ABI ports_config_select(const clap_plugin_t* p, clap_id id) {
        ClapPlugin& s = ClapPlugin::from(p);
        return id == 0 && s.instance_ && !s.instance_->active();
    }

    // Nothing here depends on the host's track, so the notice is dropped.
    static void CLAP_ABI track_info_changed(const clap_plugin_t*) {}
    static uint32_t CLAP_ABI remote_controls_count(const clap_plugin_t*) { return 0; }
    static bool CLAP_ABI remote_controls_get(const clap_plugin_t*, uint32_t, clap_remote_controls_page_t*) { return false; }

    // The initializers in these tables are positional and must follow the member order of the CLAP
    // structs.
    static constexpr clap_plugin_latency_t k_latency = {entry<"latency_get", &latency_get, 0u>};
    // The tail goes through realtime_entry, unlike the other tables here, as CLAP lets the host
    // ask for it on the audio thread too.
    static constexpr clap_plugin_tail_t k_tail = {realtime_entry<"tail_get", &tail_get, 0u>};
    static constexpr clap_plugin_render_t k_render = {
        entry<"render_has_hard_realtime_requirement", &render_has_hard_realtime_requirement, false>,
        entry<"render_set", &render_set, false>};
    static constexpr clap_plugin_note_ports_t k_note_ports = {entry<"note_ports_count", &note_ports_count, 0u>,
                                                              entry<"note_ports_get", &note_ports_get, false>};
    static constexpr clap_plugin_audio_ports_t k_audio_ports = {entry<"audio_ports_count", &audio_ports_count, 0u>,
                                                                entry<"audio_ports_get", &audio_ports_get, false>};
    static constexpr clap_plugin_audio_ports_config_t k_audio_ports_config = {
        entry<"ports_config_count", &ports_config_count, 0u>, entry<"ports_config_get", &ports_config_get, false>,
        entry<"ports_config_select", &ports_config_select, false>};
    static constexpr clap_plugin_track_info_t k_track_info = {entry<"track_info_changed", &track_info_changed>};
    static constexpr clap_plugin_remote_controls_t k_remote_controls = {
        entry<"remote_controls_count", &remote_controls_count, 0u>,
        entry<"remote_controls_get", &remote_controls_get, false>};
};

// The tables have static storage, so the host can keep these pointers while the module is loaded.
const clap_plugin_latency_t* latency_extension() { return &PortsExtensions::k_latency; }
const clap_plugin_tail_t* tail_extension() { return &PortsExtensions::k_tail; }
const clap_plugin_render_t* render_extension() { return &PortsExtensions::k_render; }
const clap_plugin_note_ports_t* note_ports_extension() { return &PortsExtensions::k_note_ports; }
const clap_plugin_audio_ports_t* audio_ports_extension() { return &PortsExtensions::k_audio_ports; }
const clap_plugin_audio_ports_config_t* audio_ports_config_extension() { return &PortsExtensions::k_audio_ports_config; }
const clap_plugin_track_info_t* track_info_extension() { return &PortsExtensions::k_track_info; }
const clap_plugin_remote_controls_t* remote_controls_extension() { return &PortsExtensions::k_remote_controls; }

}  // namespace wrapper::clap
