#include "tarnel/src/engine/engine.h"

#include <cfloat>
#include <cmath>

#include "karvel/src/params/fx/fx_snapshot.h"
#include "karvel/src/util/flush_to_zero.h"
#include "tarnel/src/engine/fx_modulation.h"
#include "tarnel/src/engine/output_stage.h"
#include "tarnel/src/modulation/mod_source_values.h"
#include "tarnel/src/modulation/vibrato.h"
#include "tarnel/src/notes/dispatch_note_action.h"
#include "tarnel/src/notes/drain_gui_notes.h"
#include "tarnel/src/notes/translate_note_event.h"
#include "tarnel/src/voice/voice_params_link.h"
#include "tarnel/src/voice/voice_tick.h"

namespace tarnel::engine {

namespace {

namespace mod = tarnel::modulation;

constexpr std::size_t k_source_feed_size = mod::k_mod_source_count;  // 13
constexpr std::size_t k_sum_feed_size = mod::k_mod_sum_count;        // 64

// One-pole coefficient of the 5 ms controller smoothing at an unusable rate (48 kHz's).
constexpr float k_fallback_smooth_coefficient = 0.00415802f;

// The host's rate when it is usable, else the fallback. Checked before the conversion to
// float, which would be undefined for a double beyond float's range.
float usable_sample_rate(double rate) {
    if (!(rate > 0.0) || !(rate <= static_cast<double>(FLT_MAX))) return Engine::k_fallback_sample_rate;
    const auto r = static_cast<float>(rate);
    return r > 0.0f ? r : Engine::k_fallback_sample_rate;  // a denormal double rounds to 0
}

// A pedal or latch value one 5 ms step closer to its 0/1 target.
float smooth_switch(float x, bool down, float coefficient) {
    const float target = down ? 1.0f : 0.0f;
    x += coefficient * (target - x);
    if (std::fabs(target - x) < 0.00001f || !std::isfinite(x)) x = target;
    return x;
}

}  // namespace

Engine::Engine() {
    handles_.params = params::SynthParams::create();
    handles_.editor_state = editor_window_state();
    handles_.data_changed = std::make_shared<std::atomic<bool>>(true);
    handles_.scope = std::make_shared<karvel::OscBuffer>();
    handles_.env_positions = std::make_shared<EnvelopePositionsFeed>();
    handles_.source_values = std::make_shared<karvel::ModFeed>(k_source_feed_size);
    handles_.destination_sums = std::make_shared<karvel::ModFeed>(k_sum_feed_size);
    link_ = voice::voice_params_link(*handles_.params);
    fx_targets_ = karvel::params::fx::fx_mod_targets(handles_.params->fx);
    // The voice manager, MIDI state and the 44.1 kHz effects chain are built by their members.
    sample_period_ = 1.0f / sample_rate_;
}

bool Engine::initialize(double sample_rate, std::uint32_t max_block) {
    sample_rate_ = usable_sample_rate(sample_rate);
    dc_coefficient_ = dc_blocker_coefficient(sample_rate_);
    fx_chain_.prepare(sample_rate_, max_block);
    const bool usable = sample_rate > 0.0 && std::isfinite(sample_rate);
    smooth_coefficient_ = usable ? 1.0f - std::exp(-1.0f / (0.005f * std::fmax(sample_rate_, 1.0f)))
                                 : k_fallback_smooth_coefficient;
    sample_period_ = 1.0f / sample_rate_;
    return true;
}

void Engine::reset() {
    karvel::FlushToZeroScope ftz;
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
    if (do_reset) {
        voices_.reset_voices(link_);
        for (auto& channel : dc_) channel.reset();
        fx_chain_.reset();
    }

    notes::drain_gui_notes(*p.note_queue, voices_, link_);

    editor_open_ = handles_.editor_state->open.load(std::memory_order_relaxed);

    // A host tempo that is not a positive finite number is treated as no tempo.
    tempo_ = k_default_tempo;
    if (block.tempo && *block.tempo > 0.0 && *block.tempo <= static_cast<double>(FLT_MAX)) {
        tempo_ = static_cast<float>(*block.tempo);
    }

    image_.refresh(p, tempo_, sample_rate_);
    context_.line1 = image_.line1;
    context_.line2 = image_.line2;

    fx_chain_.update_order(p.fx);
    block.latency = karvel::effects::fx_latency(fx_chain_);
    // The effect settings only when the chain runs; their smoothers move on regardless.
    fx_idle_ = fx_chain_.idle();
    fx_per_sample_ = false;
    if (fx_idle_) {
        karvel::params::fx::advance_fx_smoothers(p.fx, block.frames);
    } else {
        fx_per_sample_ = karvel::params::fx::fx_smoothers_ramping(p.fx);
        if (!fx_per_sample_) {
            karvel::params::fx::snapshot_fx_params(fx_settings_, p.fx, tempo_);
            fx_synced_ = karvel::params::fx::fx_synced_rates(p.fx);
        }
    }
    piece_fx_moves_ = false;

    bend_factor_ = std::exp2(midi_.bend * static_cast<float>(p.bend_rng.value()) / 12.0f);
    one_minus_e_ = 1.0f - std::exp(-1.0f / (0.005f * sample_rate_));

    // Published unchanged when the block has no samples.
    source_values_.fill(0.0f);
    source_values_[mod::mod_source::pedal] = pedal_smoothed_;
    source_values_[mod::mod_source::pedal_latch] = latch_smoothed_;
    destination_sums_.fill(0.0f);
}

void Engine::run_events(std::span<const notes::NoteEvent> events, std::size_t& next, std::uint32_t up_to) {
    while (next < events.size() && events[next].sample_offset <= up_to) {
        notes::NoteAction action = notes::translate_note_event(events[next], midi_);
        notes::dispatch_note_action(action, voices_, link_);
        ++next;
    }
}

void Engine::render_sample(std::size_t j) {
    const params::SynthParams& p = *handles_.params;
    voice::VoiceContext& ctx = context_;
    const float sr = sample_rate_;

    // Parameters: the block's image, with one step of every group whose smoothers move.
    const ParamImage& img = image_;
    if (image_.step(p) & param_group::line_envelopes) {
        ctx.line1 = img.line1;
        ctx.line2 = img.line2;
    }
    const std::int32_t octave = img.octave;
    if (octave != cached_octave_) {
        cached_octave_ = octave;
        octave_factor_ = std::exp2(static_cast<float>(octave));
    }
    const std::array<std::int32_t, 3> detune{img.detune_octave, img.detune_note, img.detune_fine};
    const float coarse_cents = 1200.0f * static_cast<float>(detune[0]) + 100.0f * static_cast<float>(detune[1]);
    if (detune != cached_detune_) {
        cached_detune_ = detune;
        detune_ratio_ = std::exp2((coarse_cents + 1.6666666f * static_cast<float>(detune[2])) / 1200.0f);
    }
    ctx.line_select = img.line_select;
    ctx.line_modulation = img.line_modulation;
    ctx.portamento_on = img.portamento_on;
    const float gain_factor = img.gain * 2.57f;
    ctx.portamento_time = img.portamento_time;

    // Shared vibrato; its rate follows the newest voice's Vibrato Rate sum of the last sample.
    const mod::VibratoSettings vib = mod::vibrato_settings(img.vibrato_rate_setting, img.vibrato_depth_setting,
                                                           img.vibrato_delay_setting, vibrato_rate_mod_,
                                                           img.vibrato_wave);
    const float vibrato_value =
        mod::vibrato_next(voices_.vibrato_phase, voices_.vibrato_time, vib.rate_hz, vib.delay_s, img.vibrato_wave, sr);

    voices_.advance_voice_fades(sr, link_);

    const mod::ModEnvSettings& env1 = img.env1;
    const mod::ModEnvSettings& env2 = img.env2;
    const mod::LfoSettings& lfo1 = img.lfo1;
    const mod::LfoSettings& lfo2 = img.lfo2;
    const mod::ModRoutes& routes = img.routes;

    if (fx_per_sample_) {
        karvel::params::fx::snapshot_fx_params(fx_settings_, p.fx, tempo_);
        fx_synced_ = karvel::params::fx::fx_synced_rates(p.fx);
    }

    pedal_smoothed_ = smooth_switch(pedal_smoothed_, midi_.pedal, smooth_coefficient_);
    latch_smoothed_ = smooth_switch(latch_smoothed_, midi_.latch, smooth_coefficient_);
    const mod::ModControllers controllers{midi_.mod_wheel, midi_.bend,    midi_.aftertouch,
                                          midi_.breath,    pedal_smoothed_, latch_smoothed_};

    const int newest = voices_.newest_active_voice();

    ctx.sample_rate = sr;
    ctx.octave_factor = octave_factor_;
    ctx.detune_ratio = detune_ratio_;
    ctx.detune_coarse_cents = coarse_cents;
    ctx.detune_fine = static_cast<float>(detune[2]);
    ctx.vibrato_value = vibrato_value;
    ctx.vibrato_depth_raw = img.vibrato_depth_setting;
    ctx.vibrato_factor = mod::vibrato_factor(vib.depth_semitones, vibrato_value);
    ctx.vibrato_wave = img.vibrato_wave;
    ctx.bend_factor = bend_factor_;
    ctx.dc_coefficient = dc_coefficient_;

    // Voices.
    float mix_left = 0.0f;
    float mix_right = 0.0f;
    auto& voices = voices_.voices();
    for (std::size_t k = 0; k < voices.size(); ++k) {
        voice::Voice& v = voices[k];
        if (!v.active) continue;
        v.env1.next(v.released, env1.attack_s, env1.decay_s, env1.sustain, env1.release_s, sr);
        v.env2.next(v.released, env2.attack_s, env2.decay_s, env2.sustain, env2.release_s, sr);
        const float l1 = v.lfo1.next(lfo1.increment, lfo1.shape, lfo1.delay_s, v.time);
        const float l2 = v.lfo2.next(lfo2.increment, lfo2.shape, lfo2.delay_s, v.time);
        v.time += sample_period_;
        const mod::VoiceModSources own{v.env1.level, v.env2.level, l1, l2, v.velocity, v.note, v.random_value};
        const mod::ModSourceValues values = mod::voice_mod_source_values(own, controllers);
        // voice_sums_ is all 0 between voices: only the routed entries are added and cleared.
        mod::add_mod_matrix_sums(values, routes, voice_sums_);
        if (static_cast<int>(k) == newest) {
            source_values_ = values;
            destination_sums_ = voice_sums_;
        }
        voice::VoiceDestinationSums sums;
        for (std::size_t d = 0; d < sums.size(); ++d) sums[d] = voice_sums_[d + 1];
        mod::clear_routed_sums(routes, voice_sums_);
        if (const auto out = voice::voice_tick(v, ctx, sums)) {
            mix_left += out->left * v.fade_gain;
            mix_right += out->right * v.fade_gain;
        } else if (v.fade_state == voice::FadeState::Playing) {
            v.active = false;
        }
    }

    const float dc_left = dc_[0].process(mix_left, dc_coefficient_);
    const float dc_right = dc_[1].process(mix_right, dc_coefficient_);

    // Engine-level modulation values: the newest voice's, or the controllers' alone.
    if (newest < 0) {
        source_values_ = mod::voiceless_mod_source_values(controllers);
        mod::mod_matrix_sums(source_values_, routes, destination_sums_);
    }
    destination_sums_[mod::mod_dest::none] = 0.0f;
    vibrato_rate_mod_ = destination_sums_[mod::mod_dest::vib_rate];

    if (!fx_idle_) {
        const bool modulated = routes_reach_effects(routes);
        if (fx_per_sample_ || modulated || piece_fx_moves_) {
            if (!piece_fx_moves_) {
                // Until now the piece held still: its earlier samples had the block's record.
                for (std::size_t i = 0; i < j; ++i) piece_fx_[i] = fx_settings_;
                piece_fx_moves_ = true;
            }
            piece_fx_[j] = fx_settings_;
            if (modulated) apply_fx_modulation(piece_fx_[j], fx_targets_, destination_sums_, fx_synced_);
        }
    }

    expression_smoothed_ += (midi_.expression - expression_smoothed_) * one_minus_e_;

    piece_left_[j] = dc_left;
    piece_right_[j] = dc_right;
    piece_gain_[j] = gain_factor;
    piece_expression_[j] = expression_smoothed_;
}

void Engine::finish_piece(EngineBlock& block, std::uint32_t offset, std::uint32_t frames) {
    if (!fx_idle_) {
        const std::span<const karvel::effects::FxSettings> settings =
            piece_fx_moves_ ? std::span<const karvel::effects::FxSettings>(piece_fx_.data(), frames)
                            : std::span<const karvel::effects::FxSettings>(&fx_settings_, 1);
        fx_chain_.process_block(piece_left_.data(), piece_right_.data(), frames, settings);
        piece_fx_moves_ = false;
    }
    for (std::uint32_t j = 0; j < frames; ++j) {
        const float left = output_sample(piece_left_[j], piece_gain_[j], piece_expression_[j]);
        const float right = output_sample(piece_right_[j], piece_gain_[j], piece_expression_[j]);
        if (editor_open_) handles_.scope->push((left + right) * 0.5f);
        for (std::size_t c = 0; c < block.outputs.size(); ++c) {
            if (float* out = block.outputs[c]) out[offset + j] = c == 0 ? left : right;
        }
    }
}

void Engine::block_end() {
    handles_.source_values->store(source_values_);
    handles_.destination_sums->store(destination_sums_);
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

    const std::uint32_t n = block.frames;
    std::size_t next_event = 0;
    for (std::uint32_t start = 0; start < n; start += k_piece) {
        const std::uint32_t frames = n - start < k_piece ? n - start : k_piece;
        for (std::uint32_t j = 0; j < frames; ++j) {
            run_events(block.events, next_event, start + j);
            render_sample(j);
        }
        finish_piece(block, start, frames);
    }
    // Events placed past the block's end (or any event of an empty block) still count: a lost
    // note-off would leave a voice hanging.
    run_events(block.events, next_event, UINT32_MAX);

    block_end();
}

}  // namespace tarnel::engine
