#include "tarnel/src/engine/engine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "karvel/src/params/fx/fx_snapshot.h"
#include "karvel/src/util/flush_to_zero.h"
#include "karvel/src/util/numeric.h"
#include "tarnel/src/engine/fx_modulation.h"
#include "tarnel/src/engine/output_stage.h"
#include "tarnel/src/modulation/mod_source_values.h"
#include "tarnel/src/modulation/vibrato.h"
#include "tarnel/src/modulation/vibrato_curves.h"
#include "tarnel/src/notes/dispatch_note_action.h"
#include "tarnel/src/notes/drain_gui_notes.h"
#include "tarnel/src/notes/translate_note_event.h"
#include "tarnel/src/voice/lane_isa.h"
#include "tarnel/src/voice/voice_params_link.h"
#include "tarnel/src/voice/voice_scales.h"
#include "tarnel/src/voice/voice_tick.h"

namespace tarnel::engine {

namespace {

namespace mod = tarnel::modulation;

constexpr std::size_t k_source_feed_size = mod::k_mod_source_count;  // 13
constexpr std::size_t k_sum_feed_size = mod::k_mod_sum_count;        // 64

// One-pole coefficient of the 5 ms controller smoothing at an unusable rate (48 kHz's).
constexpr float k_fallback_smooth_coefficient = 0.00415802f;
// The parameter smoothers' time constant.
constexpr float k_smoothing_time_s = 0.005f;
// The Out gain control's value times this is the output's gain factor.
constexpr float k_gain_full_scale = 2.57f;

// The host's rate when it is usable, else the fallback. Checked before the conversion to
// float, which would be undefined for a double beyond float's range.
float usable_sample_rate(double rate) {
    if (!(rate > 0.0) || !(rate <= static_cast<double>(FLT_MAX))) return Engine::k_fallback_sample_rate;
    const auto r = static_cast<float>(rate);
    return r > 0.0f ? r : Engine::k_fallback_sample_rate;  // a denormal double rounds to 0
}

// The effect modulation indices (as bits) whose fields are an effect's Mix.
constexpr std::uint32_t mix_fields() {
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < karvel::params::fx::k_fx_mod_target_count; ++i)
        for (const auto field : karvel::effects::k_effect_mix_fields)
            if (karvel::params::fx::k_fx_mod_fields[i] == field) mask |= 1u << i;
    return mask;
}
constexpr std::uint32_t k_mix_fields = mix_fields();

// The destination sums of a block without samples.
constexpr modulation::ModSums k_no_sums{};

// The expression's one-pole step: 5 ms at this rate.
float expression_step(float sample_rate) { return 1.0f - std::exp(-1.0f / (k_smoothing_time_s * sample_rate)); }

// A pedal or latch value one 5 ms step closer to its 0/1 target.
float smooth_switch(float x, bool down, float coefficient) {
    const float target = down ? 1.0f : 0.0f;
    x += coefficient * (target - x);
    if (std::fabs(target - x) < 0.00001f || !std::isfinite(x)) x = target;
    return x;
}

}  // namespace

Engine::Engine() {
    voice::use_widest_lane_isa();
    handles_.params = params::SynthParams::create();
    handles_.editor_state = editor_window_state();
    handles_.data_changed = std::make_shared<std::atomic<bool>>(true);
    handles_.scope = std::make_shared<karvel::OscBuffer>();
    handles_.env_positions = std::make_shared<EnvelopePositionsFeed>();
    handles_.source_values = std::make_shared<karvel::ModFeed>(k_source_feed_size);
    handles_.destination_sums = std::make_shared<karvel::ModFeed>(k_sum_feed_size);
    link_ = voice::voice_params_link(*handles_.params);
    fx_modulator_ = FxModulator(handles_.params->fx);
    // The voice manager, MIDI state and the 44.1 kHz effects chain are built by their members.
    sample_period_ = 1.0f / sample_rate_;
    one_minus_e_ = expression_step(sample_rate_);
}

