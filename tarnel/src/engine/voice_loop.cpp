#include "tarnel/src/engine/voice_loop.h"

#include <algorithm>
#include <bit>

#include <emmintrin.h>

#include "karvel/src/util/numeric.h"

namespace tarnel::engine {

namespace {

namespace mod = tarnel::modulation;
namespace group = param_group;

constexpr std::uint32_t source_bit(std::uint8_t source) { return 1u << source; }

constexpr std::uint32_t k_all_sources = (1u << mod::k_mod_source_count) - 1;
// Sources that move by themselves between two events.
constexpr std::uint32_t k_moving_sources = source_bit(mod::mod_source::env1) | source_bit(mod::mod_source::env2) |
                                           source_bit(mod::mod_source::lfo1) | source_bit(mod::mod_source::lfo2);
constexpr std::uint32_t k_pedal_sources = source_bit(mod::mod_source::pedal) | source_bit(mod::mod_source::pedal_latch);
constexpr std::uint32_t k_controller_sources =
    source_bit(mod::mod_source::mod_wheel) | source_bit(mod::mod_source::pitch_bend) |
    source_bit(mod::mod_source::aftertouch) | source_bit(mod::mod_source::breath) | k_pedal_sources;

// The sums of destinations 1..8 for one voice's source values: the matrix restricted to the
// routes that act inside the voice (each destination adds its routes in slot order, as the
// whole matrix does).
void voice_sums(const mod::ModSourceValues& values, const mod::ModRoutes& routes, voice::VoiceDestinationSums& out) {
    out.fill(0.0f);
    for (std::uint8_t i = 0; i < routes.count; ++i) {
        const mod::ModRoute& route = routes.routes[i];
        if (route.destination > mod::mod_dest::vib_depth) continue;
        float p = route.scale * values[route.source] + route.offset;
        if (route.via != mod::k_mod_via_none) p *= values[route.via];
        out[route.destination - 1] += route.amount * p;
    }
}

// Every sum equal (a NaN never is).
bool same_sums(const voice::VoiceDestinationSums& a, const voice::VoiceDestinationSums& b) {
    const __m128 low = _mm_cmpeq_ps(_mm_loadu_ps(a.data()), _mm_loadu_ps(b.data()));
    const __m128 high = _mm_cmpeq_ps(_mm_loadu_ps(a.data() + 4), _mm_loadu_ps(b.data() + 4));
    return _mm_movemask_ps(_mm_and_ps(low, high)) == 0xf;
}

}  // namespace

namespace {
std::uint32_t active_mask(const voice::VoiceManager& voices) {
    std::uint32_t mask = 0;
    for (std::size_t k = 0; k < voice::k_voice_count; ++k)
        if (voices.voices()[k].active) mask |= 1u << k;
    return mask;
}
}  // namespace

void VoiceLoop::invalidate_all(voice::VoiceManager& voices) {
    for (std::uint32_t m = envelope_; m != 0; m &= m - 1) leave_envelope_lanes(voices, std::countr_zero(m));
    for (std::uint32_t m = sum_; m != 0; m &= m - 1) leave_sum_lanes(voices, std::countr_zero(m));
    valid_.fill(false);
    work_ |= active_;
    newest_known_ = false;
}

void VoiceLoop::enter_envelope_lanes(voice::VoiceManager& voices, std::size_t k, const voice::VoiceContext& context) {
    const voice::Voice& v = voices.voices()[k];
    lanes_.load_runners(k, v, frames_[k], current_sums(k), voice::runners_moving_without_cruise(v, context, frames_[k]));
    envelope_ |= 1u << k;
}

void VoiceLoop::leave_envelope_lanes(voice::VoiceManager& voices, std::size_t k) {
    voice::Voice& v = voices.voices()[k];
    lanes_.store_runner_levels(k, v);
    // The frame takes the pitch ratios the lanes worked out.
    if ((pitch_moved_ >> k) & 1u) {
        frames_[k].pitch_ratio[0] = v.pitch_ratio[0];
        frames_[k].pitch_ratio[1] = v.pitch_ratio[1];
    }
    pitch_moved_ &= ~(1u << k);
    lanes_.envelope_lanes[k] = 0;
    envelope_ &= ~(1u << k);
}

void VoiceLoop::enter_sum_lanes(const voice::VoiceManager& voices, std::size_t k) {
    const voice::Voice& v = voices.voices()[k];
    sum_lanes_.load(k, v, sums_[k]);
    // The sources that hold through the note.
    sum_lanes_.values[mod::mod_source::velocity][k] = v.velocity;
    sum_lanes_.values[mod::mod_source::key_track][k] = mod::key_track_value(v.note);
    sum_lanes_.values[mod::mod_source::random][k] = v.random_value;
    // The sources as they stand (those that run per sample follow in run_sum_lanes).
    sum_lanes_.values[mod::mod_source::env1][k] = v.env1.level;
    sum_lanes_.values[mod::mod_source::env2][k] = v.env2.level;
    if (!lane_lfo_[0]) sum_lanes_.values[mod::mod_source::lfo1][k] = 0.0f;
    if (!lane_lfo_[1]) sum_lanes_.values[mod::mod_source::lfo2][k] = 0.0f;
    if (lane_lfo_[0]) sum_lanes_.lfo_phase[0][k] = v.lfo1.phase;
    if (lane_lfo_[1]) sum_lanes_.lfo_phase[1][k] = v.lfo2.phase;
    sum_lanes_.env_stage[0][k] = static_cast<std::int32_t>(v.env1.stage);
    sum_lanes_.env_stage[1][k] = static_cast<std::int32_t>(v.env2.stage);
    sum_lanes_.released[k] = v.released ? -1 : 0;
    sum_ |= 1u << k;
    if (frames_[k].gliding) {
        glide_ |= 1u << k;
        sum_lanes_.gliding[k] = -1;
        sum_lanes_.glide_pitch[k] = v.glide_pitch;
        sum_lanes_.glide_key[k] = v.glide_key;
        sum_lanes_.glide_note[k] = static_cast<float>(v.note);
        lanes_.glide_ratio[k] = v.glide_ratio;
    }
}

void VoiceLoop::store_lane_glide(voice::Voice& v, std::size_t k) {
    v.glide_pitch = sum_lanes_.glide_pitch[k];
    v.glide_key = sum_lanes_.glide_key[k];
    v.glide_ratio = lanes_.glide_ratio[k];
    sum_lanes_.gliding[k] = 0;
    glide_ &= ~(1u << k);
}

void VoiceLoop::store_lane_envelopes(voice::Voice& v, std::size_t k) const {
    if (lane_env_[0]) {
        v.env1.level = sum_lanes_.values[mod::mod_source::env1][k];
        v.env1.stage = static_cast<mod::AdsrStage>(sum_lanes_.env_stage[0][k]);
    }
    if (lane_env_[1]) {
        v.env2.level = sum_lanes_.values[mod::mod_source::env2][k];
        v.env2.stage = static_cast<mod::AdsrStage>(sum_lanes_.env_stage[1][k]);
    }
}

void VoiceLoop::leave_sum_lanes(voice::VoiceManager& voices, std::size_t k) {
    voice::Voice& v = voices.voices()[k];
    if (lane_lfo_[0]) v.lfo1.phase = sum_lanes_.lfo_phase[0][k];
    if (lane_lfo_[1]) v.lfo2.phase = sum_lanes_.lfo_phase[1][k];
    store_lane_envelopes(v, k);
    if ((glide_ >> k) & 1u) store_lane_glide(v, k);
    sums_[k] = sum_lanes_.lane_sums(k);
    voice::VoiceFrame& f = frames_[k];
    f.pitch_factor = lanes_.pitch_factor[k];
    f.d1 = lanes_.d1[k];
    f.d2 = lanes_.d2[k];
    f.lv1 = lanes_.lv1[k];
    f.lv2 = lanes_.lv2[k];
    f.gain = lanes_.gain[k];
    sum_lanes_.lanes[k] = 0;
    sum_ &= ~(1u << k);
    glide_ &= ~(1u << k);
}

void VoiceLoop::place(voice::VoiceManager& voices, std::size_t k, const voice::VoiceContext& context) {
    const std::uint32_t bit = 1u << k;
    if (valid_[k] && frames_[k].own_vibrato)
        own_vibrato_ |= bit;
    else
        own_vibrato_ &= ~bit;
    if (!voices.voices()[k].active) {
        work_ &= ~bit;
        return;
    }
    if (stays_at_work(k)) {
        if (follows_sums(k)) {
            work_ &= ~bit;
            enter_sum_lanes(voices, k);
            if (!frames_[k].runners_resting) enter_envelope_lanes(voices, k, context);
        } else {
            work_ |= bit;
        }
        return;
    }
    work_ &= ~bit;
    if (!frames_[k].runners_resting) enter_envelope_lanes(voices, k, context);
}

// Inlined into run_envelope_lanes, which runs every sample.
__attribute__((always_inline)) inline void VoiceLoop::finish_envelope_lanes(voice::VoiceManager& voices,
                                                                            const voice::EnvelopeLanesResult& r,
                                                                            const SampleInputs& in) {
    const voice::VoiceContext& ctx = *in.context;
    auto& all = voices.voices();
    // A runner reached its stage's target (or moves without cruising): the voice's own pass
    // takes the rest of the sample.
    for (std::uint32_t m = r.by_hand & envelope_; m != 0; m &= m - 1) {
        const auto k = static_cast<std::size_t>(std::countr_zero(m));
        voice::Voice& v = all[k];
        voice::VoiceFrame& frame = frames_[k];
        lanes_.store_runner_levels(k, v);
        pitch_moved_ &= ~(1u << k);  // the pass below works the frame's pitch ratios out
        lanes_.envelope_lanes[k] = 0;
        envelope_ &= ~(1u << k);
        if (!voice::voice_envelopes_finish(v, ctx, current_sums(k), frame, voice::stepped_runners(r, k))) {
            valid_[k] = false;
            end_voice(voices, k, in, false);
            continue;
        }
        lanes_.set_envelope_values(k, frame);
        // The sum lanes work its timbre out from these levels until the envelopes run in lanes again.
        if ((sum_ >> k) & 1u) sum_lanes_.set_timbre_levels(k, v);
        if (!frame.runners_resting) enter_envelope_lanes(voices, k, ctx);
    }
    // The lanes worked out the pitch ratios of those whose pitch envelope moved; their frames
    // take them when they leave.
    pitch_moved_ |= r.pitch_moved & envelope_;
}

void VoiceLoop::run_envelope_lanes(voice::VoiceManager& voices, const SampleInputs& in) {
    finish_envelope_lanes(voices, voice::step_envelope_lanes(lanes_), in);
}

void VoiceLoop::before_fades(voice::VoiceManager& voices) const {
    auto& all = voices.voices();
    for (std::size_t k = 0; k < voice::k_voice_count; ++k)
        if (all[k].active && all[k].fade_state != voice::FadeState::Playing) lanes_.store(k, all[k]);
}

void VoiceLoop::fades_ended(const voice::VoiceManager& voices, std::uint32_t voice_mask) {
    const auto& all = voices.voices();
    for (std::size_t k = 0; k < voice::k_voice_count; ++k) {
        if (!(voice_mask & (1u << k))) continue;
        valid_[k] = false;
        lanes_.envelope_lanes[k] = 0;
        envelope_ &= ~(1u << k);
        pitch_moved_ &= ~(1u << k);
        sum_lanes_.lanes[k] = 0;
        sum_lanes_.gliding[k] = 0;
        sum_ &= ~(1u << k);
        glide_ &= ~(1u << k);
        lanes_.load(k, all[k]);
        lanes_.running[k] = 0;
        lanes_.fade[k] = all[k].fade_gain;
        work_ |= 1u << k;
    }
    active_ = active_mask(voices);
    work_ &= active_;
    newest_known_ = false;
}

void VoiceLoop::begin_segment(voice::VoiceManager& voices, const ParamImage& image, const voice::VoiceContext& context,
                              float sample_period, bool controllers_settled, std::uint32_t at) {
    // Back to the voice records under the last segment's plan.
    for (std::uint32_t m = sum_; m != 0; m &= m - 1) leave_sum_lanes(voices, std::countr_zero(m));
    std::uint32_t voice_use = 0;
    std::uint32_t engine_use = 0;
    for (std::uint8_t i = 0; i < image.routes.count; ++i) {
        const mod::ModRoute& route = image.routes.routes[i];
        std::uint32_t bits = source_bit(route.source);
        if (route.via != mod::k_mod_via_none) bits |= source_bit(route.via);
        (route.destination <= mod::mod_dest::vib_depth ? voice_use : engine_use) |= bits;
    }
    // While an amount moves, a route may come or go on any sample: everything runs per sample.
    const bool slots_move = (image.moving & group::slots) != 0;
    if (slots_move) {
        voice_use = k_all_sources;
        engine_use = k_all_sources;
    }
    voice_routes_ = voice_use != 0;
    voice_sources_ = voice_use;
    // The controllers change only at events, but for the pedals while they glide.
    fill_controllers_ = (voice_use & k_controller_sources) != 0;
    controllers_move_ = fill_controllers_ && !controllers_settled;
    engine_sums_ = engine_use != 0;
    // A source whose settings move has no single step to catch up with: it runs per sample for
    // every voice. One that only routes to the vibrato rate or the effects read runs per sample
    // for the newest voice alone.
    observe_env1_ = (voice_use & source_bit(mod::mod_source::env1)) || (image.moving & group::env1);
    observe_env2_ = (voice_use & source_bit(mod::mod_source::env2)) || (image.moving & group::env2);
    observe_lfo1_ = (voice_use & source_bit(mod::mod_source::lfo1)) || (image.moving & group::lfo1);
    observe_lfo2_ = (voice_use & source_bit(mod::mod_source::lfo2)) || (image.moving & group::lfo2);
    const std::uint32_t observed =
        (observe_env1_ ? source_bit(mod::mod_source::env1) : 0u) | (observe_env2_ ? source_bit(mod::mod_source::env2) : 0u) |
        (observe_lfo1_ ? source_bit(mod::mod_source::lfo1) : 0u) | (observe_lfo2_ ? source_bit(mod::mod_source::lfo2) : 0u);
    observed_ = observed;
    newest_only_ = engine_use & k_moving_sources & ~observed;
    engine_voice_ = -1;
    const std::uint32_t moving = k_moving_sources | (controllers_settled ? 0u : k_pedal_sources);
    sums_move_ = (voice_use & moving) != 0;
    // The sum lanes' routes, when voices may use them: a route from none of the sources that
    // may move within the segment holds its sum.
    if (voice_routes_ && sums_move_) {
        const std::uint32_t lane_moving = slots_move ? k_all_sources : moving;
        if (!(image.routes == lane_routes_) || lane_moving != lane_moving_sources_) {
            lane_routes_ = image.routes;
            lane_moving_sources_ = lane_moving;
            sum_lanes_.set_routes(image.routes, lane_moving);
        }
    }
    routes_move_ = slots_move;
    // Routes to the vibrato rate or the effects need only the newest voice at work (see
    // hand_newest_sources).
    all_work_ = observe_env1_ || observe_env2_ || observe_lfo1_ || observe_lfo2_ || (voice_routes_ && sums_move_);

    lane_settings_ = voice::lane_settings(context, sample_period);
    auto& all = voices.voices();
    active_ = active_mask(voices);
    newest_known_ = false;
    work_ = 0;
    lane_lfo_ = {observe_lfo1_ && image.lfo1.shape != mod::lfo_shape::sample_hold,
                 observe_lfo2_ && image.lfo2.shape != mod::lfo_shape::sample_hold};
    // Env 1 and Env 2 run in the lanes whenever every voice runs them per sample.
    lane_env_ = {observe_env1_, observe_env2_};
    env_steps_move_ = {(image.moving & group::env1) != 0, (image.moving & group::env2) != 0};
    if (lane_env_[0] || lane_env_[1]) lane_env_steps(image, context.sample_rate);
    sum_sources_by_voice_ = (observe_lfo1_ && !lane_lfo_[0]) || (observe_lfo2_ && !lane_lfo_[1]) || newest_only_ != 0;
    for (std::uint32_t m = envelope_; m != 0; m &= m - 1) leave_envelope_lanes(voices, std::countr_zero(m));
    for (std::size_t k = 0; k < voice::k_voice_count; ++k) {
        const voice::Voice& v = all[k];
        // A fading voice may restart with its pending note inside the segment.
        observe_all_[k] = v.active && v.fade_state != voice::FadeState::Playing;
        behind_from_[k] = at;
        newest_mark_[k] = at;
        lanes_.load(k, v);
        lanes_.running[k] = v.active && valid_[k] ? -1 : 0;
        lanes_.fade[k] = v.fade_gain;
        place(voices, k, context);
    }
}

// Inlined: it runs for every voice and sample of a modulated patch.
__attribute__((always_inline)) inline mod::VoiceModSources VoiceLoop::step_sources(voice::Voice& v, std::size_t k,
                                                                                   const SampleInputs& in, bool every) {
    const ParamImage& img = *in.image;
    const float sr = in.context->sample_rate;
    // The sources that run this sample (bit s for source s): Env 1, Env 2, LFO 1, LFO 2.
    const std::uint32_t runs = every ? k_moving_sources : observed_ | own_sources_run(k);
    if (runs & source_bit(mod::mod_source::env1))
        v.env1.next(v.released, img.env1.attack_s, img.env1.decay_s, img.env1.sustain, img.env1.release_s, sr);
    if (runs & source_bit(mod::mod_source::env2))
        v.env2.next(v.released, img.env2.attack_s, img.env2.decay_s, img.env2.sustain, img.env2.release_s, sr);
    float lfo1 = 0.0f;
    float lfo2 = 0.0f;
    const float time = lanes_.time[k];
    if (runs & source_bit(mod::mod_source::lfo1))
        lfo1 = v.lfo1.next(img.lfo1.increment, img.lfo1.shape, img.lfo1.delay_s, time);
    if (runs & source_bit(mod::mod_source::lfo2))
        lfo2 = v.lfo2.next(img.lfo2.increment, img.lfo2.shape, img.lfo2.delay_s, time);
    return {v.env1.level, v.env2.level, lfo1, lfo2, v.velocity, v.note, v.random_value};
}

void VoiceLoop::run_work(voice::VoiceManager& voices, const SampleInputs& in, int newest, EngineModulation* engine,
                         std::uint32_t work) {
    const ParamImage& img = *in.image;
    const voice::VoiceContext& ctx = *in.context;
    auto& all = voices.voices();
    for (std::uint32_t m = work; m != 0; m &= m - 1) {
        const auto k = static_cast<std::size_t>(std::countr_zero(m));
        voice::Voice& v = all[k];

        // Modulation sources (the voice's time advances with its oscillators).
        const bool every = observe_all_[k];
        const mod::VoiceModSources own = step_sources(v, k, in, every);

        // The voice's sums of destinations 1..8 (those of its frame unless worked out again).
        voice::VoiceDestinationSums sums;
        bool sums_changed = false;
        const bool for_engine = engine != nullptr && static_cast<int>(k) == newest;
        if (for_engine || (voice_routes_ && (sums_move_ || !valid_[k]))) {
            const mod::ModSourceValues values = mod::voice_mod_source_values(own, *in.controllers);
            if (for_engine) {
                mod::engine_mod_matrix_sums(values, img.routes, engine->sums);
                engine->values = values;
            }
            voice_sums(values, img.routes, sums);
            sums_changed = !same_sums(sums, sums_[k]);
        } else if (!voice_routes_ && !valid_[k]) {
            sums.fill(0.0f);
            sums_changed = true;
        } else {
            sums = sums_[k];
        }

        // The frame: worked out again unless the voice rests and nothing it reads moved.
        voice::VoiceFrame& frame = frames_[k];
        if (!valid_[k] || frame.gliding || sums_changed) {
            sums_[k] = sums;
            // A frame still valid was made with this context, key and release.
            valid_[k] = voice::voice_control(v, ctx, sums, frame, valid_[k]);
            if (valid_[k]) {
                lanes_.set_frame(k, v, frame, ctx);
            } else {
                end_voice(voices, k, in, every);
                continue;
            }
        } else {
            if (!frame.runners_resting) {
                // Only the envelopes move.
                if (!voice::voice_envelopes_step(v, ctx, sums, frame)) {
                    valid_[k] = false;
                    end_voice(voices, k, in, every);
                    continue;
                }
                lanes_.set_envelope_values(k, frame);
            }
            if (frame.own_vibrato && in.vibrato_value_moved) lanes_.own_vibrato[k] = voice::own_vibrato_factor(frame, ctx);
        }
        lanes_.fade[k] = v.fade_gain;
        place(voices, k, ctx);
    }
}

float VoiceLoop::render(voice::VoiceManager& voices, const SampleInputs& in, int newest, EngineModulation* engine) {
    const voice::VoiceContext& ctx = *in.context;
    // The times before this sample's step, for the LFO values shown at block end.
    if (in.last_of_block) last_time_ = lanes_.time;
    if (newest_only_ != 0 && engine != nullptr && newest != engine_voice_) hand_newest_sources(voices, newest, in);
    // The voices at work before the sum lanes hand theirs back (those have had their pass). The
    // sums come first: the envelope lanes work the timbre out from them.
    const std::uint32_t work = work_;
    if (sum_ != 0) run_sum_lanes(voices, in, newest, engine);
    if (envelope_ != 0) run_envelope_lanes(voices, in);
    if (work != 0) run_work(voices, in, newest, engine, work);
    // The other voices with a vibrato depth of their own follow the shared vibrato's value.
    if (in.vibrato_value_moved) {
        for (std::uint32_t m = own_vibrato_ & active_ & ~work_; m != 0; m &= m - 1) {
            const auto k = static_cast<std::size_t>(std::countr_zero(m));
            lanes_.own_vibrato[k] = voice::own_vibrato_factor(frames_[k], ctx);
        }
    }

    return voice::render_lanes(lanes_, lane_settings_, ctx.vibrato_factor);
}

void VoiceLoop::render_run(voice::VoiceManager& voices, const RunInputs& run, float* mix) {
    voice::VoiceContext& ctx = *run.context;
    for (std::uint32_t j = 0; j < run.count;) {
        if (active_ == 0) {
            std::fill(mix + j, mix + run.count, 0.0f);
            break;
        }
        // No voice's pass in between: the lanes run on until a runner reaches its target.
        const voice::LaneRunResult r =
            voice::render_lane_run(lanes_, lane_settings_, run.vibrato_factors + j, run.count - j, envelope_ != 0, mix + j);
        pitch_moved_ |= r.pitch_moved & envelope_;
        j += r.rendered;
        if (j == run.count) break;
        // This sample's envelopes stepped; the voices finish their passes as in render().
        ctx.vibrato_value = run.vibrato_values[j];
        ctx.vibrato_factor = run.vibrato_factors[j];
        const SampleInputs in{&ctx, run.image, run.controllers, run.index + j, run.sample_period, false, false, false};
        finish_envelope_lanes(voices, r.stopped, in);
        mix[j] = voice::render_lanes(lanes_, lane_settings_, ctx.vibrato_factor);
        ++j;
    }
    ctx.vibrato_value = run.vibrato_values[run.count - 1];
    ctx.vibrato_factor = run.vibrato_factors[run.count - 1];
}

void VoiceLoop::run_sum_lanes(voice::VoiceManager& voices, const SampleInputs& in, int newest, EngineModulation* engine) {
    auto& all = voices.voices();
    auto& values = sum_lanes_.values;
    const ParamImage& img = *in.image;
    const float sr = in.context->sample_rate;
    // The envelopes, and the LFOs the lanes do not run, voice by voice (as step_sources). A
    // held sustain takes the level every such voice takes, worked out once.
    const std::uint32_t by_voice = sum_sources_by_voice_ ? sum_ : 0u;
    const float held1 = by_voice != 0 ? karvel::num::clamp_ignore_nan(img.env1.sustain, 0.0f, 1.0f) : 0.0f;
    const float held2 = by_voice != 0 ? karvel::num::clamp_ignore_nan(img.env2.sustain, 0.0f, 1.0f) : 0.0f;
    for (std::uint32_t m = by_voice; m != 0; m &= m - 1) {
        const auto k = static_cast<std::size_t>(std::countr_zero(m));
        voice::Voice& v = all[k];
        const std::uint32_t own = own_sources_run(k);
        // An envelope the lanes do not run steps here when the voice's routes read it.
        const auto step_env = [&](mod::Adsr& env, const mod::ModEnvSettings& e, float held, std::uint8_t source) {
            if (own & source_bit(source)) {
                if (env.stage == mod::AdsrStage::Sustain && !v.released)
                    env.level = held;
                else
                    env.next(v.released, e.attack_s, e.decay_s, e.sustain, e.release_s, sr);
            }
            values[source][k] = env.level;
        };
        if (!lane_env_[0]) step_env(v.env1, img.env1, held1, mod::mod_source::env1);
        if (!lane_env_[1]) step_env(v.env2, img.env2, held2, mod::mod_source::env2);
        const float time = lanes_.time[k];
        if (!lane_lfo_[0])
            values[mod::mod_source::lfo1][k] = observe_lfo1_ || (own & source_bit(mod::mod_source::lfo1))
                                                   ? v.lfo1.next(img.lfo1.increment, img.lfo1.shape, img.lfo1.delay_s, time)
                                                   : 0.0f;
        if (!lane_lfo_[1])
            values[mod::mod_source::lfo2][k] = observe_lfo2_ || (own & source_bit(mod::mod_source::lfo2))
                                                   ? v.lfo2.next(img.lfo2.increment, img.lfo2.shape, img.lfo2.delay_s, time)
                                                   : 0.0f;
    }
    // Env 1 and Env 2 four voices at a time (their settings' steps move only while a knob glides).
    if (lane_env_[0] || lane_env_[1]) {
        if (env_steps_move_[0] || env_steps_move_[1]) lane_env_steps(img, sr);
        if (lane_env_[0]) voice::step_env_lanes(sum_lanes_, 0, env_steps_[0]);
        if (lane_env_[1]) voice::step_env_lanes(sum_lanes_, 1, env_steps_[1]);
    }
    if (lane_lfo_[0]) voice::step_lfo_lanes(sum_lanes_, 0, img.lfo1.increment, img.lfo1.shape, img.lfo1.delay_s, lanes_);
    if (lane_lfo_[1]) voice::step_lfo_lanes(sum_lanes_, 1, img.lfo2.increment, img.lfo2.shape, img.lfo2.delay_s, lanes_);
    if (engine != nullptr && newest >= 0 && ((sum_ >> newest) & 1u)) {
        const auto k = static_cast<std::size_t>(newest);
        const voice::Voice& v = all[k];
        const mod::VoiceModSources own{values[mod::mod_source::env1][k],
                                       values[mod::mod_source::env2][k],
                                       values[mod::mod_source::lfo1][k],
                                       values[mod::mod_source::lfo2][k],
                                       v.velocity,
                                       v.note,
                                       v.random_value};
        engine->values = mod::voice_mod_source_values(own, *in.controllers);
        mod::engine_mod_matrix_sums(engine->values, img.routes, engine->sums);
    }
    // The shared controllers the routes read, in every lane (those that enter later too): once
    // per segment, or per sample while the pedals glide.
    if (fill_controllers_) fill_controllers(*in.controllers);
    // While an amount moves the routes may change on any sample.
    if (routes_move_ && !(img.routes == lane_routes_)) {
        lane_routes_ = img.routes;
        sum_lanes_.set_routes(img.routes, lane_moving_sources_);
    }

    // Voices with a Detune or Vibrato Depth sum make their frame by hand.
    for (std::uint32_t m = voice::step_sum_lanes(sum_lanes_, lanes_); m != 0; m &= m - 1) {
        const auto k = static_cast<std::size_t>(std::countr_zero(m));
        leave_sum_lanes(voices, k);
        // Its envelopes take this sample's step in its own pass.
        if ((envelope_ >> k) & 1u) leave_envelope_lanes(voices, k);
        voice::Voice& v = all[k];
        valid_[k] = voice::voice_control(v, *in.context, sums_[k], frames_[k], true);
        if (!valid_[k]) {
            end_voice(voices, k, in, false);
            continue;
        }
        lanes_.set_frame(k, v, frames_[k], *in.context);
        place(voices, k, *in.context);
    }
    // The glides of the voices that stay (those that left took theirs in voice_control); a voice
    // whose glide reached its note holds it from now on.
    if (glide_ != 0) {
        for (std::uint32_t m = voice::step_glide_lanes(sum_lanes_, *in.context, lanes_); m != 0; m &= m - 1) {
            const auto k = static_cast<std::size_t>(std::countr_zero(m));
            store_lane_glide(all[k], k);
            frames_[k].gliding = false;
        }
    }
}

void VoiceLoop::lane_env_steps(const ParamImage& image, float sample_rate) {
    const auto steps = [sample_rate](const mod::ModEnvSettings& e) {
        return mod::adsr_steps(e.attack_s, e.decay_s, e.sustain, e.release_s, sample_rate);
    };
    if (lane_env_[0]) env_steps_[0] = steps(image.env1);
    if (lane_env_[1]) env_steps_[1] = steps(image.env2);
}

void VoiceLoop::fill_controllers(const mod::ModControllers& c) {
    auto& values = sum_lanes_.values;
    const std::pair<std::uint8_t, float> controllers[] = {
        {mod::mod_source::mod_wheel, c.mod_wheel},   {mod::mod_source::pitch_bend, c.pitch_bend},
        {mod::mod_source::aftertouch, c.aftertouch}, {mod::mod_source::breath, c.breath},
        {mod::mod_source::pedal, c.pedal},           {mod::mod_source::pedal_latch, c.pedal_latch}};
    for (const auto& [source, value] : controllers)
        if (voice_sources_ & source_bit(source)) values[source].fill(value);
    fill_controllers_ = controllers_move_;
}

// Inlined: it runs for every voice at every segment end.
__attribute__((always_inline)) inline void VoiceLoop::catch_up(voice::Voice& v, std::size_t k, const ParamImage& image,
                                                               float sample_rate, std::uint32_t behind, std::uint32_t at) {
    // The sources only the newest voice needs: behind since the voice last ran them, none while
    // it still does.
    const std::uint32_t newest_behind =
        newest_only_ == 0 || static_cast<int>(k) == engine_voice_ ? 0u : at - newest_mark_[k];
    if (behind == 0 && newest_behind == 0) return;
    const auto samples = [&](std::uint8_t source, bool observed) -> std::uint32_t {
        if (observed) return 0;
        return (newest_only_ & source_bit(source)) ? newest_behind : behind;
    };
    if (const std::uint32_t n = samples(mod::mod_source::env1, observe_env1_))
        v.env1.skip(v.released, image.env1.attack_s, image.env1.decay_s, image.env1.sustain, image.env1.release_s,
                    sample_rate, n);
    if (const std::uint32_t n = samples(mod::mod_source::env2, observe_env2_))
        v.env2.skip(v.released, image.env2.attack_s, image.env2.decay_s, image.env2.sustain, image.env2.release_s,
                    sample_rate, n);
    if (const std::uint32_t n = samples(mod::mod_source::lfo1, observe_lfo1_))
        v.lfo1.skip(image.lfo1.increment, image.lfo1.shape, n);
    if (const std::uint32_t n = samples(mod::mod_source::lfo2, observe_lfo2_))
        v.lfo2.skip(image.lfo2.increment, image.lfo2.shape, n);
}

void VoiceLoop::hand_newest_sources(voice::VoiceManager& voices, int newest, const SampleInputs& in) {
    const ParamImage& img = *in.image;
    const float sr = in.context->sample_rate;
    auto& all = voices.voices();
    // The voice that ran them stops here (a voice in a fade runs every source anyway).
    if (engine_voice_ >= 0) newest_mark_[static_cast<std::size_t>(engine_voice_)] = in.index;
    engine_voice_ = newest;
    if (newest < 0) return;
    const auto k = static_cast<std::size_t>(newest);
    // It works out its sources and sums in its own pass (or in the sum lanes).
    if (!(sum_ & (1u << k))) {
        if (envelope_ & (1u << k)) leave_envelope_lanes(voices, k);
        work_ |= (1u << k) & active_;
    }
    if (observe_all_[k]) return;
    // Its sources catch up to this sample, which it then runs.
    voice::Voice& v = all[k];
    const std::uint32_t n = in.index - newest_mark_[k];
    if (n == 0) return;
    if (newest_only_ & source_bit(mod::mod_source::env1))
        v.env1.skip(v.released, img.env1.attack_s, img.env1.decay_s, img.env1.sustain, img.env1.release_s, sr, n);
    if (newest_only_ & source_bit(mod::mod_source::env2))
        v.env2.skip(v.released, img.env2.attack_s, img.env2.decay_s, img.env2.sustain, img.env2.release_s, sr, n);
    if (newest_only_ & source_bit(mod::mod_source::lfo1)) v.lfo1.skip(img.lfo1.increment, img.lfo1.shape, n);
    if (newest_only_ & source_bit(mod::mod_source::lfo2)) v.lfo2.skip(img.lfo2.increment, img.lfo2.shape, n);
}

void VoiceLoop::end_voice(voice::VoiceManager& voices, std::size_t k, const SampleInputs& in, bool every) {
    // The note has ended: it adds nothing from now on. A voice not in a fade is free (its
    // sources, which ran this sample, catch up first); one in a fade waits for the fade's end.
    voice::Voice& v = voices.voices()[k];
    const ParamImage& img = *in.image;
    const float sr = in.context->sample_rate;
    lanes_.running[k] = 0;
    if ((sum_ >> k) & 1u) store_lane_envelopes(v, k);
    if ((glide_ >> k) & 1u) store_lane_glide(v, k);
    sum_lanes_.lanes[k] = 0;
    sum_ &= ~(1u << k);
    if (v.fade_state != voice::FadeState::Playing) return;
    if (!every) catch_up(v, k, img, sr, in.index + 1 - behind_from_[k], in.index + 1);
    v.active = false;
    newest_known_ = false;
    active_ &= ~(1u << k);
    work_ &= ~(1u << k);
    envelope_ &= ~(1u << k);
    pitch_moved_ &= ~(1u << k);
    lanes_.envelope_lanes[k] = 0;
    lanes_.active[k] = 0;
    // Its time still ran this sample (the sources above ran for it).
    lanes_.time[k] += in.sample_period;
}

void VoiceLoop::end_segment(voice::VoiceManager& voices, const ParamImage& image, float sample_rate, std::uint32_t at) {
    auto& all = voices.voices();
    for (std::uint32_t m = envelope_; m != 0; m &= m - 1) leave_envelope_lanes(voices, std::countr_zero(m));
    for (std::uint32_t m = sum_; m != 0; m &= m - 1) leave_sum_lanes(voices, std::countr_zero(m));
    for (std::size_t k = 0; k < voice::k_voice_count; ++k) {
        voice::Voice& v = all[k];
        lanes_.store(k, v);
        if (!v.active || observe_all_[k]) continue;
        const std::uint32_t behind = at - behind_from_[k];
        catch_up(v, k, image, sample_rate, behind, at);
        behind_from_[k] = at;
        newest_mark_[k] = at;
    }
    engine_voice_ = -1;
}

mod::VoiceModSources VoiceLoop::own_sources(const voice::Voice& v, std::size_t k, const ParamImage& image) const {
    const float t = last_time_[k];
    float env1 = v.env1.level;
    float env2 = v.env2.level;
    mod::Lfo lfo1 = v.lfo1;
    mod::Lfo lfo2 = v.lfo2;
    // A segment carried on from block to block leaves a voice of the sum lanes there.
    if ((sum_ >> k) & 1u) {
        if (lane_env_[0]) env1 = sum_lanes_.values[mod::mod_source::env1][k];
        if (lane_env_[1]) env2 = sum_lanes_.values[mod::mod_source::env2][k];
        if (lane_lfo_[0]) lfo1.phase = sum_lanes_.lfo_phase[0][k];
        if (lane_lfo_[1]) lfo2.phase = sum_lanes_.lfo_phase[1][k];
    }
    return {env1,
            env2,
            lfo1.value(image.lfo1.shape, image.lfo1.delay_s, t),
            lfo2.value(image.lfo2.shape, image.lfo2.delay_s, t),
            v.velocity,
            v.note,
            v.random_value};
}

void VoiceLoop::carry_segment(std::uint32_t frames) {
    // Unsigned differences: a mark moved before 0 still gives the right count behind.
    for (std::size_t k = 0; k < voice::k_voice_count; ++k) {
        behind_from_[k] -= frames;
        newest_mark_[k] -= frames;
    }
}

void VoiceLoop::catch_up_voice(voice::VoiceManager& voices, std::size_t k, const ParamImage& image, float sample_rate,
                               std::uint32_t at) {
    voice::Voice& v = voices.voices()[k];
    if (!v.active || observe_all_[k]) return;
    catch_up(v, k, image, sample_rate, at - behind_from_[k], at);
    behind_from_[k] = at;
    newest_mark_[k] = at;
}

void VoiceLoop::final_modulation(const voice::VoiceManager& voices, const ParamImage& image,
                                 const mod::ModControllers& controllers, int newest, EngineModulation& out) const {
    if (newest >= 0) {
        const auto k = static_cast<std::size_t>(newest);
        out.values = mod::voice_mod_source_values(own_sources(voices.voices()[k], k, image), controllers);
    } else {
        out.values = mod::voiceless_mod_source_values(controllers);
    }
    mod::mod_matrix_sums(out.values, image.routes, out.sums);
    out.sums[mod::mod_dest::none] = 0.0f;
}

}  // namespace tarnel::engine
