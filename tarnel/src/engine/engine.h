#pragma once
// The instrument as the plug-in framework drives it: construction, activation with the host's
// sample rate, reset, one block of audio, and the editor hook. Owns the voices, the MIDI state,
// the effects chain, the DC blocker and the output stage, and creates the objects the editor
// shares with the audio thread.
//
// Threads: construction and editor() on the main thread; initialize and reset on the host's
// activation thread; process on the audio thread. The framework never runs two of them at
// once. process never allocates, never waits on a lock (its only lock operation is the note
// queue's try-lock) and never fails.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "karvel/src/effects/chain/fx_chain.h"
#include "karvel/src/effects/fx_settings.h"
#include "karvel/src/params/fx/fx_mod_targets.h"
#include "tarnel/src/engine/dc_blocker.h"
#include "tarnel/src/engine/editor_handles.h"
#include "tarnel/src/engine/fx_modulation.h"
#include "tarnel/src/engine/param_image.h"
#include "tarnel/src/engine/voice_loop.h"
#include "tarnel/src/modulation/mod_matrix.h"
#include "tarnel/src/notes/midi_state.h"
#include "tarnel/src/notes/note_event.h"
#include "tarnel/src/voice/voice_context.h"
#include "tarnel/src/voice/voice_manager.h"

namespace tarnel::engine {

// One block as the framework hands it over.
struct EngineBlock {
    std::uint32_t frames = 0;
    // Output channels of `frames` samples each; left goes to channel 0, right to every other.
    std::span<float* const> outputs;
    // Host note events, sample offsets relative to the block start, in time order.
    std::span<const notes::NoteEvent> events;
    // Transport tempo (beats per minute) when the host gives one.
    std::optional<double> tempo;
    // Out: the latency the effects add, decided at this block's start.
    std::uint32_t latency = 0;
};

class Engine {
public:
    static constexpr float k_default_sample_rate = 44100.0f;
    // What an unusable host rate (zero, negative, NaN, infinite) is replaced by.
    static constexpr float k_fallback_sample_rate = 48000.0f;
    static constexpr float k_default_tempo = 120.0f;

    Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Activation: takes the host's rate and rebuilds the effects for it (their state restarts
    // empty); voices, MIDI state and feeds carry on. Always true.
    bool initialize(double sample_rate, std::uint32_t max_block = 0);
    // Host reset: pedal and latch forgotten, voices idle, DC blocker and effects cleared.
    void reset();
    // One block: writes every sample of every output channel.
    void process(EngineBlock& block);
    // The editor's start-up record: one more reference to every shared object. Sets the
    // window's scale factor to the zoom cell when that is a positive number.
    std::optional<EditorHandles> editor();
    // [any] The latency the next block will report, as the parameters stand now.
    std::uint32_t params_latency() const;

    const std::shared_ptr<params::SynthParams>& params() const { return handles_.params; }
    // The shared objects, as editor() hands them out (without touching the scale factor).
    const EditorHandles& handles() const { return handles_; }

    float sample_rate() const { return sample_rate_; }
    const voice::VoiceManager& voices() const { return voices_; }
    const notes::MidiState& midi() const { return midi_; }
    const karvel::effects::FxChain& fx_chain() const { return fx_chain_; }

    // Whether samples may render in runs where nothing needs the engine per sample (on by
    // default); off, every sample goes alone. For tests that compare the two.
    void set_sample_runs(bool on) { sample_runs_ = on; }

private:
    void block_start(EngineBlock& block);
    // The block's voice context from the image and the bend; every frame is worked out again
    // when it changed (or the routes or the voices did).
    void update_context(const params::SynthParams& p);
    // The voices' segment carried over from the last block ends at this block's start.
    void close_segment();
    // Host events with a sample offset up to `up_to`, from `next` on, in queue order.
    void run_events(std::span<const notes::NoteEvent> events, std::size_t& next, std::uint32_t up_to);
    // Voices and DC blocker for sample `j` of the current piece, sample `i` of the block: fills
    // the piece's dry signal, gain and expression, and this sample's effect settings when the
    // chain needs them.
    inline void render_sample(std::size_t j, std::uint32_t i, std::uint32_t last);
    // Whether this segment's samples may go in runs (see VoiceLoop::runs_in_lanes for the voices').
    bool runs_possible() const;
    // `count` samples from sample `j` of the piece, sample `i` of the block, in one run.
    inline void render_run(std::size_t j, std::uint32_t i, std::uint32_t count);
    // Samples [pos, end) of the block (the piece starts at `start`) while runs_possible(): in
    // runs wherever the voice loop allows them, else one by one.
    void render_in_runs(std::uint32_t start, std::uint32_t pos, std::uint32_t end, std::uint32_t last);
    // This sample's shared vibrato value and factor.
    inline void step_vibrato(float& value, float& factor);
    // The vibrato depth and delay of the image's settings.
    void update_vibrato_settings();
    // The image's routes were worked out again (block start, a slot amount that moves).
    void routes_changed();
    // fx_settings_ from the parameters; the piece's records follow when it changed (always
    // `per_sample`, when it is taken every sample, and without routes to the effects).
    void take_fx_snapshot(const params::SynthParams& p, bool per_sample);
    // Record j of the piece: fx_settings_ with this sample's modulation when `modulated`.
    inline void write_piece_fx(std::size_t j, bool modulated);
    // The smoothed pedal and latch have reached their 0/1 targets.
    bool controllers_settled() const;
    // The effects over the piece's `frames` samples, then the output stage into the block's
    // outputs from `offset` on.
    void finish_piece(EngineBlock& block, std::uint32_t offset, std::uint32_t frames);
    void block_end(std::uint32_t frames);

