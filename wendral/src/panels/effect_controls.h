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

EffectBody filter_body(const PanelInputs& in);
EffectBody distortion_body(const PanelInputs& in);
EffectBody chorus_body(const PanelInputs& in);
EffectBody flanger_body(const PanelInputs& in);
EffectBody delay_body(const PanelInputs& in);
EffectBody reverb_body(const PanelInputs& in);
EffectBody eq_body(const PanelInputs& in);
EffectBody rotary_body(const PanelInputs& in);

EffectBody effect_body(EffectKind kind, const PanelInputs& in);

}  // namespace wendral::panels
