/*
 * Plays a score through the engine into two channels of samples, then measures them. Times in
 * seconds become sample positions at the engine's own rate, and the render advances in blocks that
 * are cut short wherever a parameter change falls, while notes inside a block carry an offset.
 * Both lists of the score must already be in time order, since each is walked once with an index
 * that only moves forward.
 */
#include "tools/render/render.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "tarnel/src/presets/preset_param_changes.h"

namespace tools::render {

namespace {

// Rounds to the nearest sample, since a product may land just below a whole number. Negative times
// become 0, and the upper cap keeps the conversion to an integer within range.
std::uint64_t to_sample(double time_s, double sample_rate) {
    const double s = std::round(time_s * sample_rate);
    return s <= 0.0 ? 0 : static_cast<std::uint64_t>(std::min(s, 1e15));
}

}  // namespace

void settle_smoothers(const tarnel::params::SynthParams& params) {
    for (const auto& entry : params.list_params()) entry.param.smoother_reset();
}

// The index must be below the number of factory presets. The smoothers are reset after all values
// are written, so that the reset comes with the new values in place.
void load_factory_preset(const tarnel::params::SynthParams& params, std::size_t index) {
    for (const auto& edit : tarnel::presets::preset_param_changes(params, index)) edit.param.set_normalized(edit.normalized);
    settle_smoothers(params);
}

// All channels must be as long as the first, whose size sets the frame count. Samples that are not
// finite are counted but left out of peak and rms, as a single NaN would spoil the sum.
RenderFigures measure(const std::vector<std::vector<float>>& channels) {
    RenderFigures f;
    double sum = 0.0;
    std::uint64_t count = 0;
    const std::size_t frames = channels.empty() ? 0 : channels[0].size();
    for (std::size_t i = 0; i < frames; ++i) {
        for (const auto& channel : channels) {
            const float x = channel[i];
            if (!std::isfinite(x)) {
                ++f.non_finite;
                continue;
            }
            const float magnitude = std::fabs(x);
            f.peak = magnitude > f.peak ? magnitude : f.peak;
            sum += static_cast<double>(x) * x;
            ++count;
        }
    }
    // The first frame with a sound in any channel.
    for (std::size_t i = 0; i < frames && f.first_non_silent < 0; ++i) {
        for (const auto& channel : channels) {
            if (channel[i] != 0.0f && std::isfinite(channel[i])) f.first_non_silent = static_cast<std::int64_t>(i);
        }
    }
    f.rms = count ? static_cast<float>(std::sqrt(sum / static_cast<double>(count))) : 0.0f;
    return f;
}

RenderResult render_score(tarnel::engine::Engine& engine, const Score& score, const RenderSettings& settings,
                          const std::function<void(double)>& progress) {
    const std::uint32_t block = std::max<std::uint32_t>(settings.block_size, 1);
    engine.initialize(settings.sample_rate, block);
    // Read after initialize, and used for every time conversion below.
    const double rate = engine.sample_rate();  // the rate actually used
    const double length_s = settings.length_s ? *settings.length_s : score.end_s + settings.tail_s;
    const std::uint64_t frames = to_sample(std::max(length_s, 0.0), rate);

    RenderResult result;
    result.channels.assign(2, std::vector<float>(frames));

    // Parameter changes resolved once.
    const auto& params = *engine.params();
    std::unordered_map<std::string, karvel::params::ParamRef> by_id;
    for (const auto& entry : params.list_params()) by_id.emplace(entry.id, entry.param);
    struct Change {
        std::uint64_t at;
        std::optional<karvel::params::ParamRef> ref;
        float plain;
    };
    std::vector<Change> changes;
    for (const TimedParam& p : score.params) {
        const auto it = by_id.find(p.id);
        if (it == by_id.end()) {
            // Added once per change, so a name used on three lines appears three times.
            result.unknown_params.push_back(p.id);
            continue;
        }
        changes.push_back({to_sample(p.time_s, rate), it->second, p.plain});
    }

    std::vector<tarnel::notes::NoteEvent> piece;
    piece.reserve(256);
    std::size_t next_note = 0;
    std::size_t next_change = 0;
    std::uint64_t pos = 0;
    // The body runs once even for a render of no frames.
    do {
        // Parameter changes due now, then a block up to the next change.
        while (next_change < changes.size() && changes[next_change].at <= pos) {
            const Change& c = changes[next_change++];
            c.ref->set_plain(c.plain);
            c.ref->smoother_set_target(static_cast<float>(rate));
        }
        // Changes due at pos are used up above, so the next one lies beyond it and the block
        // cannot be empty while frames remain. With blocks of 512 and a change at sample 700, the
        // blocks end at 512, 700 and 1212.
        std::uint64_t end = std::min<std::uint64_t>(frames, pos + block);
        if (next_change < changes.size()) end = std::min(end, changes[next_change].at);

        piece.clear();
        while (next_note < score.notes.size()) {
            const std::uint64_t at = to_sample(score.notes[next_note].time_s, rate);
            // A note at the block's end belongs to the next block. The last block has no successor
            // and takes all the notes that remain.
            if (at >= end && end < frames) break;
            auto e = score.notes[next_note++].event;
            // Offsets count from the block's start: a note at sample 600 in a block starting at
            // 512 gets 88.
            e.sample_offset = static_cast<std::uint32_t>(at > pos ? std::min(at - pos, end - pos) : 0);
            piece.push_back(e);
        }

        float* outs[2] = {result.channels[0].data() + pos, result.channels[1].data() + pos};
        tarnel::engine::EngineBlock b;
        b.frames = static_cast<std::uint32_t>(end - pos);
        b.outputs = outs;
        b.events = piece;
        b.tempo = settings.tempo_bpm;
        engine.process(b);
        pos = end;
        if (progress && frames > 0) progress(static_cast<double>(pos) / static_cast<double>(frames));
    } while (pos < frames);

    result.figures = measure(result.channels);
    return result;
}

}  // namespace tools::render
