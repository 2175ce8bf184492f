#pragma once
// The timer half of a stub host's run loop: it keeps the one timer the plug-in registers, for
// the test to fire on its own thread.
#include "pluginterfaces/gui/iplugview.h"

namespace tarnel_test {

struct Vst3TimerLoop : Steinberg::Linux::IRunLoop {
    Steinberg::Linux::ITimerHandler* timer = nullptr;

    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval) override {
        timer = handler;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override {
        if (handler == timer) timer = nullptr;
        return Steinberg::kResultOk;
    }
};

}  // namespace tarnel_test
