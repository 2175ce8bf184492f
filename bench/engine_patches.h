#pragma once
// The engine patches the speed measurements play (tarnel_engine_cost under callgrind and
// tarnel_bench), each from the factory "init" or a factory preset:
//   init8, novoice  "init" (novoice: no note is played)
//   heavy           both lines with noise, every effect on at Mix 0.5
//   lfo_pitch       init with LFO 1 -> Pitch
//   lfo_cutoff      init with the filter on and LFO 2 -> Filter Cutoff
//   heavy_routes    heavy with eight busy routes: LFO and envelope sources, each through a
//                   second source, to Pitch, both timbres, Vibrato Rate, Filter Cutoff, EQ Mid
//                   Freq, Delay Time and Reverb Size
//   everything      heavy_routes with the costlier effect options, a glide, alternating waves,
//                   vibrato and modulation envelopes still rising
//   presetN         factory preset N
//   vibrato10       factory preset 10 (envelopes still moving) with LFO 1 -> Pitch at 0.02
// Every route at amount 1. Each is played by a chord of eight notes struck on one sample; the
// same name ending in "_staggered" (lfo_pitch_staggered) plays its notes 29 samples apart, as a
// hand strikes them, so that no two voices' phases, envelopes or sums are alike.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "karvel/src/params/matrix/mod_destination.h"
#include "karvel/src/params/matrix/mod_source.h"
#include "tarnel/src/engine/engine.h"
#include "tarnel/src/notes/note_event.h"
#include "tarnel/src/presets/factory_bank.h"
#include "tarnel/src/presets/preset_param_changes.h"

