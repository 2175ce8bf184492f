#pragma once
// The gesture a control holds open during a drag, kept in its widget state. Whatever ends the
// interaction (release, the control becoming disabled, the widget leaving the view) ends the
// gesture exactly once, so every Begin gets exactly one End.
#include <optional>

#include "editor_runtime/src/core/shell.h"
#include "wendral/src/gestures/param_gesture.h"

namespace wendral::gestures {

class OpenGesture {
public:
    bool active() const { return param_.has_value(); }
    const std::optional<ParamRef>& param() const { return param_; }

    // Begins a gesture on `param`; one still open on another parameter is ended first.
    void begin(runtime::Shell& shell, ParamRef param) {
        end(shell);
        shell.publish(ParamGesture::begin(param));
        param_ = param;
    }
    // Ends the open gesture, if any.
    void end(runtime::Shell& shell) {
        if (!param_) return;
        shell.publish(ParamGesture::end(*param_));
        param_.reset();
    }

private:
    std::optional<ParamRef> param_;
};

}  // namespace wendral::gestures
