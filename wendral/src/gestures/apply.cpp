/*
 * Passes parameter changes on to the host GUI context, either as single gesture steps, where one
 * begin may stay open across many calls, or as complete begin, set, end triples.
 */
#include "wendral/src/gestures/apply.h"

namespace wendral::gestures {

void apply_param_gesture(HostGui& gui, const ParamGesture& g) {
    switch (g.kind) {
        case ParamGesture::Kind::begin: gui.begin_change(g.param); break;
        case ParamGesture::Kind::set: gui.set_normalized(g.param, g.value); break;
        case ParamGesture::Kind::end: gui.end_change(g.param); break;
        case ParamGesture::Kind::one_shot:
            gui.begin_change(g.param);
            gui.set_normalized(g.param, g.value);
            gui.end_change(g.param);
            break;
    }
}

void apply_param_edits(HostGui& gui, std::vector<karvel::params::ParamEdit>&& edits) {
    // The move empties the caller's vector before the first host call, so nothing those calls do
    // to it can disturb this loop.
    const auto list = std::move(edits);
    for (const auto& e : list) {
        gui.begin_change(e.param);
        gui.set_normalized(e.param, e.normalized);
        gui.end_change(e.param);
    }
}

}  // namespace wendral::gestures
