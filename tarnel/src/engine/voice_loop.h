#pragma once
// The engine's voice loop: per sample and active voice, the modulation sources, the matrix,
// the tick and the mix, doing each piece of work only at the rate its inputs change.
//
// - A voice whose envelopes rest (holding or finished), that is not gliding and whose sums hold
//   still keeps its frame from the sample before; only its frequencies follow a moving shared
//   vibrato.
// - A modulation source (Env 1, Env 2, LFO 1, LFO 2) that no slot reads runs behind: it is
//   brought up to date in one go at the end of each segment (the samples between two host
//   events), with the same arithmetic as sample by sample. One that only slots to the shared
//   vibrato rate or the effects read runs per sample for the newest voice alone.
// - The sums of a voice are worked out again per sample only while a slot reads a source that
//   moves on its own; otherwise once per segment. A voice whose frame then moves only with its
//   sums, envelopes and glide works its sums and frame out in the sum lanes, four voices at a
//   time (its Env 1, Env 2, LFOs and glide too), its envelopes in the envelope lanes. The routes
//   the lanes take are grouped once per segment, and a sum whose routes read only sources that
//   hold still through the segment is left as it is.
// - The newest voice's source values and sums are worked out per sample only while a slot
//   reaches the shared vibrato rate or the effects; the display feeds get them at block end.
//
// - While every active voice runs its envelopes in the lanes or rests, the engine hands the
//   samples over in runs (render_run): the lanes step and render sample after sample in one
//   call, with the same operations as sample by sample.
//
// Segments start wherever something may have changed a voice from outside (an event; a block
// start where parameters, the bend, the editor's notes or a reset reached the engine): there
// every frame is worked out again. Between such blocks a segment runs on, the voices' state
// staying in the lanes (carry_segment).
#include <array>
#include <cstdint>

#include "tarnel/src/engine/param_image.h"
#include "tarnel/src/modulation/mod_matrix.h"
#include "tarnel/src/modulation/mod_source_values.h"
#include "tarnel/src/voice/voice_context.h"
#include "tarnel/src/voice/voice_lanes.h"
#include "tarnel/src/voice/sum_lanes.h"
#include "tarnel/src/voice/voice_manager.h"
#include "tarnel/src/voice/voice_tick.h"

namespace tarnel::engine {

// The engine-level modulation of one sample: the newest voice's source values and sums, or
// those of the pass without voices.
struct EngineModulation {
    modulation::ModSourceValues values{};
    modulation::ModSums sums{};
};

class VoiceLoop {
public:
    // Every voice works out its frame again at its next sample (also in the middle of a
    // segment: the envelopes running in lanes go back to their voices first).
    void invalidate_all(voice::VoiceManager& voices);
    // Around VoiceManager::advance_voice_fades: the fading voices' oscillator state goes back to
    // their records first (a restart keeps the noise generator), and the voices whose fades
    // ended (bit k for voice k: restarted or idle) are taken up again afterwards.
    void before_fades(voice::VoiceManager& voices) const;
    void fades_ended(const voice::VoiceManager& voices, std::uint32_t voice_mask);

    // Segment start at sample `at` of the block: decides which sources run per sample and
    // whether sums move, for the routes, controllers and moving groups of this segment.
    void begin_segment(voice::VoiceManager& voices, const ParamImage& image, const voice::VoiceContext& context,
                       float sample_period, bool controllers_settled, std::uint32_t at);

    bool any_active() const { return active_ != 0; }

    // VoiceManager::newest_active_voice(), worked out again only after something may have
    // changed it (a segment start, a note that ended, a fade that ended).
    int newest_voice(const voice::VoiceManager& voices) {
        if (!newest_known_) {
            newest_ = voices.newest_active_voice();
            newest_known_ = true;
        }
        return newest_;
    }

    // Whether the newest voice's sums are needed for every sample of this segment (a slot
    // reaches the vibrato rate or the effects).
    bool engine_sums_per_sample() const { return engine_sums_; }

    struct SampleInputs {
        const voice::VoiceContext* context;
        const ParamImage* image;
        const modulation::ModControllers* controllers;
        std::uint32_t index;  // sample index in the block
        float sample_period;
        bool vibrato_factor_moved;  // the shared vibrato factor differs from the last sample's
        bool vibrato_value_moved;   // the shared vibrato value differs from the last sample's
        bool last_of_block;
    };

    // One sample of every active voice; returns the mix (already times each voice's fade
    // gain, voices added in index order). When `engine` is set the newest voice's (index
    // `newest`, decided before the voices ran) values and sums are written into it (at least
    // the sums engine_mod_matrix_sums works out).
    float render(voice::VoiceManager& voices, const SampleInputs& in, int newest, EngineModulation* engine);

    // Whether the next samples may render as a run (render_run): every active voice runs its
    // envelopes in the lanes or rests, and nothing needs a voice's pass or the newest voice per
    // sample.
    // Whether any sample of this segment may: not while every active voice works every sample
    // or the newest voice's sums are needed.
    bool runs_in_lanes_possible() const { return !all_work_ && !engine_sums_; }
    bool runs_in_lanes() const { return work_ == 0 && sum_ == 0 && (own_vibrato_ & active_) == 0 && !engine_sums_; }

