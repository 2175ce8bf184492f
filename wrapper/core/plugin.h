#pragma once
// The instrument as the format wrappers drive it. One Plugin object lives per host instance;
// the CLAP and VST3 wrappers call it through this interface only, with these guarantees:
//
//  * Two of its operations never run at the same time (the wrapper serialises initialize,
//    reset and process; process never waits: when another operation holds the instance it
//    outputs silence for that block).
//  * process runs with flush-to-zero on, on the host's audio thread. The wrapper has already
//    applied the parameter changes that fall on the first sample of the piece: host blocks are
//    split at parameter changes, so one process call may be a piece of a host block.
//  * The parameter tree (list_params, save_fields, restore_fields) is read on any host thread;
//    parameter values are atomics inside it.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editor_runtime/src/platform/editor_view.h"
#include "tarnel/src/notes/note_event.h"

namespace karvel::params {
struct ParamListEntry;
}

namespace wrapper {

// The editor window the instrument hands the wrappers: the editor runtime's interface.
using runtime::EditorView;
using runtime::ParentWindow;
using runtime::ResizeHints;
using runtime::ResizeRequest;

struct BufferConfig {
    double sample_rate = 44100.0;
    std::uint32_t max_block = 0;  // the largest piece process will ever see
};

enum class ProcessStatus : std::uint8_t {
    keep_alive,  // keep calling process even while the output is silent
    normal,
};

struct ProcessContext {
    // `frames` samples per channel; write every sample of every channel.
    std::uint32_t frames = 0;
    std::span<float* const> outputs;
    // Host note events of this piece, sample offsets relative to its start, in time order.
    std::span<const tarnel::notes::NoteEvent> events;
    // Transport tempo in beats per minute, when the host gives one.
    std::optional<double> tempo;

    // The plug-in's latency in samples; the wrapper tells the host only when it changes.
    void report_latency(std::uint32_t samples) { latency = samples; }
    std::optional<std::uint32_t> latency;
};

// Persisted non-parameter fields: field name to JSON text, ordered by name.
using FieldMap = std::map<std::string, std::string>;

// How the editor changes parameters: every change goes to the host as a gesture and is
// applied to the parameter. Called on the GUI thread. `param` is the identifier of list_params.
class GuiContext {
public:
    virtual ~GuiContext() = default;
    virtual void begin_gesture(const std::string& param) = 0;
    virtual void set_normalized(const std::string& param, float normalized) = 0;
    virtual void end_gesture(const std::string& param) = 0;
};

class Plugin {
public:
    virtual ~Plugin() = default;

    // The parameter tree: the ordered listing hosts see (index i = entry i), and the
    // persisted fields of the saved state.
    virtual std::vector<karvel::params::ParamListEntry> list_params() const = 0;
    virtual FieldMap save_fields() const = 0;
    // A state load's fields, taken before its parameters change. It may fail (throw) only
    // before it has changed anything, so that a failed load leaves everything as it was.
    virtual void restore_fields(const FieldMap& fields) = 0;

    // Activation with the host's configuration. Returns false to refuse it.
    virtual bool initialize(const BufferConfig& config) = 0;
    // Host reset / start of processing: silence voices, clear effect state.
    virtual void reset() = 0;
    // One piece of a host block. Must not allocate, lock or throw.
    virtual ProcessStatus process(ProcessContext& context) = 0;
    // The latency the next process call will report, as the parameters stand now: hosts ask
    // for it at activation, before any block has run. Reads parameter values only.
    virtual std::uint32_t latency() const { return 0; }

    // Called once, right after construction. `gui` outlives the returned view.
    virtual std::unique_ptr<EditorView> create_editor(GuiContext& gui) { return nullptr; }
    // A saved state was applied: parameter values changed behind the editor's back. Must not throw.
    virtual void params_restored() {}
};

// Defined by the module: the instrument's Plugin.
std::unique_ptr<Plugin> create_plugin();

}  // namespace wrapper
