/*
 * Plays one fixed performance through the whole engine for each sound case and boils the audio
 * down to a small fingerprint that can be compared with a stored one. The case list holds the
 * factory presets first and then the patches, which are a base preset plus plain parameter values.
 * Rendering loads the preset, lays the patch over it, requests a reset, settles the smoothers and
 * then feeds notes and automation block by block. The result is reduced to a peak, windowed levels
 * and raw samples, and the comparison returns the largest difference as a single number.
 */
#include "tests/tarnel/sound/sound_cases.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <span>
#include <string_view>
#include <utility>

#include "tarnel/src/engine/engine.h"
#include "tarnel/src/params/synth_params.h"
#include "tarnel/src/presets/factory_bank.h"
#include "tarnel/src/presets/preset_param_changes.h"

namespace tarnel_test::sound {
namespace {

using tarnel::engine::Engine;
using tarnel::engine::EngineBlock;
using tarnel::notes::NoteEvent;

using Settings = std::vector<std::pair<std::string_view, float>>;

// A patch: a base preset and the plain values set on top of it.
struct Patch {
    std::string_view id;
    std::size_t preset;
    // Applied from front to back after the base preset, so a later entry for the same id wins.
    Settings settings;
};

const Settings k_all_effects_half = {
    {"fx_filter_on", 1}, {"fx_filter_mix", 0.5f}, {"fx_dist_on", 1},    {"fx_dist_mix", 0.5f},
    {"fx_chorus_on", 1}, {"fx_chorus_mix", 0.5f}, {"fx_flanger_on", 1}, {"fx_flanger_mix", 0.5f},
    {"fx_delay_on", 1},  {"fx_delay_mix", 0.5f},  {"fx_reverb_on", 1},  {"fx_reverb_mix", 0.5f},
    {"fx_eq_on", 1},     {"fx_eq_mix", 0.5f},     {"fx_rotary_on", 1},  {"fx_rotary_mix", 0.5f},
};

// Takes the first list by value and appends the second. Duplicate ids stay in, and as settings are
// applied in order the value from b is the one that lasts.
Settings join(Settings a, const Settings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Both lines of "init", so the effects get a fuller signal.
const Settings k_two_lines = {{"line_sel", 2}};

const std::vector<Patch>& patches() {
    // Built once, on the first call. A case refers to a patch by its position plus one, so
    // "glide-noise", third in the list, is patch 3, and inserting an entry renumbers those after
    // it. The matrix patches set slots 2 to 8 and leave slot 1 as the preset has it, which is the
    // slot the automation moves.
    static const std::vector<Patch> list = {
        // Every per-voice source into the voice destinations.
        {"mod-lfo-env",
         0,
         {{"line_sel", 2},     {"lfo1_rate", 5.5f},  {"lfo1_shape", 0},    {"lfo1_delay", 0.15f}, {"lfo2_rate", 7.0f},
          {"lfo2_shape", 5},   {"env1_atk", 0.05f},  {"env1_dec", 0.3f},   {"env1_sus", 0.4f},    {"env1_rel", 0.5f},
          {"env2_atk", 0.4f},  {"env2_dec", 0.2f},   {"env2_sus", 0.7f},   {"env2_rel", 0.8f},    {"mod_src_2", 2},
          {"mod_dst_2", 1},    {"mod_amt_2", 0.02f}, {"mod_src_3", 3},     {"mod_dst_3", 3},      {"mod_amt_3", 0.3f},
          {"mod_src_4", 0},    {"mod_dst_4", 2},     {"mod_amt_4", -0.5f}, {"mod_via_4", 5},      {"mod_src_5", 1},
          {"mod_dst_5", 6},    {"mod_amt_5", 0.6f},  {"mod_flip_5", 1},    {"mod_src_6", 5},      {"mod_dst_6", 7},
          {"mod_amt_6", 0.3f}, {"mod_src_7", 9},     {"mod_dst_7", 5},     {"mod_amt_7", 0.2f},   {"mod_src_8", 8},
          {"mod_dst_8", 1},    {"mod_amt_8", 0.05f}}},
        // Synced LFOs, the shared vibrato and its rate destination, pedal sources, ring.
        {"mod-sync-vibrato",
         0,
         {{"line_sel", 2},     {"mod_sw", 1},        {"lfo1_sync", 8},    {"lfo1_shape", 1},   {"lfo2_shape", 2},
          {"lfo2_rate", 0.7f}, {"vib_depth", 40},    {"vib_rate", 60},    {"vib_wave", 3},     {"vib_delay", 10},
          {"mod_src_2", 0},    {"mod_dst_2", 9},     {"mod_amt_2", 0.4f}, {"mod_src_3", 2},    {"mod_dst_3", 7},
          {"mod_amt_3", 0.2f}, {"mod_src_4", 11},    {"mod_dst_4", 3},    {"mod_amt_4", 0.5f}, {"mod_src_5", 12},
          {"mod_dst_5", 2},    {"mod_amt_5", -0.3f}, {"mod_src_6", 10},   {"mod_dst_6", 1},    {"mod_amt_6", 0.1f},
          {"mod_src_7", 3},    {"mod_dst_7", 4},     {"mod_amt_7", 0.4f}, {"mod_flip_7", 1},   {"mod_src_8", 4},
          {"mod_dst_8", 8},    {"mod_amt_8", 0.25f}, {"mod_via_8", 8}}},
        // Glide, noise, the second wave, vibrato.
        {"glide-noise",
         0,
         {{"line_sel", 2},
          {"mod_sw", 2},
          {"porta_on", 1},
          {"porta_t", 0.15f},
          {"l1_wbon", 1},
          {"l1_waveb", 5},
          {"l2_wbon", 1},
          {"l2_waveb", 3},
          {"vib_depth", 25},
          {"vib_wave", 1}}},
        // Doubled line, octave and detune, key follow, velocity curve.
        {"doubled-keyfollow",
         0,
         {{"line_sel", 3},
          {"octave", -1},
          {"det_oct", 1},
          {"det_note", 3},
          {"det_fine", -20},
          {"l1_vel_p", 10},
          {"l1_vel_w", 12},
          {"l1_vel_a", 9},
          {"l1_dca_kf", 6},
          {"l1_dcw_kf", 7},
          {"l1_dco_env_r0", 70},
          {"l1_dco_env_l0", 72},
          {"l1_dco_env_r1", 40},
          {"l1_dco_env_l1", 60},
          {"l1_dco_env_es", 1},
          {"l1_dco_env_en", 2},
          {"vel_sens", 0.8f},
          {"vel_curve", 0.5f}}},
        // The effects one at a time, at mix 0.5.
        {"fx-filter-lowpass", 0, join(k_two_lines, {{"fx_filter_on", 1}, {"fx_filter_mix", 0.5f}})},
        {"fx-filter-bandpass", 0,
         join(k_two_lines, {{"fx_filter_on", 1},
                            {"fx_filter_mix", 0.5f},
                            {"fx_filter_mode", 2},
                            {"fx_filter_res", 0.8f},
                            {"fx_filter_cutoff", 800.0f}})},
        {"fx-dist-soft", 0, join(k_two_lines, {{"fx_dist_on", 1}, {"fx_dist_mix", 0.5f}, {"fx_dist_drive", 4.0f}})},
        {"fx-dist-fold", 0,
         join(k_two_lines, {{"fx_dist_on", 1},
                            {"fx_dist_mix", 0.5f},
                            {"fx_dist_shape", 2},
                            {"fx_dist_drive", 8.0f},
                            {"fx_dist_bias", 0.2f}})},
        {"fx-chorus", 0, join(k_two_lines, {{"fx_chorus_on", 1}, {"fx_chorus_mix", 0.5f}, {"fx_chorus_voices", 3}})},
        {"fx-flanger", 0, join(k_two_lines, {{"fx_flanger_on", 1}, {"fx_flanger_mix", 0.5f}, {"fx_flanger_fb", 0.7f}})},
        {"fx-delay-digital", 0, join(k_two_lines, {{"fx_delay_on", 1}, {"fx_delay_mix", 0.5f}, {"fx_delay_time", 0.25f}})},
        {"fx-delay-pingpong", 0,
         join(k_two_lines, {{"fx_delay_on", 1}, {"fx_delay_mix", 0.5f}, {"fx_delay_time", 0.25f}, {"fx_delay_type", 1}})},
        {"fx-delay-tape", 0,
         join(k_two_lines, {{"fx_delay_on", 1}, {"fx_delay_mix", 0.5f}, {"fx_delay_time", 0.25f}, {"fx_delay_type", 2}})},
        {"fx-delay-bbd", 0,
         join(k_two_lines, {{"fx_delay_on", 1}, {"fx_delay_mix", 0.5f}, {"fx_delay_time", 0.25f}, {"fx_delay_type", 3}})},
        {"fx-reverb-room", 0, join(k_two_lines, {{"fx_reverb_on", 1}, {"fx_reverb_mix", 0.5f}})},
        {"fx-reverb-hall", 0, join(k_two_lines, {{"fx_reverb_on", 1}, {"fx_reverb_mix", 0.5f}, {"fx_reverb_type", 1}})},
        {"fx-reverb-plate", 0,
         join(k_two_lines, {{"fx_reverb_on", 1}, {"fx_reverb_mix", 0.5f}, {"fx_reverb_type", 2}, {"fx_reverb_pre", 0.03f}})},
        {"fx-eq", 0,
         join(k_two_lines,
              {{"fx_eq_on", 1}, {"fx_eq_mix", 0.5f}, {"fx_eq_lgain", 6.0f}, {"fx_eq_mgain", -4.0f}, {"fx_eq_hgain", 5.0f}})},
        {"fx-rotary-fast", 0, join(k_two_lines, {{"fx_rotary_on", 1}, {"fx_rotary_mix", 0.5f}, {"fx_rotary_speed", 2}})},
        {"fx-rotary-brake", 0, join(k_two_lines, {{"fx_rotary_on", 1}, {"fx_rotary_mix", 0.5f}, {"fx_rotary_brake", 1}})},
        // The heavy patch: two lines, noise, every effect on at mix 0.5.
        {"fx-all", 0, join({{"line_sel", 2}, {"mod_sw", 2}}, k_all_effects_half)},
        // Every effect on, moved by the matrix.
        {"fx-all-modulated", 0,
         join({{"line_sel", 2},     {"lfo1_rate", 3.0f},  {"env1_atk", 0.2f},  {"env1_sus", 0.5f},  {"mod_src_2", 2},
               {"mod_dst_2", 10},   {"mod_amt_2", 0.3f},  {"mod_src_3", 3},    {"mod_dst_3", 23},   {"mod_amt_3", 0.1f},
               {"mod_src_4", 6},    {"mod_dst_4", 28},    {"mod_amt_4", 0.3f}, {"mod_src_5", 0},    {"mod_dst_5", 13},
               {"mod_amt_5", 0.5f}, {"mod_src_6", 5},     {"mod_dst_6", 30},   {"mod_amt_6", 0.4f}, {"mod_src_7", 2},
               {"mod_dst_7", 19},   {"mod_amt_7", -0.4f}, {"mod_src_8", 1},    {"mod_dst_8", 31},   {"mod_amt_8", 0.5f}},
              k_all_effects_half)},
    };
    return list;
}

// Takes plain values, whereas the preset edits in render_case are normalized. An unknown id ends
// the program, so a misspelt setting cannot quietly render a different sound.
void set_plain(tarnel::params::SynthParams& p, std::string_view id, float value) {
    const auto ref = p.find_param(id);
    if (!ref) std::abort();  // a case names a parameter that does not exist
    ref->set_plain(value);
}

// A host automation move: the new value and a ramp to it, as the wrapper does.
void automate(tarnel::params::SynthParams& p, std::string_view id, const std::function<float(float)>& to) {
    const auto ref = p.find_param(id);
    if (!ref) std::abort();
    // Starts from the unmodulated value, so the move depends on the patch's own setting and not on
    // where the matrix has pushed it. The new value has to be set before the smoother is started,
    // since the ramp runs towards it.
    ref->set_plain(to(ref->unmodulated_plain_value()));
    ref->smoother_set_target(static_cast<float>(k_sample_rate));
}

// The performance: (sample position, event) in time order.
std::vector<std::pair<std::uint32_t, NoteEvent>> performance() {
    // Keep the list sorted by position: render_case walks it once with a cursor that never goes
    // back. Eight notes are down when 84 arrives, which makes it the ninth. Note 55 is released
    // before the pedal goes down and fades by itself; the releases from 43200 to 48040 wait for
    // pedal up at 52800. Note 62 starts with the bend still at 0.75 and hears it return to 0.5 at
    // 62000.
    return {
        {100, NoteEvent::note_on(48, 0.9f)},
        {1100, NoteEvent::note_on(55, 0.7f)},
        {2100, NoteEvent::note_on(60, 0.8f)},
        {3100, NoteEvent::note_on(64, 0.6f)},
        {9600, NoteEvent::cc(1, 0.6f)},  // mod wheel
        {14400, NoteEvent::channel_pressure(0.5f)},
        {24000, NoteEvent::pitch_bend(0.75f)},
        {28800, NoteEvent::note_on(67, 1.0f)},
        {28850, NoteEvent::note_on(72, 0.5f)},
        {28900, NoteEvent::note_on(76, 0.75f)},
        {28950, NoteEvent::note_on(79, 0.85f)},
        {33600, NoteEvent::note_on(84, 0.95f)},  // a ninth note: a steal
        {38400, NoteEvent::note_off(55)},
        {40000, NoteEvent::cc(64, 1.0f)},  // sustain pedal down
        {43200, NoteEvent::note_off(60)},  // held by the pedal
        {48000, NoteEvent::note_off(48)},
        {48000, NoteEvent::note_off(64)},
        {48000, NoteEvent::note_off(67)},
        {48010, NoteEvent::note_off(72)},
        {48020, NoteEvent::note_off(76)},
        {48030, NoteEvent::note_off(79)},
        {48040, NoteEvent::note_off(84)},
        {52800, NoteEvent::cc(64, 0.0f)},  // pedal up: the held notes go
        {57600, NoteEvent::note_on(62, 0.7f)},
        {62000, NoteEvent::pitch_bend(0.5f)},
        {67200, NoteEvent::note_off(62)},
    };
}

// Host automation at the block that starts at 0.4 s: ramps on the gain, the vibrato rate,
// the fine detune, three envelope levels, a slot amount and three effect settings.
constexpr std::uint32_t k_automation_at = 19200;

// Each move is relative to what the preset and patch have set, so the same function works for all
// cases. A gain of 1 goes to 0.7, and a vibrato rate of 95 stops at 99 instead of reaching 105.
void automation(tarnel::params::SynthParams& p) {
    automate(p, "gain", [](float g) { return g * 0.7f; });
    automate(p, "vib_rate", [](float r) { return std::min(r + 10.0f, 99.0f); });
    automate(p, "det_fine", [](float f) { return std::min(f + 5.0f, 60.0f); });
    automate(p, "l1_dcw_env_l2", [](float l) { return std::max(l - 20.0f, 0.0f); });
    automate(p, "l2_dcw_env_l2", [](float l) { return std::max(l - 20.0f, 0.0f); });
    automate(p, "l1_dca_env_l2", [](float l) { return std::max(l - 8.0f, 0.0f); });
    automate(p, "mod_amt_1", [](float a) { return std::min(a + 0.2f, 1.0f); });
    automate(p, "fx_filter_cutoff", [](float f) { return f * 0.5f; });
    automate(p, "fx_chorus_depth", [](float d) { return d * 1.5f; });
    automate(p, "fx_delay_fb", [](float f) { return f * 0.8f; });
}

// Sums in double so that many small squares are not lost to rounding. The span must not be empty,
// as 0 divided by 0 would give NaN.
float rms(std::span<const float> x) {
    double s = 0.0;
    for (float v : x) s += static_cast<double>(v) * v;
    return static_cast<float>(std::sqrt(s / static_cast<double>(x.size())));
}

}  // namespace

// Presets come first with patch 0, meaning no patch; the patches follow, numbered from 1. The
// first of those is "mod-lfo-env" on preset 0 with patch 1.
const std::vector<SoundCase>& sound_cases() {
    static const std::vector<SoundCase> list = [] {
        std::vector<SoundCase> out;
        const auto& bank = tarnel::presets::factory_bank();
        for (std::size_t i = 0; i < tarnel::presets::factory_preset_count(); ++i) out.push_back({bank.preset(i).id, i, 0});
        for (std::size_t k = 0; k < patches().size(); ++k)
            out.push_back({std::string(patches()[k].id), patches()[k].preset, static_cast<int>(k + 1)});
        return out;
    }();
    return list;
}

void render_case(const SoundCase& c, std::vector<float>& left, std::vector<float>& right) {
    // A new engine for each case keeps voices, effect tails and parameter values of the previous
    // one out of the render.
    Engine e;
    e.initialize(k_sample_rate, k_block);
    tarnel::params::SynthParams& p = *e.params();
    // Loaded as the editor loads a preset: its edit list, then the reset request.
    for (const auto& edit : tarnel::presets::preset_param_changes(p, c.preset)) edit.param.set_normalized(edit.normalized);
    // Has to follow the preset's edits: these cover nearly all the ids a patch sets and would
    // overwrite it. The patch number counts from 1, hence the subtraction.
    if (c.patch > 0)
        for (const auto& [id, value] : patches()[static_cast<std::size_t>(c.patch - 1)].settings) set_plain(p, id, value);
    p.request_engine_reset();
    // Activation: every smoother at its value.
    for (const auto& entry : p.list_params()) entry.param.smoother_reset();

    // Sizes and clears both buffers, so the caller can pass in vectors from an earlier render.
    left.assign(k_frames, 0.0f);
    right.assign(k_frames, 0.0f);
    const auto events = performance();
    std::size_t next = 0;
    std::vector<NoteEvent> piece;
    // Each pass writes a full k_block frames from pos on, so k_frames has to be a multiple of
    // k_block or the last block would run past the buffers.
    for (std::uint32_t pos = 0; pos < k_frames; pos += k_block) {
        // Tests for equality, so the automation position must be a multiple of the block size.
        // With blocks of 512, pos would step from 18944 to 19456 and the automation would never
        // run.
        if (pos == k_automation_at) automation(p);
        piece.clear();
        // An event exactly at the end of the block goes to the next one with offset 0. With blocks
        // of 256, the note at 1100 falls in the block that starts at 1024 and gets offset 76.
        while (next < events.size() && events[next].first < pos + k_block) {
            NoteEvent ev = events[next].second;
            ev.sample_offset = events[next].first - pos;
            piece.push_back(ev);
            ++next;
        }
        // The engine writes straight into the caller's buffers at the current position, so no copy
        // is needed after process.
        float* outs[2] = {left.data() + pos, right.data() + pos};
        EngineBlock b;
        b.frames = k_block;
        b.outputs = std::span<float* const>(outs, 2);
        b.events = piece;
        // A fixed tempo keeps the synced LFO patches repeatable. At 128 beats per minute one beat
        // lasts 0.46875 s.
        b.tempo = 128.0;
        e.process(b);
    }
}

Fingerprint fingerprint_of(const std::vector<float>& left, const std::vector<float>& right) {
    Fingerprint f;
    for (std::size_t i = 0; i < left.size(); ++i) f.peak = std::max({f.peak, std::fabs(left[i]), std::fabs(right[i])});
    // Differences between neighbouring samples of the mono mix stress high frequencies, so a
    // change in brightness shows up even where the level stays the same. The first sample is
    // compared with 0.
    std::vector<float> slope(left.size());
    float previous = 0.0f;
    for (std::size_t i = 0; i < left.size(); ++i) {
        const float mid = 0.5f * (left[i] + right[i]);
        slope[i] = mid - previous;
        previous = mid;
    }
    for (std::uint32_t w = 0; w < k_windows; ++w) {
        // The windows lie end to end from the first sample, so k_windows times k_window must not
        // exceed the length of the render; subspan does not check this.
        const std::size_t from = static_cast<std::size_t>(w) * k_window;
        f.rms_left.push_back(rms(std::span(left).subspan(from, k_window)));
        f.rms_right.push_back(rms(std::span(right).subspan(from, k_window)));
        f.rms_slope.push_back(rms(std::span(slope).subspan(from, k_window)));
    }
    for (std::uint32_t start : k_stretch_starts) {
        // Raw samples keep phase and waveform, which the window levels cannot show. Each start
        // adds all its left samples and then all its right ones, so changing this order or the
        // starts makes stored fingerprints incomparable.
        for (std::uint32_t i = 0; i < k_stretch_length; ++i) f.stretches.push_back(left[start + i]);
        for (std::uint32_t i = 0; i < k_stretch_length; ++i) f.stretches.push_back(right[start + i]);
    }
    return f;
}

Fingerprint render_fingerprint(const SoundCase& c) {
    std::vector<float> left, right;
    render_case(c, left, right);
    return fingerprint_of(left, right);
}

// Returns the largest weighted difference over the raw stretches and the three level lists: 0 for
// identical lists, infinity if a length differs or a NaN turns up. One bad sample is enough to
// raise it, as nothing is averaged.
float fingerprint_error(const Fingerprint& reference, const Fingerprint& actual) {
    float e = 0.0f;
    auto fold = [&e](const std::vector<float>& a, const std::vector<float>& b, float scale) {
        if (a.size() != b.size()) {
            e = INFINITY;
            return;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            const float d = std::fabs(a[i] - b[i]) * scale;
            // NaN needs its own case: std::max(e, d) returns e when d is NaN, which would hide a
            // broken render. Once e is infinite, later differences cannot lower it.
            e = std::isnan(d) ? INFINITY : std::max(e, d);
        }
    };
    fold(reference.stretches, actual.stretches, 1.0f);
    fold(reference.rms_left, actual.rms_left, 1.0f);
    fold(reference.rms_right, actual.rms_right, 1.0f);
    // Slopes count half, because a step between neighbouring samples can be twice as large as the
    // signal itself: from 1 to -1 is 2. A slope difference of 0.02 therefore adds up to an error
    // of 0.01.
    fold(reference.rms_slope, actual.rms_slope, 0.5f);
    return e;
}

}  // namespace tarnel_test::sound