bool Engine::initialize(double sample_rate, std::uint32_t max_block) {
    close_segment();  // at the rate it ran with
    sample_rate_ = usable_sample_rate(sample_rate);
    dc_coefficient_ = dc_blocker_coefficient(sample_rate_);
    fx_chain_.prepare(sample_rate_, max_block);
    const bool usable = sample_rate > 0.0 && std::isfinite(sample_rate);
    smooth_coefficient_ = usable ? 1.0f - std::exp(-1.0f / (k_smoothing_time_s * std::fmax(sample_rate_, 1.0f)))
                                 : k_fallback_smooth_coefficient;
    sample_period_ = 1.0f / sample_rate_;
    vibrato_period_ = 1.0f / modulation::vibrato_sample_rate(sample_rate_);
    vibrato_rate_setting_ = -1.0f;  // the increment follows the new rate
    one_minus_e_ = expression_step(sample_rate_);
    image_current_ = false;  // the image, the chain's switches and the context follow the new rate
    return true;
}

void Engine::reset() {
    karvel::FlushToZeroScope ftz;
    close_segment();
    midi_.reset();
    pedal_smoothed_ = 0.0f;
    latch_smoothed_ = 0.0f;
    voices_.reset_voices(link_);
    for (auto& channel : dc_) channel.reset();
    fx_chain_.reset();
}

std::optional<EditorHandles> Engine::editor() {
    const float zoom = handles_.params->zoom->load(std::memory_order_relaxed);
    if (zoom > 0.0f && std::isfinite(zoom)) handles_.editor_state->scale_factor.store(zoom, std::memory_order_relaxed);
    return handles_;
}

std::uint32_t Engine::params_latency() const { return karvel::effects::fx_params_latency(handles_.params->fx); }

void Engine::block_start(EngineBlock& block) {
    params::SynthParams& p = *handles_.params;

    // Reset request (raised by the editor after a preset load) or a new "Preset" value. The
    // first block only honours the request: a host restoring a project sets "Preset" before
    // any audio runs, and that must not count as a change.
    const bool requested = p.take_reset_request();
    const std::int32_t preset = p.preset.value();
    const bool do_reset = requested || (has_processed_ != 0 && preset != last_preset_);
    has_processed_ = 1;
    last_preset_ = preset;

    // A host tempo that is not a positive finite number is treated as no tempo.
    tempo_ = k_default_tempo;
    if (block.tempo && *block.tempo > 0.0 && *block.tempo <= static_cast<double>(FLT_MAX)) {
        tempo_ = static_cast<float>(*block.tempo);
    }

    // What the parameters give is read again only when one was written since the last look,
    // a smoother still moved at the last look, or the tempo or rate changed: otherwise the
    // image, the routes, the chain's switches and order and the effect settings stand.
    const std::uint32_t changes = p.change_count();
    const bool reread = changes != seen_changes_ || image_.moving != 0 || fx_smoothers_moved_ || !image_current_ ||
                        !(tempo_ == image_tempo_);
    const bool bend_moved = !(midi_.bend == context_bend_);

    // The voices' segment runs on from the last block only while nothing it was planned from
    // changed; otherwise it ends here, under the image it ran with.
    if (do_reset || reread || bend_moved || voices_.revision != voices_revision_ || any_fading_ || !controllers_settled_)
        close_segment();
    if (do_reset) {
        voices_.reset_voices(link_);
        for (auto& channel : dc_) channel.reset();
        fx_chain_.reset();
    }

    notes::drain_gui_notes(*p.note_queue, voices_, link_, [this] { close_segment(); });

    editor_open_ = handles_.editor_state->open.load(std::memory_order_relaxed);

    if (reread) {
        seen_changes_ = changes;
        image_tempo_ = tempo_;
        image_current_ = true;
        image_.refresh(p, tempo_, sample_rate_);
        routes_changed();
        fx_chain_.update_order(p.fx);
        fx_latency_ = karvel::effects::fx_latency(fx_chain_);
    } else if (!fx_idle_) {
        fx_chain_.publish_rotor_phases(p.fx);
    }
    block.latency = fx_latency_;
    // The effect settings only when the chain runs; their smoothers move on regardless.
    // An idle chain stays idle until a switch is written; a running one may finish fading out.
    const bool was_idle = fx_idle_;
    if (reread || !fx_idle_) fx_idle_ = fx_chain_.idle();
    if (reread || was_idle != fx_idle_) {
        fx_per_sample_ = false;
        if (fx_idle_) {
            fx_smoothers_moved_ = karvel::params::fx::fx_smoothers_ramping(p.fx);
            if (fx_smoothers_moved_) karvel::params::fx::advance_fx_smoothers(p.fx, block.frames);
        } else {
            fx_per_sample_ = karvel::params::fx::fx_smoothers_ramping(p.fx);
            fx_smoothers_moved_ = fx_per_sample_;
            if (!fx_per_sample_) take_fx_snapshot(p, false);
        }
    }
    piece_fx_moves_ = false;
    // Fields the routes no longer reach: the records are taken afresh.
    if (piece_fx_dirty_ & ~fx_modulator_.fields()) {
        ++fx_generation_;
        piece_fx_dirty_ = 0;
    }

    // The block's voice context, from the image and the bend: worked out again when either
    // moved. Frames worked out in earlier blocks stay good unless what they were made from
    // changed.
    if (reread || bend_moved) {
        context_bend_ = midi_.bend;
        update_context(p);
    } else if (voices_.revision != voices_revision_) {
        voice_loop_.invalidate_all(voices_);
    }
    // A segment still running on means nothing reached the voices since the last block.
    if (!segment_open_) any_fading_ = voices_.any_fading();
}

