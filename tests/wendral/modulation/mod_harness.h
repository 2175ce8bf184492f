#pragma once
// A small editor around the modulation views: it keeps a ModUiState over eight slots, hands
// every ModMsg to the update, applies what it answers the way the editor does (gestures and
// edit lists reach the parameters through a host that records what it sees), and runs the
// window-wide event filter as the editor's subscription does.
#include <any>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "editor_runtime/src/core/application.h"
#include "editor_runtime/src/layout/container.h"
#include "tarnel/src/widgets/editor/mod_views_instrument.h"
#include "tests/wendral/applying_host.h"
#include "tests/wendral/modulation/matrix_fixture.h"
#include "tests/wendral/view_harness.h"
#include "wendral/src/gestures/apply.h"
#include "wendral/src/modulation/mod_ui_state.h"
#include "wendral/src/modulation/source_strip.h"

namespace mod_test {

using wendral::modulation::ModMsg;
using wendral::modulation::ModUiState;
using wendral::modulation::ModUpdate;

class ModHarness : public runtime::Application {
public:
    Matrix matrix;
    ModUiState state = ModUiState::initial(nullptr, nullptr, tarnel::widgets::editor::mod_instrument());
    // The page under the strip; its messages are ModMsg.
    std::function<runtime::Element(const ModUiState&, wendral::modulation::ModSlots)> page;
    bool with_strip = true;
    wendral::modulation::StripPage strip_page = wendral::modulation::StripPage::other;
    // What reached the host: "begin Mod 2 Dst", "set Mod 2 Dst 0.2188", "end Mod 2 Dst".
    host_test::ApplyingHost host;
    // How each update answered: "gesture", "edits 6", "page", "nothing".
    std::vector<std::string> answers;
    int page_shown = 0;

    runtime::Element view(runtime::Size) override {
        auto col = runtime::column();
        col->width(runtime::Length::fill()).height(runtime::Length::fill()).spacing(4.0f);
        if (page) col->push(page(state, matrix.view()));
        if (with_strip) col->push(wendral::modulation::mod_strip(state, matrix.view(), strip_page));
        return wendral::modulation::drag_ghost(state, std::move(col), [](ModMsg m) { return std::any(std::move(m)); });
    }
    void update(std::any m) override {
        auto* msg = std::any_cast<ModMsg>(&m);
        if (!msg) return;
        ModUpdate r = state.update(std::move(*msg), matrix.view());
        if (auto* g = std::get_if<ModUpdate::PassGesture>(&r.value)) {
            answers.push_back("gesture");
            wendral::gestures::apply_param_gesture(host, g->gesture);
        } else if (auto* e = std::get_if<ModUpdate::Edits>(&r.value)) {
            answers.push_back("edits " + std::to_string(e->edits.size()));
            wendral::gestures::apply_param_edits(host, std::move(e->edits));
        } else if (std::holds_alternative<ModUpdate::ShowModPage>(r.value)) {
            answers.push_back("page");
            ++page_shown;
            state.clear_page_hover();
        } else {
            answers.push_back("nothing");
        }
    }
    std::vector<runtime::Listener> subscription() override {
        return {{[](const runtime::Event& e, runtime::Status) -> std::optional<std::any> {
            if (auto m = wendral::modulation::mod_event_filter(e)) return std::any(std::move(*m));
            return std::nullopt;
        }}};
    }

    std::vector<std::string> take_host() { return host.take(); }
    // Answers other than "nothing" (cursor moves and hovers answer nothing).
    std::vector<std::string> take_answers() {
        std::vector<std::string> out;
        for (auto& a : std::exchange(answers, {}))
            if (a != "nothing") out.push_back(a);
        return out;
    }
};

}  // namespace mod_test
