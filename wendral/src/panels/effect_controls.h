#pragma once
// What the effect panel shows of each effect: its display, fed from the effect's parameters
// (live modulated values where a route feeds them, synced rates and times at the preview
// tempo), and its controls left to right. The mixes have no control here: the rack row's knob
// and the XY pad's wheel set them.
#include <vector>

#include "wendral/src/panels/effect_panel.h"

namespace wendral::panels {

struct EffectBody {
    Element display;                // publishes the caller's messages
    std::vector<Element> controls;  // likewise, in row order
};

// The card of an effect; a value naming no effect gets the filter's.
EffectBody effect_body(EffectKind kind, const PanelInputs& in);

}  // namespace wendral::panels