void Engine::update_context(const params::SynthParams& p) {
    bend_factor_ = std::exp2(midi_.bend * static_cast<float>(p.bend_rng.value()) / 12.0f);
    const voice::VoiceContext before = context_;
    voice::VoiceContext& ctx = context_;
    ctx.line1 = image_.line1;
    ctx.line2 = image_.line2;
    ctx.sample_rate = sample_rate_;
    if (image_.octave != cached_octave_) {
        cached_octave_ = image_.octave;
        octave_factor_ = std::exp2(static_cast<float>(image_.octave));
    }
    ctx.octave_factor = octave_factor_;
    const std::array<std::int32_t, 3> detune{image_.detune_octave, image_.detune_note, image_.detune_fine};
    ctx.detune_coarse_cents = 1200.0f * static_cast<float>(detune[0]) + 100.0f * static_cast<float>(detune[1]);
    if (detune != cached_detune_) {
        cached_detune_ = detune;
        detune_ratio_ = std::exp2(
            (ctx.detune_coarse_cents + voice::k_fine_detune_cents_per_step * static_cast<float>(detune[2])) / 1200.0f);
    }
    ctx.detune_ratio = detune_ratio_;
    ctx.detune_fine = static_cast<float>(detune[2]);
    ctx.bend_factor = bend_factor_;
    ctx.portamento_time = image_.portamento_time;
    ctx.dc_coefficient = dc_coefficient_;
    ctx.line_select = image_.line_select;
    ctx.vibrato_wave = image_.vibrato_wave;
    ctx.line_modulation = image_.line_modulation;
    ctx.portamento_on = image_.portamento_on;
    update_vibrato_settings();
    voice::VoiceContext same_vibrato = ctx;  // the vibrato moves per sample and is followed there
    same_vibrato.vibrato_value = before.vibrato_value;
    same_vibrato.vibrato_factor = before.vibrato_factor;
    // A route made, changed or removed changes the sums of resting voices too.
    const bool same_routes = image_.routes == last_routes_;
    last_routes_ = image_.routes;
    if (!(same_vibrato == before) || !same_routes || voices_.revision != voices_revision_)
        voice_loop_.invalidate_all(voices_);
}

void Engine::close_segment() {
    if (!segment_open_) return;
    voice_loop_.end_segment(voices_, image_, sample_rate_, 0);
    segment_open_ = false;
}

void Engine::run_events(std::span<const notes::NoteEvent> events, std::size_t& next, std::uint32_t up_to) {
    while (next < events.size() && events[next].sample_offset <= up_to) {
        notes::NoteAction action = notes::translate_note_event(events[next], midi_);
        notes::dispatch_note_action(action, voices_, link_);
        ++next;
    }
}

// Shared vibrato; its rate follows the newest voice's Vibrato Rate sum of the last sample.
__attribute__((always_inline)) inline void Engine::step_vibrato(float& value, float& factor) {
    const float rate_setting = karvel::num::clamp_ignore_nan(
        image_.vibrato_rate_setting + voice::k_stage_full_scale * vibrato_rate_mod_, 0.0f, voice::k_stage_full_scale);
    if (!(rate_setting == vibrato_rate_setting_)) {
        vibrato_rate_setting_ = rate_setting;
        vibrato_increment_ = mod::vibrato_rate_curve(rate_setting) / mod::vibrato_sample_rate(sample_rate_);
    }
    value = mod::vibrato_step(voices_.vibrato_phase, voices_.vibrato_time, vibrato_increment_, vibrato_period_,
                              vibrato_delay_s_, image_.vibrato_wave);
    factor = mod::vibrato_factor(vibrato_depth_semitones_, value);
}

