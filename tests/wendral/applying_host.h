#pragma once
// A host for editor tests: it applies every value it is given, as a host does, and records each
// call as a line the tests compare: "begin FX Slot 1", "set FX Slot 1 0.1333" (the value to four
// significant digits), "end FX Slot 1".
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "karvel/src/params/model/param_ref.h"
#include "wendral/src/gestures/apply.h"

namespace host_test {

struct ApplyingHost : wendral::gestures::HostGui {
    std::vector<std::string> calls;

    void begin_change(karvel::params::ParamRef p) override { calls.push_back("begin " + p.name()); }
    void set_normalized(karvel::params::ParamRef p, float v) override {
        char b[32];
        std::snprintf(b, sizeof b, " %.4g", static_cast<double>(v));
        calls.push_back("set " + p.name() + b);
        p.set_normalized(v);
    }
    void end_change(karvel::params::ParamRef p) override { calls.push_back("end " + p.name()); }

    std::vector<std::string> take() { return std::exchange(calls, {}); }
};

}  // namespace host_test
