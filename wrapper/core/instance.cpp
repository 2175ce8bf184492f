#include "wrapper/core/instance.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <utility>

#include "karvel/src/params/model/param_list.h"
#include "karvel/src/util/flush_to_zero.h"
#include "karvel/src/util/numeric.h"
#include "wrapper/core/param_access.h"
#include "wrapper/core/state_record.h"

namespace wrapper {

namespace {

std::vector<ParamInfo> build_table(const Plugin& plugin) {
    std::vector<ParamInfo> out;
    for (auto& entry : plugin.list_params()) {
        out.push_back(ParamInfo{entry.id, entry.param, entry.group, karvel::num::param_id_hash(entry.id)});
    }
    return out;
}

// Time order; events at one offset keep their arrival order.
bool earlier_at(std::uint32_t offset_a, std::uint32_t seq_a, std::uint32_t offset_b, std::uint32_t seq_b) {
    return offset_a != offset_b ? offset_a < offset_b : seq_a < seq_b;
}
bool earlier(const InputEvent& a, const InputEvent& b) { return earlier_at(a.offset, a.seq, b.offset, b.seq); }

// Collects the events of one pass over the host's list: those not taken by earlier passes
// (all before `from_offset`, and those at it placed before `from_seq`), in time order, the
// earliest ones when there are more than the list holds. A full list is kept as a heap with
// its latest event in front, so each later event costs a log step.
class PassCollector final : public InputEventSink {
public:
    PassCollector(std::vector<InputEvent>& list, std::uint32_t last_frame, std::uint32_t from_offset, std::uint32_t from_seq)
        : list_(list), last_frame_(last_frame), from_offset_(from_offset), from_seq_(from_seq) {
        list_.clear();
    }

    // A first pass notes where the list's runs (stretches in time order) start: while there
    // are no more than `starts` holds, later passes can read each run from where it stopped.
    void find_runs(std::vector<std::uint32_t>& starts) {
        starts.clear();
        run_starts_ = &starts;
    }
    // The number of runs found (which may be more than were noted).
    std::size_t runs() const { return runs_; }

    // Makes the next read one of a run of a later pass, from `next` up to the place `end`, for
    // at most `budget` events not yet taken. The run's events are in time order: the read stops
    // for good at the first one later than a full list's latest, and the taken ones that start
    // the run move its `cursor` past them for every later pass. `next` is left where the next
    // read of the run goes on, or at `end` when the run has nothing more for this pass.
    void read_run(std::uint32_t& cursor, std::uint32_t& next, std::uint32_t end, std::uint32_t budget) {
        cursor_ = &cursor;
        next_ = &next;
        run_end_ = end;
        budget_ = budget;
        paused_ = false;
    }
    // After a run's read: unless it stopped for its budget, the run has nothing more for this pass.
    void end_run() {
        if (!paused_) *next_ = run_end_;
    }

    // Outside a run's read, an event taken earlier or later than a full list's latest is
    // skipped before it is made. A run's read judges each event in add.
    bool wants(std::uint32_t offset, std::uint32_t place) override {
        if (cursor_) return true;
        offset = std::min(offset, last_frame_);
        if (run_starts_) {
            if (runs_ == 0 || offset < last_offset_) {
                if (run_starts_->size() < run_starts_->capacity()) run_starts_->push_back(place);
                ++runs_;
            }
            last_offset_ = offset;
        }
        if (taken(offset, place)) return false;
        if (list_.size() == list_.capacity() && !earlier_at(offset, place, list_.front().offset, list_.front().seq)) {
            overflowed_ = true;
            return false;
        }
        return true;
    }

    bool add(const InputEvent& in) override {
        if (in.seq >= run_end_) return false;
        InputEvent e = in;
        e.offset = std::min(e.offset, last_frame_);
        if (taken(e.offset, e.seq)) {
            if (cursor_) *cursor_ = e.seq + 1;
            return true;
        }
        if (list_.size() == list_.capacity()) {
            overflowed_ = true;
            // Of a run, the rest is later still.
            if (!earlier(e, list_.front())) return cursor_ == nullptr;
            std::pop_heap(list_.begin(), list_.end(), earlier);
            list_.back() = e;
            std::push_heap(list_.begin(), list_.end(), earlier);
        } else {
            list_.push_back(e);
            if (list_.size() == list_.capacity()) std::make_heap(list_.begin(), list_.end(), earlier);
        }
        if (!cursor_) return true;
        *next_ = e.seq + 1;
        paused_ = --budget_ == 0;
        return !paused_;
    }
    // True when events were left out: later passes must take them.
    bool overflowed() const { return overflowed_; }

private:
    bool taken(std::uint32_t offset, std::uint32_t place) const {
        return offset < from_offset_ || (offset == from_offset_ && place < from_seq_);
    }