bool Engine::runs_possible() const {
    // Nothing the engine works out per sample reaches the voices but the shared vibrato: no
    // parameter moves, no voice fades, the pedals rest, and no route needs the newest voice.
    return sample_runs_ && image_.moving == 0 && !any_fading_ && controllers_settled_ &&
           voice_loop_.runs_in_lanes_possible();
}

// Samples i .. i + count - 1 of the block (j .. of the piece, none the block's last) while
// runs_possible() and the voice loop runs in lanes: the same work as render_sample's, stage by
// stage over the run (the stages share no state but through the arrays).
__attribute__((always_inline)) inline void Engine::render_run(std::size_t j, std::uint32_t i, std::uint32_t count) {
    const params::SynthParams& p = *handles_.params;
    // The shared vibrato. No route reaches its rate in this segment: from the second sample on
    // the rate holds (the first may see a modulation left from the block before), and the
    // rest step with their state in registers.
    step_vibrato(run_vibrato_value_[0], run_vibrato_factor_[0]);
    vibrato_rate_mod_ = 0.0f;
    if (count > 1) {
        step_vibrato(run_vibrato_value_[1], run_vibrato_factor_[1]);
        float phase = voices_.vibrato_phase;
        float time = voices_.vibrato_time;
        const float increment = vibrato_increment_;
        const float period = vibrato_period_;
        const float delay = vibrato_delay_s_;
        const float depth = vibrato_depth_semitones_;
        const std::uint8_t wave = image_.vibrato_wave;
        for (std::uint32_t k = 2; k < count; ++k) {
            const float value = mod::vibrato_step(phase, time, increment, period, delay, wave);
            run_vibrato_value_[k] = value;
            run_vibrato_factor_[k] = mod::vibrato_factor(depth, value);
        }
        voices_.vibrato_phase = phase;
        voices_.vibrato_time = time;
    }
    const mod::ModControllers controllers{midi_.mod_wheel, midi_.bend,      midi_.aftertouch,
                                          midi_.breath,    pedal_smoothed_, latch_smoothed_};
    const VoiceLoop::RunInputs run{
        &context_, &image_, &controllers, i, count, sample_period_, run_vibrato_value_.data(), run_vibrato_factor_.data()};
    float* const dry = piece_left_.data() + j;
    voice_loop_.render_run(voices_, run, dry);

    // The effect records while the chain needs them per sample (only then can the snapshot be
    // per sample, and only a record written starts them moving).
    if (!fx_idle_ && (fx_per_sample_ || piece_fx_moves_)) {
        for (std::uint32_t k = 0; k < count; ++k) {
            if (fx_per_sample_) take_fx_snapshot(p, true);
            if (!piece_fx_moves_) {
                for (std::size_t m = 0; m < j + k; ++m) write_piece_fx(m, false);
                piece_fx_moves_ = true;
            }
            write_piece_fx(j + k, false);
        }
    }
    // The blocker and the expression in registers through the run; both channels' blockers
    // keep the same state.
    const float gain_factor = image_.gain * k_gain_full_scale;
    const float expression_target = midi_.expression;
    float expression = expression_smoothed_;
    DcBlockerChannel dc = dc_[0];
    for (std::uint32_t k = 0; k < count; ++k) {
        const float dc_out = dc.process(dry[k], dc_coefficient_);
        if (expression != expression_target) expression += (expression_target - expression) * one_minus_e_;
        piece_left_[j + k] = dc_out;
        piece_right_[j + k] = dc_out;
        piece_gain_[j + k] = gain_factor;
        piece_expression_[j + k] = expression;
    }
    dc_[0] = dc;
    dc_[1] = dc;
    expression_smoothed_ = expression;
}

// Kept apart from process's sample loop, which the test for runs would slow down.
__attribute__((noinline)) void Engine::render_in_runs(std::uint32_t start, std::uint32_t pos, std::uint32_t end,
                                                      std::uint32_t last) {
    const std::uint32_t run_end = end < last ? end : last;
    for (std::uint32_t i = pos; i < end; ++i) {
        if (i < run_end && voice_loop_.runs_in_lanes()) {
            render_run(i - start, i, run_end - i);
            i = run_end - 1;
            continue;
        }
        render_sample(i - start, i, last);
    }
}

