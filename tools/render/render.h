#pragma once
// Plays a score through the engine the way a host would: blocks of a fixed size, split where
// a parameter changes, note events at their sample inside the block.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tarnel/src/engine/engine.h"
#include "tools/render/score.h"

namespace tools::render {

struct RenderSettings {
    double sample_rate = 48000.0;
    std::uint32_t block_size = 512;
    double tail_s = 2.0;              // rendered after the score's end
    std::optional<double> length_s;   // replaces score end + tail when given
    std::optional<double> tempo_bpm;  // the host tempo; none = no tempo information
};

// Figures of a render (both channels together).
struct RenderFigures {
    float peak = 0.0f;
    float rms = 0.0f;
    std::int64_t first_non_silent = -1;  // first sample index with a value other than 0
    std::uint64_t non_finite = 0;
};

struct RenderResult {
    std::vector<std::vector<float>> channels;  // left, right
    RenderFigures figures;
    std::vector<std::string> unknown_params;  // identifiers of the score that name nothing
};

// The engine is initialized for the settings' rate first; its parameters should already hold
// the patch, with their smoothers settled. `progress` (may be empty) gets 0..1.
RenderResult render_score(tarnel::engine::Engine& engine, const Score& score, const RenderSettings& settings,
                          const std::function<void(double)>& progress = {});

RenderFigures measure(const std::vector<std::vector<float>>& channels);

// Every smoother jumps to its parameter's value (a patch loaded before the first note).
void settle_smoothers(const tarnel::params::SynthParams& params);

// Loads factory preset `index` (clamped to the bank) as the editor does, settled.
void load_factory_preset(const tarnel::params::SynthParams& params, std::size_t index);

}  // namespace tools::render
