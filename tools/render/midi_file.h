#pragma once
// Standard MIDI files (formats 0 and 1, metrical or SMPTE time) into a render score: notes,
// controllers, pitch bend and channel pressure of every channel and track, at times in
// seconds through the file's tempo map.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "tools/render/score.h"

namespace tools::render {

// The score, or nothing with `error` saying what is wrong with the file.
std::optional<Score> read_midi_file(std::span<const std::uint8_t> bytes, std::string& error);

}  // namespace tools::render