// Inlined into process's sample loop: a call per sample costs its register saves and restores.
__attribute__((always_inline)) inline void Engine::render_sample(std::size_t j, std::uint32_t i, std::uint32_t last) {
    const params::SynthParams& p = *handles_.params;
    voice::VoiceContext& ctx = context_;
    const float sr = sample_rate_;
    const ParamImage& img = image_;

    // Parameters: one step of every group whose smoothers move.
    if (const std::uint32_t stepped = image_.step(p)) {
        if (stepped & param_group::line_envelopes) {
            ctx.line1 = img.line1;
            ctx.line2 = img.line2;
        }
        ctx.portamento_time = img.portamento_time;
        if (stepped & param_group::vibrato) update_vibrato_settings();
        if (stepped & (param_group::line_envelopes | param_group::vibrato)) voice_loop_.invalidate_all(voices_);
        if (stepped & param_group::slots) routes_changed();
    }
    const float gain_factor = img.gain * k_gain_full_scale;

    float vibrato_value;
    float vibrato_factor;
    step_vibrato(vibrato_value, vibrato_factor);
    const bool value_moved = !(vibrato_value == ctx.vibrato_value);
    const bool factor_moved = !(vibrato_factor == ctx.vibrato_factor);
    ctx.vibrato_value = vibrato_value;
    ctx.vibrato_factor = vibrato_factor;

    if (any_fading_) {
        voice_loop_.before_fades(voices_);
        if (const std::uint32_t ended = voices_.advance_voice_fades(sr, link_)) {
            voice_loop_.fades_ended(voices_, ended);
            any_fading_ = voices_.any_fading();
        }
    }

    if (fx_per_sample_) take_fx_snapshot(p, true);

    // A settled pedal or latch stays where it is until an event moves it.
    if (!controllers_settled_) {
        pedal_smoothed_ = smooth_switch(pedal_smoothed_, midi_.pedal, smooth_coefficient_);
        latch_smoothed_ = smooth_switch(latch_smoothed_, midi_.latch, smooth_coefficient_);
        controllers_settled_ = controllers_settled();
    }
    const mod::ModControllers controllers{midi_.mod_wheel, midi_.bend,      midi_.aftertouch,
                                          midi_.breath,    pedal_smoothed_, latch_smoothed_};

    // Voices. The newest voice is decided before they run (one may end in its tick).
    const bool engine_sums = voice_loop_.engine_sums_per_sample();
    const bool last_of_block = i == last;
    const int newest = engine_sums || last_of_block ? voice_loop_.newest_voice(voices_) : -1;
    const VoiceLoop::SampleInputs in{&ctx, &img, &controllers, i, sample_period_, factor_moved, value_moved, last_of_block};
    const float mix = voice_loop_.any_active()
                          ? voice_loop_.render(voices_, in, newest, engine_sums ? &engine_modulation_ : nullptr)
                          : 0.0f;

    // Both channels carry the same mix, so their blockers keep the same state.
    const float dc_out = dc_[0].process(mix, dc_coefficient_);
    dc_[1] = dc_[0];
    const float dc_left = dc_out;
    const float dc_right = dc_out;

    // Engine-level modulation: per sample only while a slot reaches the vibrato rate or the
    // effects (otherwise the Vibrato Rate sum is 0 and no effect is modulated). The feeds get
    // the last sample's at block end.
    bool fx_modulated = false;
    if (engine_sums) {
        if (newest < 0) {
            engine_modulation_.values = mod::voiceless_mod_source_values(controllers);
            mod::engine_mod_matrix_sums(engine_modulation_.values, img.routes, engine_modulation_.sums);
        }
        engine_modulation_.sums[mod::mod_dest::none] = 0.0f;
        vibrato_rate_mod_ = vibrato_rate_routed_ ? engine_modulation_.sums[mod::mod_dest::vib_rate] : 0.0f;
        fx_modulated = fx_modulator_.active();
    } else {
        vibrato_rate_mod_ = 0.0f;
    }
    if (last_of_block) {
        last_newest_ = newest;
        last_controllers_ = controllers;
    }

    if (!fx_idle_) {
        if (fx_per_sample_ || fx_modulated || piece_fx_moves_) {
            if (!piece_fx_moves_) {
                // Until now the piece held still: its earlier samples had the block's record.
                for (std::size_t k = 0; k < j; ++k) write_piece_fx(k, false);
                piece_fx_moves_ = true;
            }
            write_piece_fx(j, fx_modulated);
        }
    }

    if (expression_smoothed_ != midi_.expression)
        expression_smoothed_ += (midi_.expression - expression_smoothed_) * one_minus_e_;

    piece_left_[j] = dc_left;
    piece_right_[j] = dc_right;
    piece_gain_[j] = gain_factor;
    piece_expression_[j] = expression_smoothed_;
}

