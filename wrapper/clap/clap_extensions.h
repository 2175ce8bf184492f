#pragma once
// The CLAP extensions our CLAP 1.1 headers lack, declared from the published ABI: tail,
// render, track-info, remote-controls, audio-ports-config and posix-fd-support. Layouts and
// calling convention must match the ABI exactly; names follow the CLAP conventions so the
// code reads like any CLAP code.
#include <cstdint>

#include "clap/plugin.h"
#include "clap/string-sizes.h"

extern "C" {

// --- tail: how long the plug-in keeps sounding after its input stops ------------------------
static constexpr const char CLAP_EXT_TAIL[] = "clap.tail";

struct clap_plugin_tail_t {
    // Tail length in samples; INT32_MAX or more means an infinite tail. [main-thread, audio-thread]
    uint32_t(CLAP_ABI* get)(const clap_plugin_t* plugin);
};

struct clap_host_tail_t {
    // The tail length changed. [audio-thread]
    void(CLAP_ABI* changed)(const clap_host_t* host);
};

// --- render: realtime or offline rendering ---------------------------------------------------
static constexpr const char CLAP_EXT_RENDER[] = "clap.render";

enum {
    CLAP_RENDER_REALTIME = 0,
    CLAP_RENDER_OFFLINE = 1,
};
typedef int32_t clap_plugin_render_mode;

struct clap_plugin_render_t {
    // True when the plug-in can only render in realtime. [main-thread]
    bool(CLAP_ABI* has_hard_realtime_requirement)(const clap_plugin_t* plugin);
    // [main-thread]
    bool(CLAP_ABI* set)(const clap_plugin_t* plugin, clap_plugin_render_mode mode);
};

// --- track-info: the host describes the track the plug-in sits on ----------------------------
static constexpr const char CLAP_EXT_TRACK_INFO[] = "clap.track-info/1";
static constexpr const char CLAP_EXT_TRACK_INFO_COMPAT[] = "clap.track-info.draft/1";

struct clap_plugin_track_info_t {
    // The track's information changed. [main-thread]
    void(CLAP_ABI* changed)(const clap_plugin_t* plugin);
};

// --- remote-controls: pages of eight parameters for control surfaces ------------------------
static constexpr const char CLAP_EXT_REMOTE_CONTROLS[] = "clap.remote-controls/2";
static constexpr const char CLAP_EXT_REMOTE_CONTROLS_COMPAT[] = "clap.remote-controls.draft/2";

enum { CLAP_REMOTE_CONTROLS_COUNT = 8 };

struct clap_remote_controls_page_t {
    char section_name[CLAP_NAME_SIZE];
    clap_id page_id;
    char page_name[CLAP_NAME_SIZE];
    clap_id param_ids[CLAP_REMOTE_CONTROLS_COUNT];
    bool is_for_preset;
};

struct clap_plugin_remote_controls_t {
    // [main-thread]
    uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin);
    // [main-thread]
    bool(CLAP_ABI* get)(const clap_plugin_t* plugin, uint32_t page_index, clap_remote_controls_page_t* page);
};

// --- audio-ports-config: the port layouts the plug-in offers --------------------------------
static constexpr const char CLAP_EXT_AUDIO_PORTS_CONFIG[] = "clap.audio-ports-config";

struct clap_audio_ports_config_t {
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t input_port_count;
    uint32_t output_port_count;
    bool has_main_input;
    uint32_t main_input_channel_count;
    const char* main_input_port_type;
    bool has_main_output;
    uint32_t main_output_channel_count;
    const char* main_output_port_type;
};

struct clap_plugin_audio_ports_config_t {
    // [main-thread]
    uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin);
    // [main-thread]
    bool(CLAP_ABI* get)(const clap_plugin_t* plugin, uint32_t index, clap_audio_ports_config_t* config);
    // [main-thread, plugin-deactivated]
    bool(CLAP_ABI* select)(const clap_plugin_t* plugin, clap_id config_id);
};

// --- posix-fd-support: the host's event loop watches file descriptors for the plug-in -------
static constexpr const char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

enum {
    CLAP_POSIX_FD_READ = 1 << 0,
    CLAP_POSIX_FD_WRITE = 1 << 1,
    CLAP_POSIX_FD_ERROR = 1 << 2,
};
typedef uint32_t clap_posix_fd_flags_t;

struct clap_plugin_posix_fd_support_t {
    // [main-thread]
    void(CLAP_ABI* on_fd)(const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
};

struct clap_host_posix_fd_support_t {
    // [main-thread]
    bool(CLAP_ABI* register_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    // [main-thread]
    bool(CLAP_ABI* modify_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    // [main-thread]
    bool(CLAP_ABI* unregister_fd)(const clap_host_t* host, int fd);
};

}  // extern "C"