    // The inputs of a run: SampleInputs for `count` samples from block sample `index` on (none
    // the last of the block), with the shared vibrato of each sample.
    struct RunInputs {
        voice::VoiceContext* context;  // takes a sample's vibrato where a voice's pass needs it
        const ParamImage* image;
        const modulation::ModControllers* controllers;
        std::uint32_t index;
        std::uint32_t count;
        float sample_period;
        const float* vibrato_values;
        const float* vibrato_factors;
    };

    // The samples of a run, while runs_in_lanes(): each sample's mix into `mix` exactly as
    // render() gives it (0 while no voice is active), with the encoding chosen once per run.
    // The context is left with the last sample's vibrato.
    void render_run(voice::VoiceManager& voices, const RunInputs& run, float* mix);

    // Segment end at sample `at` (exclusive): the sources that ran behind catch up and the
    // oscillator state goes back to the voice records.
    void end_segment(voice::VoiceManager& voices, const ParamImage& image, float sample_rate, std::uint32_t at);

    // Block end while nothing outside the voices changed: the segment runs on into the next
    // block, its voices' state staying in the lanes. The next block's sample indices start
    // again from 0, so the marks behind move back by the block's `frames`.
    void carry_segment(std::uint32_t frames);

    // While the segment runs on: voice k's sources that run behind catch up to sample `at` (as
    // end_segment would bring them), so that their values can be read.
    void catch_up_voice(voice::VoiceManager& voices, std::size_t k, const ParamImage& image, float sample_rate,
                        std::uint32_t at);

    // Block end: the engine-level values of the block's last sample from the voices' state
    // (`newest` is the newest voice of that sample, or -1; its sources caught up).
    void final_modulation(const voice::VoiceManager& voices, const ParamImage& image,
                          const modulation::ModControllers& controllers, int newest, EngineModulation& out) const;

private:
    // Voice k's envelopes run in the lanes from now on, or no longer.
    void enter_envelope_lanes(voice::VoiceManager& voices, std::size_t k, const voice::VoiceContext& context);
    void leave_envelope_lanes(voice::VoiceManager& voices, std::size_t k);
    // Voice k's frame follows its sums in the sum lanes from now on, or no longer (its sums and
    // frame values go back to sums_ and frames_).
    void enter_sum_lanes(const voice::VoiceManager& voices, std::size_t k);
    void leave_sum_lanes(voice::VoiceManager& voices, std::size_t k);
    // Voice k's glide from the sum lanes, which run it no longer.
    void store_lane_glide(voice::Voice& v, std::size_t k);
    // Voice k's Env 1 and Env 2 from the sum lanes, where they ran.
    void store_lane_envelopes(voice::Voice& v, std::size_t k) const;
    // The steps of the envelopes the sum lanes run, from the settings as they stand.
    void lane_env_steps(const ParamImage& image, float sample_rate);
    // The controllers the routes read into every lane of the sum lanes.
    void fill_controllers(const modulation::ModControllers& c);
    // This sample's sources of the voices in the sum lanes, then their sums and frames.
    void run_sum_lanes(voice::VoiceManager& voices, const SampleInputs& in, int newest, EngineModulation* engine);
    // Voice k's sources for this sample: those that run per sample advance (its envelopes'
    // levels as they stand, the LFOs not run per sample 0).
    modulation::VoiceModSources step_sources(voice::Voice& v, std::size_t k, const SampleInputs& in, bool every);
    // After voice k's own pass: it stays at work, follows its sums in the lanes, runs its
    // envelopes in the lanes, or rests.
    void place(voice::VoiceManager& voices, std::size_t k, const voice::VoiceContext& context);
    // This sample's own passes of the voices of `work` (bit k for voice k). Kept out of render,
    // which runs every sample, so that its entry stays cheap.
    __attribute__((noinline)) void run_work(voice::VoiceManager& voices, const SampleInputs& in, int newest,
                                            EngineModulation* engine, std::uint32_t work);
    // This sample's envelope lanes and the passes they leave to their voices.
    void run_envelope_lanes(voice::VoiceManager& voices, const SampleInputs& in);
    // The rest of a sample's envelope lanes after their step `r`: the passes it leaves to voices.
    void finish_envelope_lanes(voice::VoiceManager& voices, const voice::EnvelopeLanesResult& r, const SampleInputs& in);

    // The note of voice k ended in this sample's tick.
    void end_voice(voice::VoiceManager& voices, std::size_t k, const SampleInputs& in, bool every);

    // A voice's own sources as they stand after the sample (the LFO values as next() gave them;
    // those the sum lanes run read from there).
    modulation::VoiceModSources own_sources(const voice::Voice& v, std::size_t k, const ParamImage& image) const;