    std::vector<InputEvent>& list_;
    std::uint32_t last_frame_;
    std::uint32_t from_offset_;
    std::uint32_t from_seq_;
    bool overflowed_ = false;
    std::vector<std::uint32_t>* run_starts_ = nullptr;
    std::size_t runs_ = 0;
    std::uint32_t last_offset_ = 0;
    std::uint32_t* cursor_ = nullptr;
    std::uint32_t* next_ = nullptr;
    std::uint32_t run_end_ = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t budget_ = 0;
    bool paused_ = false;
};

// Hands each event to a function.
template <typename F>
class CallSink final : public InputEventSink {
public:
    explicit CallSink(F f) : f_(std::move(f)) {}
    bool wants(std::uint32_t, std::uint32_t) override { return true; }
    bool add(const InputEvent& e) override {
        f_(e);
        return true;
    }

private:
    F f_;
};

}  // namespace

Instance::Instance(std::unique_ptr<Plugin> plugin) : plugin_(std::move(plugin)), params_(build_table(*plugin_)) {
    events_.reserve(k_max_events);
    piece_notes_.reserve(k_max_events);
    run_starts_.reserve(k_max_runs);
    run_cursors_.reserve(k_max_runs);
    run_next_.reserve(k_max_runs);
}

Instance::~Instance() = default;

bool Instance::activate(double sample_rate, std::uint32_t max_block) {
    EngineLock lock(guard_);
    // A host that asks for no block size still gets a usable scratch buffer.
    max_block_ = std::max<std::uint32_t>(max_block, 1);
    scratch_.assign(static_cast<std::size_t>(max_block_) * 2, 0.0f);
    BufferConfig config{sample_rate, max_block_};
    if (!plugin_->initialize(config)) return false;
    // Smoothers need a usable rate; with any other, changes jump (rate 0).
    const bool usable = std::isfinite(sample_rate) && sample_rate > 0.0 && sample_rate < 1e9;
    sample_rate_.store(usable ? static_cast<float>(sample_rate) : 0.0f, std::memory_order_relaxed);
    for (const ParamInfo& p : params_.entries()) params::reset_smoother(p.ref);
    // Hosts ask for the latency right after activation: it comes from the parameters, so the
    // first block finds it already reported.
    latency_.store(plugin_->latency(), std::memory_order_relaxed);
    latency_changed_.store(false, std::memory_order_release);
    active_.store(true, std::memory_order_release);
    return true;
}

void Instance::deactivate() {
    EngineLock lock(guard_);
    active_.store(false, std::memory_order_release);
}

void Instance::reset() {
    EngineLock lock(guard_);
    karvel::FlushToZeroScope ftz;
    plugin_->reset();
}

void Instance::set_param_normalized(std::size_t index, float normalized) {
    if (index >= params_.size() || !std::isfinite(normalized)) return;
    params::set_normalized(params_[index].ref, normalized, sample_rate());
}

void Instance::apply_param_event(const InputEvent& e, float sample_rate) {
    if (e.param_index >= params_.size() || !std::isfinite(e.value)) return;
    const auto& ref = params_[e.param_index].ref;
    if (e.type == InputEvent::Type::param_value) {
        params::set_normalized(ref, e.value, sample_rate);
    } else {
        params::set_modulation_offset(ref, e.value, sample_rate);
    }
}

ProcessStatus Instance::run_block(const InputEventSource& events, float* const* outputs, std::uint32_t channels,
                                  std::uint32_t frames, std::optional<double> tempo) {
    const bool have_outputs = outputs != nullptr && channels > 0 &&
                              std::all_of(outputs, outputs + channels, [](float* p) { return p != nullptr; });
    if (!active() || !guard_.try_enter()) {
        // Not ready, or activation is running on another thread: silence, and keep the
        // parameter changes so the host's view and ours stay the same.
        CallSink keep([this](const InputEvent& e) {
            if (e.type != InputEvent::Type::note) apply_param_event(e, 0.0f);
        });
        events.read(keep, 0);
        if (have_outputs) {
            for (std::uint32_t c = 0; c < channels; ++c) std::memset(outputs[c], 0, sizeof(float) * frames);
        }
        return ProcessStatus::keep_alive;
    }
    EngineEntered entered(guard_);
    karvel::FlushToZeroScope ftz;

    Outputs outs{};
    const std::uint32_t out_channels = have_outputs ? std::min(channels, k_max_channels) : 2;
    for (std::uint32_t c = 0; c < out_channels; ++c) {
        outs[c] = have_outputs ? outputs[c] : scratch_.data() + static_cast<std::size_t>(c) * max_block_;
    }

    // One pass when the block's events fit the list. Otherwise each pass takes the earliest
    // events not yet taken and renders up to the first sample whose events it could not all
    // hold, so every event still lands on its own sample. The first pass reads the whole list
    // and finds its runs (stretches in time order); when they are few, a later pass reads each
    // run from its first event not taken and stops once the rest of it is too late, so such a
    // list costs about two reads of each event in all, not one per pass.
    const std::uint32_t last_frame = frames == 0 ? 0 : frames - 1;
    ProcessStatus status = ProcessStatus::keep_alive;
    std::uint32_t pos = 0;
    std::uint32_t from_offset = 0;
    std::uint32_t from_seq = 0;
    bool first_pass = true;
    bool by_runs = false;
    for (;;) {
        PassCollector collector(events_, last_frame, from_offset, from_seq);
        if (first_pass) {
            collector.find_runs(run_starts_);
            events.read(collector, 0);
            by_runs = collector.runs() <= run_starts_.capacity();
            if (by_runs) run_cursors_.assign(run_starts_.begin(), run_starts_.end());
            first_pass = false;
        } else if (by_runs) {
            // The runs are read in turns of a share of the list each, so that the list fills
            // with the earliest events of all of them before any run is read far.
            const std::size_t runs = run_starts_.size();
            const auto share = static_cast<std::uint32_t>(std::max<std::size_t>(k_max_events / runs, 16));
            run_next_.assign(run_cursors_.begin(), run_cursors_.end());
            for (bool reading = true; reading;) {
                reading = false;
                for (std::size_t r = 0; r < runs; ++r) {
                    const std::uint32_t end = r + 1 < runs ? run_starts_[r + 1] : std::numeric_limits<std::uint32_t>::max();
                    if (run_next_[r] >= end) continue;
                    reading = true;
                    collector.read_run(run_cursors_[r], run_next_[r], end, share);
                    events.read(collector, run_next_[r]);
                    collector.end_run();
                }
            }
        } else {
            events.read(collector, 0);
        }
        // std::sort never allocates; the sequence number keeps it stable.
        std::sort(events_.begin(), events_.end(), earlier);
        std::uint32_t stop = frames;
        const bool more = collector.overflowed();
        if (more) {
            stop = events_.back().offset;
            if (events_.front().offset == stop) {
                // One sample holds more events than the list: take them in arrival order.
                from_seq = events_.back().seq + 1;
            } else {
                // The pass may hold only some of the last sample's events: the next one takes them all.
                while (events_.back().offset == stop) events_.pop_back();
                from_seq = 0;
            }
            from_offset = stop;
            if (by_runs) {
                // What this pass takes starts each run's rest: later passes read on after it.
                for (const InputEvent& e : events_) {
                    const auto run =
                        std::upper_bound(run_starts_.begin(), run_starts_.end(), e.seq) - run_starts_.begin() - 1;
                    std::uint32_t& cursor = run_cursors_[static_cast<std::size_t>(run)];
                    cursor = std::max(cursor, e.seq + 1);
                }
            }
        }
        status = render(outs, out_channels, have_outputs, pos, stop, frames == 0, tempo);
        pos = stop;
        if (!more) break;
    }
    return status;
}

ProcessStatus Instance::render(const Outputs& outs, std::uint32_t out_channels, bool have_outputs, std::uint32_t pos,
                               std::uint32_t stop, bool empty_block, std::optional<double> tempo) {
    const float rate = sample_rate();
    ProcessStatus status = ProcessStatus::keep_alive;
    std::size_t i = 0;
    do {
        piece_notes_.clear();
        // Everything at or before this position: parameters now, notes at the piece's start.
        while (i < events_.size() && events_[i].offset <= pos) {
            const InputEvent& e = events_[i++];
            if (e.type == InputEvent::Type::note) {
                piece_notes_.push_back(e.note);
                piece_notes_.back().sample_offset = 0;
            } else {
                apply_param_event(e, rate);
            }
        }
        // The piece runs to the next parameter change, capped at the scratch/block size.
        std::uint32_t end = stop;
        if (!have_outputs || stop - pos > max_block_) end = std::min(stop, pos + max_block_);
        for (std::size_t j = i; j < events_.size() && events_[j].offset < end; ++j) {
            if (events_[j].type != InputEvent::Type::note) {
                end = events_[j].offset;
                break;
            }
        }
        while (i < events_.size() && events_[i].offset < end && events_[i].type == InputEvent::Type::note) {
            piece_notes_.push_back(events_[i].note);
            piece_notes_.back().sample_offset = events_[i].offset - pos;
            ++i;
        }
        // An empty block still passes its notes; so does a pass ending at a crowded sample.
        if (end > pos || empty_block || !piece_notes_.empty()) {
            Outputs piece{};
            for (std::uint32_t c = 0; c < out_channels; ++c) {
                piece[c] = have_outputs ? outs[c] + pos : outs[c];
            }
            ProcessContext ctx;
            ctx.frames = end - pos;
            ctx.outputs = std::span<float* const>(piece.data(), out_channels);
            ctx.events = piece_notes_;
            ctx.tempo = tempo;
            status = plugin_->process(ctx);
            if (ctx.latency && *ctx.latency != latency_.load(std::memory_order_relaxed)) {
                latency_.store(*ctx.latency, std::memory_order_relaxed);
                latency_changed_.store(true, std::memory_order_release);
            }
        }
        pos = end;
    } while (pos < stop || i < events_.size());
    return status;
}

std::string Instance::save_record() const { return state::build_record(params_, plugin_->save_fields()); }

bool Instance::load_record(std::string_view bytes, std::string* error) {
    auto record = state::parse_record(bytes, error);
    if (!record) return false;
    state::apply_record(*record, params_, *plugin_, sample_rate());
    // While active, the next block reports a change; inactive, no block runs until activation.
    if (!active()) latency_.store(plugin_->latency(), std::memory_order_relaxed);
    return true;
}

}  // namespace wrapper