void Engine::routes_changed() {
    const mod::ModRoutes& routes = image_.routes;
    fx_modulator_.set_routes(routes);
    vibrato_rate_routed_ = false;
    for (std::uint8_t i = 0; i < routes.count; ++i)
        vibrato_rate_routed_ = vibrato_rate_routed_ || routes.routes[i].destination == mod::mod_dest::vib_rate;
}

void Engine::take_fx_snapshot(const params::SynthParams& p, bool per_sample) {
    // Compared only where the records it keeps are worth it: blocks the matrix modulates.
    if (per_sample || !fx_modulator_.active()) {
        karvel::params::fx::snapshot_fx_params(fx_settings_, p.fx, tempo_);
        ++fx_generation_;
        piece_fx_dirty_ = 0;
    } else {
        karvel::effects::FxSettings s;
        karvel::params::fx::snapshot_fx_params(s, p.fx, tempo_);
        if (!(s == fx_settings_)) {  // a NaN field counts as a change
            fx_settings_ = s;
            ++fx_generation_;
            piece_fx_dirty_ = 0;
        }
    }
    fx_modulator_.set_base(karvel::params::fx::fx_synced_rates(p.fx));
}

__attribute__((always_inline)) inline void Engine::write_piece_fx(std::size_t j, bool modulated) {
    karvel::effects::FxSettings& record = piece_fx_[j];
    const std::uint32_t written = modulated ? fx_modulator_.fields() : 0u;
    if (piece_fx_generation_[j] != fx_generation_) {
        record = fx_settings_;
        piece_fx_generation_[j] = fx_generation_;
    } else if (const std::uint32_t stale = piece_fx_dirty_ & ~written) {
        restore_fx_fields(record, fx_settings_, stale);
    }
    if (modulated) {
        fx_modulator_.write(record, fx_settings_, engine_modulation_.sums);
        piece_fx_dirty_ |= written;
    }
}

bool Engine::controllers_settled() const {
    return pedal_smoothed_ == (midi_.pedal ? 1.0f : 0.0f) && latch_smoothed_ == (midi_.latch ? 1.0f : 0.0f);
}

void Engine::update_vibrato_settings() {
    const mod::VibratoSettings s = mod::vibrato_settings(image_.vibrato_rate_setting, image_.vibrato_depth_setting,
                                                         image_.vibrato_delay_setting, 0.0f, image_.vibrato_wave);
    vibrato_depth_semitones_ = s.depth_semitones;
    vibrato_delay_s_ = s.delay_s;
    context_.vibrato_depth_raw = image_.vibrato_depth_setting;
}

void Engine::finish_piece(EngineBlock& block, std::uint32_t offset, std::uint32_t frames) {
    if (!fx_idle_) {
        const std::span<const karvel::effects::FxSettings> settings =
            piece_fx_moves_ ? std::span<const karvel::effects::FxSettings>(piece_fx_.data(), frames)
                            : std::span<const karvel::effects::FxSettings>(&fx_settings_, 1);
        // Between snapshots the records differ from fx_settings_ only in the fields of
        // piece_fx_dirty_.
        const bool mixes_held = !fx_per_sample_ && !(piece_fx_dirty_ & k_mix_fields);
        fx_chain_.process_block(piece_left_.data(), piece_right_.data(), frames, settings, mixes_held);
        piece_fx_moves_ = false;
    }
    // The output stage, four samples at a time; the arithmetic per sample is output_sample's.
    float* left = piece_left_.data();
    float* right = piece_right_.data();
    output_samples(left, piece_gain_.data(), piece_expression_.data(), frames);
    output_samples(right, piece_gain_.data(), piece_expression_.data(), frames);
    if (editor_open_)
        for (std::uint32_t j = 0; j < frames; ++j) handles_.scope->push((left[j] + right[j]) * 0.5f);
    for (std::size_t c = 0; c < block.outputs.size(); ++c) {
        if (float* out = block.outputs[c]) std::copy_n(c == 0 ? left : right, frames, out + offset);
    }
}

