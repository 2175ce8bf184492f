#pragma once
// The slider's drag record and its fine-adjustment phase (Shift held during a drag).
#include "wendral/src/widgets/controls/hidden_drag.h"

namespace wendral::widgets {

struct SliderState {
    HiddenDrag drag;
    float drag_value = 0.0f;  // normalized value the fine phase moves
    float offset = 0.0f;      // value minus cursor value left by the last fine phase

    // Leaves the fine phase: idle drag, offset := drag value - cursor value, cursor shown when
    // it was hidden. Nothing on an idle state.
    void end_fine_phase(float cursor_value) {
        if (drag.is_idle()) return;
        drag.end();
        offset = drag_value - cursor_value;
    }
    // On every modifiers change: nothing while Shift is held.
    void shift_changed(float cursor_value, bool shift_held) {
        if (!shift_held) end_fine_phase(cursor_value);
    }
};

}  // namespace wendral::widgets
