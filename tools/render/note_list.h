#pragma once
// The renderer's text score, one item per line, times in seconds:
//   0.0   on 60 0.8        note-on (velocity 0..1, 0.8 when left out)
//   1.5   off 60           note-off
//   0.2   cc 1 0.5         controller, value 0..1
//   0.3   bend -0.25       pitch bend -1..1
//   0.4   pressure 0.6     channel pressure 0..1
//   0.0   param fx_reverb_on 1    parameter change (plain value)
//   4.0   end              the render's end (before the tail)
// Blank lines and text after '#' are ignored.
#include <optional>
#include <string>
#include <string_view>

#include "tools/render/score.h"

namespace tools::render {

// The score, or nothing with `error` naming the line that does not read.
std::optional<Score> parse_note_list(std::string_view text, std::string& error);

}  // namespace tools::render