    // Whether voice k has to do its own work this sample (its frame, its sources or its sums
    // move), else its envelopes run in the lanes or it rests.
    bool stays_at_work(std::size_t k) const {
        return all_work_ || observe_all_[k] || !valid_[k] || frames_[k].gliding || static_cast<int>(k) == engine_voice_;
    }
    // Whether voice k, at work only because its sources run per sample, can leave the rest of
    // its pass to the sum lanes (and its envelopes to the envelope lanes): nothing but its sums,
    // envelopes and glide may move its frame.
    bool follows_sums(std::size_t k) const {
        const voice::VoiceFrame& f = frames_[k];
        return voice_routes_ && sums_move_ && !observe_all_[k] && valid_[k] && !f.own_vibrato && sums_[k][6] == 0.0f &&
               sums_[k][7] == 0.0f;
    }
    // Voice k's sums as they stand: those of the sum lanes while it is there.
    voice::VoiceDestinationSums current_sums(std::size_t k) const {
        return (sum_ >> k) & 1u ? sum_lanes_.lane_sums(k) : sums_[k];
    }

    voice::VoiceLanes lanes_;
    voice::SumLanes sum_lanes_;
    voice::LaneSettings lane_settings_;
    std::array<voice::VoiceFrame, voice::k_voice_count> frames_{};
    std::array<voice::VoiceDestinationSums, voice::k_voice_count> sums_{};
    std::array<bool, voice::k_voice_count> valid_{};
    // Per voice: every source runs per sample (a voice in a fade, whose note may restart).
    std::array<bool, voice::k_voice_count> observe_all_{};
    // Per voice: the first sample its sources have not run for.
    std::array<std::uint32_t, voice::k_voice_count> behind_from_{};
    // Per voice: the time since note start at the start of the block's last sample (the LFO
    // fade-in of the values shown at block end).
    std::array<float, voice::k_voice_count> last_time_{};

    std::uint32_t active_ = 0;               // bit k: voice k is active
    std::uint32_t work_ = 0;                 // bit k: voice k does its own work this sample
    std::uint32_t envelope_ = 0;             // bit k: voice k's envelopes run in the lanes
    std::uint32_t pitch_moved_ = 0;          // bit k: ... and the lanes moved its pitch ratios
    std::uint32_t sum_ = 0;                  // bit k: voice k's frame follows its sums in the sum lanes
    std::uint32_t glide_ = 0;                // bit k: voice k of the sum lanes glides
    std::uint32_t voice_sources_ = 0;        // bit s: a route to destinations 1..8 reads source s
    bool fill_controllers_ = false;          // the sum lanes take the controllers at their next sample
    bool controllers_move_ = false;          // ... and at every sample of this segment (the pedals glide)
    bool routes_move_ = false;               // the routes may change on any sample of this segment
    modulation::ModRoutes lane_routes_{};    // the routes the sum lanes were given
    std::uint32_t lane_moving_sources_ = 0;  // ... with these sources moving
    // Per LFO: the sum lanes run it for their voices (it runs per sample, not in sample and hold).
    std::array<bool, 2> lane_lfo_{};
    // Per envelope: the sum lanes run it for their voices (every voice runs it per sample), with
    // these steps, worked out again per sample while its settings move.
    std::array<bool, 2> lane_env_{};
    std::array<bool, 2> env_steps_move_{};
    std::array<modulation::AdsrSteps, 2> env_steps_{};
    // Some source of the sum lanes' voices runs voice by voice per sample; else their source
    // values hold from their entry on, but for the LFOs the lanes run.
    bool sum_sources_by_voice_ = true;
    std::uint32_t own_vibrato_ = 0;  // bit k: voice k's frame has a vibrato depth of its own
    bool all_work_ = false;          // every active voice works every sample of the segment
    int newest_ = -1;
    bool newest_known_ = false;

    // The sources (bit s for source s) that only routes to the vibrato rate or the effects read:
    // only the newest voice needs them per sample. engine_voice_ runs them (-1 for none);
    // newest_mark_[k] is the first sample voice k has not run them for while it does not.
    std::uint32_t newest_only_ = 0;
    std::uint32_t observed_ = 0;  // the sources every voice runs per sample (observe_*_ as bits)
    int engine_voice_ = -1;
    std::array<std::uint32_t, voice::k_voice_count> newest_mark_{};
    // The sources voice k runs per sample besides those every voice runs.
    std::uint32_t own_sources_run(std::size_t k) const { return static_cast<int>(k) == engine_voice_ ? newest_only_ : 0u; }
    // The newest voice of this sample takes over the sources only it needs per sample.
    void hand_newest_sources(voice::VoiceManager& voices, int newest, const SampleInputs& in);
    // Voice k's sources that did not run per sample catch up `behind` samples (the sources
    // only the newest voice needs from `newest_mark_[k]` up to `at`).
    void catch_up(voice::Voice& v, std::size_t k, const ParamImage& image, float sample_rate, std::uint32_t behind,
                  std::uint32_t at);

    // The plan of the segment.
    bool observe_env1_ = true;
    bool observe_env2_ = true;
    bool observe_lfo1_ = true;
    bool observe_lfo2_ = true;
    bool voice_routes_ = false;  // a slot reaches destinations 1..8
    bool sums_move_ = false;     // ... from a source that moves by itself
    bool engine_sums_ = false;
};

}  // namespace tarnel::engine