void Engine::block_end(std::uint32_t frames) {
    // The feeds show the engine-level modulation of the block's last sample (no voice's and no
    // sums for a block without samples).
    const modulation::ModSums* sums = &k_no_sums;
    if (frames > 0) {
        // A segment carried on counts its samples from the next block's start, which is this
        // block's end: the newest voice's sources catch up to there.
        if (segment_open_ && last_newest_ >= 0)
            voice_loop_.catch_up_voice(voices_, static_cast<std::size_t>(last_newest_), image_, sample_rate_, 0);
        voice_loop_.final_modulation(voices_, image_, last_controllers_, last_newest_, engine_modulation_);
        source_values_ = engine_modulation_.values;
        sums = &engine_modulation_.sums;
        vibrato_rate_mod_ = engine_modulation_.sums[mod::mod_dest::vib_rate];
    } else {
        source_values_.fill(0.0f);
        source_values_[mod::mod_source::pedal] = pedal_smoothed_;
        source_values_[mod::mod_source::pedal_latch] = latch_smoothed_;
    }
    voices_revision_ = voices_.revision;
    handles_.source_values->store(source_values_);
    // Most sums hold from block to block: the feed is written only when one changed (bits).
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): the bits are what the feed shows, -0 and NaN too
    if (std::memcmp(sums->data(), destination_sums_.data(), sizeof(destination_sums_)) != 0) {
        destination_sums_ = *sums;
        handles_.destination_sums->store(destination_sums_);
    }
    if (editor_open_) {
        std::array<voice::EnvelopePosition, EnvelopePositionsFeed::k_count> positions;
        voices_.envelope_positions(positions);
        handles_.env_positions->store(positions);
        handles_.data_changed->store(true, std::memory_order_relaxed);
    }
}

void Engine::process(EngineBlock& block) {
    karvel::FlushToZeroScope ftz;
    block_start(block);

    // Pieces of up to k_piece samples for the effects; segments between the host events (the
    // voices change from outside only at a segment's start), which run on across pieces.
    const std::uint32_t n = block.frames;
    const std::uint32_t last = n - 1;
    std::size_t next_event = 0;
    bool in_segment = segment_open_;
    for (std::uint32_t start = 0; start < n; start += k_piece) {
        const std::uint32_t frames = n - start < k_piece ? n - start : k_piece;
        for (std::uint32_t pos = start; pos < start + frames;) {
            const bool event_due = next_event < block.events.size() && block.events[next_event].sample_offset <= pos;
            if (!in_segment || event_due) {
                if (in_segment) voice_loop_.end_segment(voices_, image_, sample_rate_, pos);
                const std::size_t before = next_event;
                run_events(block.events, next_event, pos);
                if (next_event != before) {
                    voice_loop_.invalidate_all(voices_);
                    any_fading_ = voices_.any_fading();
                }
                controllers_settled_ = controllers_settled();
                voice_loop_.begin_segment(voices_, image_, context_, sample_period_, controllers_settled_, pos);
                in_segment = true;
            }
            std::uint32_t end = start + frames;
            if (next_event < block.events.size() && block.events[next_event].sample_offset < end)
                end = block.events[next_event].sample_offset;
            // Runs of samples where the voice loop allows them; the block's last sample goes
            // alone (the feeds take its modulation).
            if (runs_possible()) {
                render_in_runs(start, pos, end, last);
            } else {
                for (std::uint32_t i = pos; i < end; ++i) render_sample(i - start, i, last);
            }
            pos = end;
        }
        finish_piece(block, start, frames);
    }
    // The segment runs on into the next block unless events are left or the editor shows the
    // voices' envelopes (read from their records at block end).
    if (in_segment) {
        segment_open_ = next_event == block.events.size() && !editor_open_;
        if (segment_open_)
            voice_loop_.carry_segment(n);
        else
            voice_loop_.end_segment(voices_, image_, sample_rate_, n);
    }
    // Events placed past the block's end (or any event of an empty block) still count: a lost
    // note-off would leave a voice hanging.
    if (next_event < block.events.size()) {
        run_events(block.events, next_event, UINT32_MAX);
        voice_loop_.invalidate_all(voices_);
    }

    block_end(n);
}

}  // namespace tarnel::engine
