#pragma once
// What a render plays: note events and parameter changes at times in seconds.
#include <string>
#include <vector>

#include "tarnel/src/notes/note_event.h"

namespace tools::render {

struct TimedNote {
    double time_s = 0.0;
    tarnel::notes::NoteEvent event;  // sample_offset is filled in per block
};

struct TimedParam {
    double time_s = 0.0;
    std::string id;      // parameter identifier, e.g. "fx_reverb_on"
    float plain = 0.0f;  // plain value (an enum's index, 0/1 for a switch)
};

struct Score {
    std::vector<TimedNote> notes;    // in time order (stable for equal times)
    std::vector<TimedParam> params;  // in time order
    double end_s = 0.0;              // time of the last item or of an explicit end
};

// Sorts both lists by time, keeping the written order of equal times.
void sort_score(Score& score);

}  // namespace tools::render