namespace tarnel_bench {

inline void set_plain(tarnel::engine::Engine& e, const std::string& id, float plain) {
    if (const auto ref = e.params()->find_param(id)) ref->set_plain(plain);
}

// Slot `slot` (1..8) routes `source` (and `via`, when given) to `destination` at amount 1.
inline void route(tarnel::engine::Engine& e, int slot, karvel::params::matrix::ModSource source,
                  karvel::params::matrix::ModDestination destination,
                  std::optional<karvel::params::matrix::ModSource> via = {}) {
    const std::string n = std::to_string(slot);
    set_plain(e, "mod_src_" + n, static_cast<float>(source));
    set_plain(e, "mod_dst_" + n, static_cast<float>(destination));
    if (via) set_plain(e, "mod_via_" + n, static_cast<float>(*via) + 1.0f);  // via 0 is none
    set_plain(e, "mod_amt_" + n, 1.0f);
}

inline constexpr std::string_view k_staggered_suffix = "_staggered";

inline bool is_staggered(std::string_view patch) {
    return patch.size() > k_staggered_suffix.size() && patch.ends_with(k_staggered_suffix);
}

// The patch a name sets up, without the way its chord is played.
inline std::string_view patch_sound(std::string_view patch) {
    return is_staggered(patch) ? patch.substr(0, patch.size() - k_staggered_suffix.size()) : patch;
}

// Plays the patch's chord (none for "novoice") from the start of the next block: `run(events)`
// renders one block of `block` samples with the notes that start in it, offsets counted from
// its start, until every note has started. Returns the number of blocks rendered.
template <class RunBlock>
int play_chord(std::string_view patch, std::uint32_t block, RunBlock&& run) {
    constexpr std::uint32_t k_stagger = 29;  // samples between a staggered chord's notes
    const std::uint32_t apart = is_staggered(patch) ? k_stagger : 0;
    std::vector<tarnel::notes::NoteEvent> events;
    int blocks = 0;
    int next = patch_sound(patch) == "novoice" ? 8 : 0;
    for (std::uint32_t start = 0; next < 8 || blocks == 0; start += block, ++blocks) {
        events.clear();
        for (; next < 8 && static_cast<std::uint32_t>(next) * apart < start + block; ++next)
            events.push_back(
                tarnel::notes::NoteEvent::note_on(48 + 3 * next, 0.8f, static_cast<std::uint32_t>(next) * apart - start));
        run(events);
    }
    return blocks;
}

// Sets the patch up with every smoother at its value; false for an unknown name.
inline bool load_patch(tarnel::engine::Engine& e, std::string_view patch) {
    using karvel::params::matrix::ModDestination;
    using karvel::params::matrix::ModSource;
    patch = patch_sound(patch);
    std::size_t preset = 0;
    if (patch == "vibrato10") {
        preset = 10;
    } else if (patch.substr(0, 6) == "preset") {
        preset = static_cast<std::size_t>(std::atoi(std::string(patch.substr(6)).c_str()));
        if (preset >= tarnel::presets::factory_bank().count()) return false;
    } else if (patch != "init8" && patch != "novoice" && patch != "heavy" && patch != "lfo_pitch" && patch != "lfo_cutoff" &&
               patch != "heavy_routes" && patch != "everything") {
        return false;
    }
    for (const auto& edit : tarnel::presets::preset_param_changes(*e.params(), preset))
        edit.param.set_normalized(edit.normalized);
    if (patch == "heavy" || patch == "heavy_routes" || patch == "everything") {
        set_plain(e, "line_sel", 2);
        set_plain(e, "mod_sw", 2);
        for (const char* fx : {"filter", "dist", "chorus", "flanger", "delay", "reverb", "eq", "rotary"}) {
            set_plain(e, std::string("fx_") + fx + "_on", 1);
            set_plain(e, std::string("fx_") + fx + "_mix", 0.5f);
        }
    }
    if (patch == "lfo_pitch") {
        route(e, 2, ModSource::lfo1, ModDestination::pitch);
    } else if (patch == "vibrato10") {
        route(e, 2, ModSource::lfo1, ModDestination::pitch);
        set_plain(e, "mod_amt_2", 0.02f);
    } else if (patch == "lfo_cutoff") {
        set_plain(e, "fx_filter_on", 1);
        route(e, 2, ModSource::lfo2, ModDestination::fx_filter_cutoff);
    } else if (patch == "heavy_routes" || patch == "everything") {
        const ModSource sources[] = {ModSource::lfo1, ModSource::env1, ModSource::lfo2, ModSource::env2};
        const ModSource vias[] = {ModSource::env2, ModSource::lfo2, ModSource::env1, ModSource::lfo1};
        const ModDestination destinations[] = {
            ModDestination::pitch,         ModDestination::line1_dcw,        ModDestination::line2_dcw,
            ModDestination::vibrato_rate,  ModDestination::fx_filter_cutoff, ModDestination::fx_eq_mid_freq,
            ModDestination::fx_delay_time, ModDestination::fx_reverb_size};
        for (int s = 0; s < 8; ++s) route(e, s + 1, sources[s % 4], destinations[s], vias[s % 4]);
        set_plain(e, "lfo1_rate", 6.0f);
        set_plain(e, "lfo2_rate", 0.7f);
        if (patch == "everything") {
            set_plain(e, "fx_filter_mode", 2);
            set_plain(e, "fx_filter_res", 0.8f);
            set_plain(e, "fx_dist_shape", 3);
            set_plain(e, "fx_chorus_voices", 4);
            set_plain(e, "fx_delay_type", 3);
            set_plain(e, "fx_reverb_type", 1);
            for (const char* line : {"l1_", "l2_"}) set_plain(e, std::string(line) + "wbon", 1);
            set_plain(e, "l1_waveb", 4);
            set_plain(e, "l2_waveb", 6);
            set_plain(e, "porta_on", 1);
            set_plain(e, "porta_t", 3.0f);
            set_plain(e, "vib_depth", 40.0f);
            set_plain(e, "env1_atk", 4.0f);
            set_plain(e, "env2_atk", 4.0f);
        }
    }
    for (const auto& entry : e.params()->list_params()) entry.param.smoother_reset();
    return true;
}

}  // namespace tarnel_bench
