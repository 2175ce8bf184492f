#pragma once
// The records a factory preset is read into. Plain values: filled once when the bank is
// built, read-only afterwards. Field order is the declared order of the bank format (also
// the element order when a record is written as a JSON array).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tarnel/src/params/line_modulation.h"
#include "tarnel/src/params/line_select.h"
#include "tarnel/src/params/vibrato_wave.h"
#include "tarnel/src/params/waveform.h"

namespace tarnel::presets {

// The parameter enumerations: a bank value is the index of the parameter's choice.
using params::LineModulation;
using params::LineSelect;
using params::VibratoWave;
using params::Waveform;

// One step of an 8-step envelope. Raw bank units (0..127) as read; the parameter scale once
// the bank is built.
struct QvStage {
    float rate = 0.0f;
    float level = 0.0f;
    bool operator==(const QvStage&) const = default;
};

struct QvEnvelope {
    std::array<QvStage, 8> stages{};
    std::uint8_t sustain_step = 0;  // 0..7 in the bank; larger values are limited when used
    std::uint8_t end_step = 0;
    bool operator==(const QvEnvelope&) const = default;
};

struct DetuneValues {
    std::int32_t oct = 0;
    std::int32_t note = 0;
    std::int32_t fine = 0;
    bool operator==(const DetuneValues&) const = default;
};

struct LineValues {
    Waveform wave = Waveform::saw;
    std::optional<Waveform> wave_b;  // alternates with `wave` on every cycle when present
    std::int32_t dca_key_follow = 0;
    std::int32_t dcw_key_follow = 0;
    std::int32_t vel_amp = 0;
    std::int32_t vel_wave = 0;
    std::int32_t vel_pitch = 0;
    QvEnvelope dco_env;  // pitch
    QvEnvelope dcw_env;  // timbre
    QvEnvelope dca_env;  // amplitude
    bool operator==(const LineValues&) const = default;
};

struct PresetValues {
    LineSelect line_select = LineSelect::line1;
    LineModulation modulation = LineModulation::none;
    std::int32_t octave = 0;
    DetuneValues detune;
    LineValues line1;
    LineValues line2;
    VibratoWave vibrato_wave = VibratoWave::triangle;
    std::int32_t vibrato_rate = 0;
    std::int32_t vibrato_depth = 0;
    std::int32_t vibrato_delay = 0;
    float gain_db = 0.0f;
    bool operator==(const PresetValues&) const = default;
};

struct Preset {
    std::string id;    // "init", or "qvbank_NN_slug"
    std::string name;  // shown to the user, e.g. "[00] Init"
    PresetValues values;
    bool operator==(const Preset&) const = default;
};

// The top-level record of the bank text.
struct PresetsFile {
    std::vector<Preset> presets;
};

}  // namespace tarnel::presets
