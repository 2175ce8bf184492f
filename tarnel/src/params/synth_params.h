#pragma once
// The instrument's parameter tree: every parameter hosts list, automate and save, in listing
// order, plus three shared non-parameter fields (the editor zoom, the editor note queue and
// the engine reset request). Built once per instance and shared by the engine, the wrapper and
// the editor; afterwards only values change.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "karvel/src/params/env/adsr_params.h"
#include "karvel/src/params/fx/fx_params.h"
#include "karvel/src/params/lfo/lfo_params.h"
#include "karvel/src/params/matrix/mod_slot_params.h"
#include "karvel/src/params/model/bool_parameter.h"
#include "karvel/src/params/model/change_count.h"
#include "karvel/src/params/model/enum_parameter.h"
#include "karvel/src/params/model/float_parameter.h"
#include "karvel/src/params/model/int_parameter.h"
#include "karvel/src/params/model/param_list.h"
#include "karvel/src/params/velocity/velocity_params.h"
#include "tarnel/src/notes/gui_note_queue.h"
#include "tarnel/src/params/line_modulation.h"
#include "tarnel/src/params/line_params.h"
#include "tarnel/src/params/line_select.h"
#include "tarnel/src/params/vibrato_wave.h"

namespace tarnel::params {

class SynthParams {
public:
    // Builds the whole tree (the factory bank too, on first use: "Preset" takes its range and
    // value text from it).
    static std::shared_ptr<SynthParams> create();
    SynthParams();
    SynthParams(const SynthParams&) = delete;
    SynthParams& operator=(const SynthParams&) = delete;

    // (identifier, parameter, group path) of every parameter in host order: the 205 synth
    // parameters, then the effect section under "fx_" / "Effects". Allocates; not for audio.
    karvel::params::ParamList list_params() const;
    // The parameter with this identifier (a scan of the listing; not for audio).
    std::optional<karvel::params::ParamRef> find_param(std::string_view id) const;

    // [editor] Asks the audio thread to silence the voices and clear the effects at its next
    // block.
    void request_engine_reset() { reset_request.store(true, std::memory_order_release); }
    // [audio] Consumes the request exactly once.
    bool take_reset_request() { return reset_request.exchange(false, std::memory_order_acq_rel); }

    // [any] Raised by every write of a parameter of the tree (values, offsets, smoother
    // targets), after the write: unchanged since a reader's last look means nothing was written.
    std::uint32_t change_count() const { return changes_.load(); }

    const LineParams& line(int index) const { return index == 0 ? line1 : line2; }
    LineSelect line_select_value() const { return line_select_from_index(line_sel.value()); }
    LineModulation line_modulation_value() const { return line_modulation_from_index(mod_sw.value()); }
    VibratoWave vibrato_wave_value() const { return vibrato_wave_from_index(vib_wave.value()); }

    karvel::params::IntParameter preset;     // not automatable; text = the factory preset's name
    karvel::params::EnumParameter line_sel;  // LineSelect
    karvel::params::EnumParameter mod_sw;    // LineModulation
    LineParams line1;                        // l1_wave .. l1_dcw_kf, then its three envelopes
    LineParams line2;
    karvel::params::EnumParameter vib_wave;  // VibratoWave
    karvel::params::IntParameter vib_rate;   // 0..99
    karvel::params::IntParameter vib_depth;  // 0..99
    karvel::params::IntParameter vib_delay;  // 0..99
    karvel::params::BoolParameter porta_on;
    karvel::params::FloatParameter porta_t;  // seconds per octave
    karvel::params::IntParameter bend_rng;   // 1..12 semitones
    karvel::params::IntParameter octave;     // -3..3
    karvel::params::IntParameter det_oct;    // -3..3
    karvel::params::IntParameter det_note;   // -11..11
    karvel::params::IntParameter det_fine;   // -60..60
    karvel::params::FloatParameter gain;     // linear gain, 0.001 .. 3.98 (+12 dB)
    karvel::params::env::AdsrParams env1;
    karvel::params::env::AdsrParams env2;
    karvel::params::lfo::LfoParams lfo1;
    karvel::params::lfo::LfoParams lfo2;
    std::array<karvel::params::matrix::ModSlotParams, karvel::params::matrix::k_mod_slot_count> mod_slots;
    karvel::params::velocity::VelocityParams velocity;
    karvel::params::fx::FxParams fx;

    // The editor zoom, persisted as "ui-zoom"; 1.0 at construction. [any]
    std::shared_ptr<std::atomic<float>> zoom;
    // Editor note events and the held-note mask.
    std::shared_ptr<notes::GuiNoteQueue> note_queue;
    // Raised by the editor after a preset load, consumed by the engine. [any]
    std::atomic<bool> reset_request{false};

private:
    karvel::params::ChangeCount changes_;
};

}  // namespace tarnel::params
