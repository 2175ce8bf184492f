#pragma once
// What the engine hands the editor when it is created: one more reference to every shared
// object the editor reads or touches. The editor keeps them for its whole life; the audio
// thread is the only writer of the feeds.
#include <atomic>
#include <memory>

#include "karvel/src/feeds/mod_feed.h"
#include "karvel/src/feeds/osc_buffer.h"
#include "tarnel/src/engine/editor_window_state.h"
#include "tarnel/src/engine/envelope_positions_feed.h"
#include "tarnel/src/params/synth_params.h"

namespace tarnel::engine {

struct EditorHandles {
    std::shared_ptr<params::SynthParams> params;
    std::shared_ptr<karvel::OscBuffer> scope;
    std::shared_ptr<EnvelopePositionsFeed> env_positions;
    std::shared_ptr<karvel::ModFeed> source_values;     // 13 values, ModSource order
    std::shared_ptr<karvel::ModFeed> destination_sums;  // 64 sums, by destination code
    std::shared_ptr<EditorWindowState> editor_state;
    // Set by the audio thread after each block while the editor is open; the editor's frame
    // loop exchanges it with false and redraws when it was set. Starts true. [any]
    std::shared_ptr<std::atomic<bool>> data_changed;
};

}  // namespace tarnel::engine
