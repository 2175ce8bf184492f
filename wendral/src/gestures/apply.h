#pragma once
// Applying gestures and edit lists to the host GUI context (GUI thread only).
#include <vector>

#include "karvel/src/params/param_edit.h"
#include "wendral/src/gestures/param_gesture.h"

namespace wendral::gestures {

// The host GUI context as the editor sees it: begin-change, set-normalized and end-change of
// one parameter; the plug-in framework forwards them to the host as one user gesture.
class HostGui {
public:
    virtual ~HostGui() = default;
    virtual void begin_change(ParamRef param) = 0;
    virtual void set_normalized(ParamRef param, float normalized) = 0;
    virtual void end_change(ParamRef param) = 0;
};

void apply_param_gesture(HostGui& gui, const ParamGesture& gesture);
// Each entry its own begin, set, end, in list order. The list is consumed.
void apply_param_edits(HostGui& gui, std::vector<karvel::params::ParamEdit>&& edits);

}  // namespace wendral::gestures