    karvel::effects::FxChain fx_chain_;
    voice::VoiceManager voices_;
    notes::MidiState midi_;
    std::uint32_t has_processed_ = 0;
    std::int32_t last_preset_ = 0;

    EditorHandles handles_;
    voice::VoiceParamsLink link_;
    FxModulator fx_modulator_;  // of fx_settings_ and the image's routes

    std::array<DcBlockerChannel, 2> dc_{};
    float sample_rate_ = k_default_sample_rate;
    float dc_coefficient_ = 0.99658644f;
    float smooth_coefficient_ = 0.0045248866f;
    float pedal_smoothed_ = 0.0f;
    float latch_smoothed_ = 0.0f;
    float expression_smoothed_ = 1.0f;
    float vibrato_rate_mod_ = 0.0f;

    // Block constants.
    bool editor_open_ = false;
    float tempo_ = k_default_tempo;
    float bend_factor_ = 1.0f;
    float one_minus_e_ = 0.0f;   // 5 ms one-pole step at the current rate
    float context_bend_ = 0.0f;  // the MIDI bend the context's bend factor was worked out from
    float sample_period_ = 1.0f / k_default_sample_rate;

    // The parameters as this block reads them.
    ParamImage image_;
    // What the image, the routes, the chain's switches and the effect settings were read at:
    // the tree's change count, the tempo, and whether a rate change since asks for a new read.
    std::uint32_t seen_changes_ = 0;
    float image_tempo_ = k_default_tempo;
    bool image_current_ = false;
    bool fx_smoothers_moved_ = false;  // an effect smoother moved at the last read
    std::uint32_t fx_latency_ = 0;     // of the chain's switches at the last read

    // The voices, doing their work at the rate its inputs change.
    VoiceLoop voice_loop_;
    // Of this sample, while worked out per sample. Only the sums of the routed destinations
    // outside the voice are sure to be this sample's: the others are read only when routed.
    EngineModulation engine_modulation_;
    bool vibrato_rate_routed_ = false;  // a route of the image reaches the vibrato rate
    bool any_fading_ = false;
    bool controllers_settled_ = true;    // pedal and latch at their targets
    std::uint64_t voices_revision_ = 0;  // the voice manager's revision at the last block end
    modulation::ModRoutes last_routes_;  // the routes of the last block
    // The block's last sample: its newest voice (decided before the voices ran) and controllers.
    int last_newest_ = -1;
    modulation::ModControllers last_controllers_{};
    // The shared vibrato's curves, worked out when their settings change.
    float vibrato_rate_setting_ = -1.0f;  // the clamped rate input of vibrato_increment_
    float vibrato_increment_ = 0.0f;      // rate / sample rate
    float vibrato_period_ = 1.0f / k_default_sample_rate;
    float vibrato_depth_semitones_ = 0.0f;
    float vibrato_delay_s_ = 0.0f;

    // The block runs in pieces of up to k_piece samples: the voices render a piece, the effects
    // chain processes it, the output stage finishes it.
    static constexpr std::uint32_t k_piece = 64;
    std::array<float, k_piece> piece_left_{};
    std::array<float, k_piece> piece_right_{};
    std::array<float, k_piece> piece_gain_{};
    std::array<float, k_piece> piece_expression_{};
    // The shared vibrato of each sample of a run (runs lie inside a piece).
    std::array<float, k_piece> run_vibrato_value_{};
    std::array<float, k_piece> run_vibrato_factor_{};
    bool sample_runs_ = true;
    // The voice loop's segment runs on from the last block: the voices' state is in its lanes.
    bool segment_open_ = false;
    // Effect settings: fx_settings_ is the block's snapshot, or this sample's while a smoother
    // ramps. A piece whose settings move (ramping smoothers, modulation) carries one record per
    // sample in piece_fx_; otherwise the chain takes fx_settings_ for the whole piece.
    // A record of piece_fx_ whose generation is fx_generation_ holds fx_settings_ but for the
    // fields of piece_fx_dirty_ (modulation indices as bits): a modulated sample writes only
    // the fields the routes reach, and puts back those the routes have left.
    karvel::effects::FxSettings fx_settings_{};
    std::array<karvel::effects::FxSettings, k_piece> piece_fx_{};
    std::array<std::uint64_t, k_piece> piece_fx_generation_{};
    std::uint64_t fx_generation_ = 1;
    std::uint32_t piece_fx_dirty_ = 0;
    bool fx_idle_ = true;         // nothing in the chain runs this block: no settings, no chain
    bool fx_per_sample_ = false;  // a smoother ramps: a snapshot every sample
    bool piece_fx_moves_ = false;

    // The engine-level modulation values published at block end (the newest voice's, or the
    // voice-less pass's, of the block's last sample).
    modulation::ModSourceValues source_values_{};
    modulation::ModSums destination_sums_{};  // as the feed holds them
    voice::VoiceContext context_{};

    // Caches of per-sample values that only change with their integer inputs.
    std::int32_t cached_octave_ = 0;
    float octave_factor_ = 1.0f;
    std::array<std::int32_t, 3> cached_detune_{0, 0, 0};
    float detune_ratio_ = 1.0f;
};

}  // namespace tarnel::engine
