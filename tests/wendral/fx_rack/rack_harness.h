#pragma once
// A small editor around the effects page: it keeps an FxRackState over a parameter tree of its
// own, hands every FxRackMsg to the update and applies what it answers as the editor does
// (gestures and edit lists reach the parameters through a host that records what it sees), and
// runs the window-wide filter as the editor's subscription does.
#include <any>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "editor_runtime/src/core/application.h"
#include "editor_runtime/src/core/user_interface.h"
#include "editor_runtime/src/layout/container.h"
#include "karvel/src/params/fx/fx_params.h"
#include "tests/wendral/applying_host.h"
#include "tests/wendral/view_harness.h"
#include "wendral/src/fx_rack/fx_rack_view.h"
#include "wendral/src/gestures/apply.h"

namespace rack_test {

using karvel::params::fx::EffectKind;
using karvel::params::fx::FxParams;
using wendral::fx_rack::FxRackMsg;
using wendral::fx_rack::FxRackState;
using wendral::fx_rack::FxRackUpdate;
using wendral::gestures::apply_param_edits;
using wendral::gestures::apply_param_gesture;
using wendral::gestures::ParamGesture;

// The effects page's size in a 1100 x 700 window with the summary strip above it.
inline constexpr runtime::Size k_page{1094.0f, 397.0f};

class RackHarness : public runtime::Application {
public:
    FxParams fx;
    FxRackState state;
    wendral::panels::EffectPanelContext context;
    // What reached the host: "begin FX Slot 1", "set FX Slot 1 0.1333", "end FX Slot 1".
    host_test::ApplyingHost host;
    // Edit lists answered by the update, by their length.
    std::vector<std::size_t> edit_lists;

    runtime::Element view(runtime::Size) override {
        return wendral::fx_rack::fx_chain_view(
            state, fx, [](FxRackMsg m) { return std::any(std::move(m)); }, context,
            [](ParamGesture g) { return std::any(g); });
    }
    void update(std::any m) override {
        if (auto* g = std::any_cast<ParamGesture>(&m)) {
            apply_param_gesture(host, *g);
            return;
        }
        auto* msg = std::any_cast<FxRackMsg>(&m);
        if (!msg) return;
        FxRackUpdate r = state.update(std::move(*msg), fx);
        if (auto* g = std::get_if<FxRackUpdate::PassGesture>(&r.value)) apply_param_gesture(host, g->gesture);
        if (auto* e = std::get_if<FxRackUpdate::Edits>(&r.value)) {
            edit_lists.push_back(e->edits.size());
            apply_param_edits(host, std::move(e->edits));
        }
    }
    std::vector<runtime::Listener> subscription() override {
        return {{[](const runtime::Event& e, runtime::Status) -> std::optional<std::any> {
            if (auto m = wendral::fx_rack::rack_release_filter(e)) return std::any(std::move(*m));
            return std::nullopt;
        }}};
    }

    std::vector<std::string> take_host() { return host.take(); }
    // The slot values 1..8 in slot order.
    std::vector<int> slots() const {
        std::vector<int> out;
        for (const auto& s : fx.slots) out.push_back(s.kind.value());
        return out;
    }
    // The order as the rack shows it, kinds 0..7.
    std::vector<int> order() const {
        std::vector<int> out;
        for (EffectKind k : karvel::params::fx::fx_slot_values(fx)) out.push_back(static_cast<int>(k));
        return out;
    }
};

// Every begin of the log has its end on the same parameter, none nested on one parameter.
inline bool paired(const std::vector<std::string>& log) {
    std::vector<std::string> open;
    for (const auto& line : log) {
        if (line.rfind("begin ", 0) == 0) {
            const std::string p = line.substr(6);
            if (std::find(open.begin(), open.end(), p) != open.end()) return false;
            open.push_back(p);
        } else if (line.rfind("end ", 0) == 0) {
            const auto it = std::find(open.begin(), open.end(), line.substr(4));
            if (it == open.end()) return false;
            open.erase(it);
        } else if (line.rfind("set ", 0) == 0) {
            const std::string rest = line.substr(4);
            const bool inside =
                std::any_of(open.begin(), open.end(), [&](const std::string& p) { return rest.rfind(p + " ", 0) == 0; });
            if (!inside) return false;
        }
    }
    return open.empty();
}

}  // namespace rack_test
