#pragma once
// What both format wrappers share for one plug-in instance: the Plugin, its parameter table,
// activation state, the engine guard, the block splitter and the latency report. The format
// code translates host calls and events into these calls and nothing more.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel/src/notes/note_event.h"
#include "wrapper/core/engine_guard.h"
#include "wrapper/core/param_table.h"
#include "wrapper/core/plugin.h"

namespace wrapper {

// One host input event of a block, before splitting.
struct InputEvent {
    enum class Type : std::uint8_t { param_value, param_modulation, note };
    Type type = Type::note;
    std::uint32_t offset = 0;
    std::uint32_t seq = 0;          // its place in the host's list, set by the source
    std::uint32_t param_index = 0;  // param events: index into the parameter table
    float value = 0.0f;             // param events: normalized value or modulation offset
    tarnel::notes::NoteEvent note;  // note events
};

// Takes a block's input events one at a time. A source asks `wants` with an event's sample
// offset and place before it makes the event (false: skip it, sparing that work), then hands
// it to `add` (false: stop reading).
class InputEventSink {
public:
    virtual bool wants(std::uint32_t offset, std::uint32_t place) = 0;
    virtual bool add(const InputEvent& e) = 0;

protected:
    ~InputEventSink() = default;
};

// The host's input events of one block, in the host's order, each with its place in the host's
// list as `seq` (places grow along the list; entries that are no usable event have places but
// are left out). A block holding more events than the instance keeps at once is read again, in
// parts, for each of its pieces, so every read must give the same events in the same places.
class InputEventSource {
public:
    // Hands the sink the events from place `first` on, until the list ends or the sink says stop.
    virtual void read(InputEventSink& sink, std::uint32_t first) const = 0;

protected:
    ~InputEventSource() = default;
};

// Events already in memory.
class InputEventSpan final : public InputEventSource {
public:
    explicit InputEventSpan(std::span<const InputEvent> events) : events_(events) {}
    void read(InputEventSink& sink, std::uint32_t first) const override {
        for (std::size_t i = first; i < events_.size(); ++i) {
            InputEvent e = events_[i];
            e.seq = static_cast<std::uint32_t>(i);
            if (sink.wants(e.offset, e.seq) && !sink.add(e)) return;
        }
    }

private:
    std::span<const InputEvent> events_;
};

class Instance {
public:
    // Events held at once; a block with more is processed in pieces at the event times.
    static constexpr std::size_t k_max_events = 8192;
    // Stretches of a crowded block's list in time order that later passes read from where the
    // last one left off; a list in more pieces than this is read whole by every pass.
    static constexpr std::size_t k_max_runs = 4096;

    explicit Instance(std::unique_ptr<Plugin> plugin);
    ~Instance();

    Plugin& plugin() { return *plugin_; }
    const ParamTable& params() const { return params_; }

    // [main] Activation: initialize the plugin, reset every smoother, reserve scratch space.
    bool activate(double sample_rate, std::uint32_t max_block);
    void deactivate();
    bool active() const { return active_.load(std::memory_order_acquire); }
    // The sample rate of the last activation; 0 before the first one.
    float sample_rate() const { return sample_rate_.load(std::memory_order_relaxed); }
    // [any] Host reset / start of processing.
    void reset();

    // [any] Applies a host parameter write outside process (flush, controller, editor).
    void set_param_normalized(std::size_t index, float normalized);

    // [audio] Runs a block: splits it at parameter changes, writes `frames` samples to each of
    // the `channels` outputs (null outputs are rendered to scratch). Returns the plugin's status.
    ProcessStatus run_block(const InputEventSource& events, float* const* outputs, std::uint32_t channels,
                            std::uint32_t frames, std::optional<double> tempo);

    // [any] The latency: the plugin's answer at activation and at a state load while inactive,
    // then each change a block reports.
    std::uint32_t latency() const { return latency_.load(std::memory_order_relaxed); }
    // [any] True once after a block reported a changed latency.
    bool take_latency_change() { return latency_changed_.exchange(false, std::memory_order_acq_rel); }

    // [main] The saved-state record of the current values.
    std::string save_record() const;
    // [main] Parses and applies a record; on failure nothing changes and `error` says why.
    bool load_record(std::string_view bytes, std::string* error);

private:
    static constexpr std::uint32_t k_max_channels = 8;
    using Outputs = std::array<float*, k_max_channels>;

    void apply_param_event(const InputEvent& e, float sample_rate);
    // Renders [pos, stop) with the sorted list's events, then takes the list's events at `stop`.
    ProcessStatus render(const Outputs& outs, std::uint32_t out_channels, bool have_outputs, std::uint32_t pos,
                         std::uint32_t stop, bool empty_block, std::optional<double> tempo);

    std::unique_ptr<Plugin> plugin_;
    ParamTable params_;
    EngineGuard guard_;
    std::atomic<bool> active_{false};           // [any]
    std::atomic<float> sample_rate_{0.0f};      // [any]
    std::uint32_t max_block_ = 0;               // [main] set while inactive
    std::atomic<std::uint32_t> latency_{0};     // [any]
    std::atomic<bool> latency_changed_{false};  // [any]

    // [audio] Scratch, sized at construction and activation.
    std::vector<InputEvent> events_;
    std::vector<tarnel::notes::NoteEvent> piece_notes_;
    std::vector<std::uint32_t> run_starts_;   // place of each run's first event
    std::vector<std::uint32_t> run_cursors_;  // per run: the places before it are all taken
    std::vector<std::uint32_t> run_next_;     // per run: where the pass reads on
    std::vector<float> scratch_;              // two channels of max_block samples for null outputs
};

}  // namespace wrapper
