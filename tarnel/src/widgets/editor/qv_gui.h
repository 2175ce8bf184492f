#pragma once
// The editor application: its state, update, subscription and view. One QvGui exists while
// the editor window is open; everything in it starts afresh at each opening, only the
// parameters and the persisted zoom outlive the window.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "editor_runtime/src/core/application.h"
#include "tarnel/src/engine/editor_handles.h"
#include "tarnel/src/widgets/editor/app_state.h"
#include "tarnel/src/widgets/editor/editor_message.h"
#include "tarnel/src/widgets/editor/page.h"
#include "wendral/src/fx_rack/fx_rack_state.h"
#include "wendral/src/modulation/mod_ui_state.h"
#include "wendral/src/widgets/signal_views/scope_view.h"

namespace tarnel::widgets::editor {

// The logical size the editor's views are laid out for; a larger window raises the UI scale.
inline constexpr float k_base_width = 1100.0f;
inline constexpr float k_base_height = 700.0f;

// The page the editor opens on, from the text of SYNTH_PAGE: decimal digits, optionally after
// one plus sign, that fit 64 bits are the page itself (0 main, 1 modulation, any other number
// effects); anything else (absent, empty, a sign other than one plus, spaces, a fraction,
// letters, too large) is page 0.
std::uint64_t start_page_from(const char* value);
// The start page read from the environment.
std::uint64_t initial_page_from_env();

// Everything the editor's views read.
struct QvGuiState {
    AppState app;
    wendral::modulation::ModUiState mod;
    wendral::fx_rack::FxRackState rack;
    // The engine's handles, except that the envelope positions, the source values and the
    // destination sums are the editor's own copies, taken at each refresh: what the moving parts
    // read as they draw stays as the frame found it until the next refresh.
    engine::EditorHandles handles;
    std::shared_ptr<wendral::widgets::ScopeWindow> shown_scope;  // the oscilloscope's window, copied the same way
    std::uint64_t selected_line = 0;                             // 0 line 1, 1 line 2
    std::uint64_t selected_envelope = 1;                         // 0 pitch, 1 timbre, 2 amplitude
    std::uint64_t page = 0;                                      // the page number; `shown_page` tells which page it is
    bool edited = false;                                         // the sound differs from the current factory preset

    Page shown_page() const { return page_of(page); }
};

class QvGui : public runtime::TypedApplication<EditorMessage> {
public:
    // Called by the window adapter each time the editor window opens.
    QvGui(engine::EditorHandles handles, EditorContext context);

    runtime::Element view(runtime::Size window) override;
    runtime::Task update_message_with_task(EditorMessage message) override;
    std::vector<runtime::Listener> subscription() override;
    float scale_factor() const override;

    const QvGuiState& state() const { return state_; }
    // The "Preset" parameter's value clamped to the factory bank.
    std::size_t current_preset() const;

private:
    runtime::Element build_view();
    runtime::Task update_app(AppMsg message);
    void apply_gesture(const wendral::gestures::ParamGesture& gesture);
    void apply_edits(std::vector<karvel::params::ParamEdit>&& edits);
    // Whether the parameters differ from the current preset's edits, compared now.
    bool sound_edited();
    void set_page(std::uint64_t number);
    // A digest of everything a page and the frame around it show that a refresh can
    // change (the parameters, on the effects page the effects' modulation sums and the rotary
    // card's rotors, the held notes, the edited marker)
    // and of the page, the browser's open flag and the selected envelope; what only the moving
    // parts read is left to moving_inputs.
    std::uint64_t shown_inputs() const;
    // A digest of what only the moving parts read (the envelope positions, the source values,
    // the destination sums, the oscilloscope's window): a refresh that changes only these draws them again over the
    // view that stands.
    std::uint64_t moving_inputs() const;
    // Copies the engine's live values into the editor's own (see QvGuiState::handles).
    void take_live_values();
    // Whether the page shows a display that moves by the clock rather than by what a refresh
    // brings (the chorus and flanger displays).
    bool shows_clock_animation() const;

    QvGuiState state_;
    // Every parameter, for the digest; and the digest of the last view built.
    std::vector<karvel::params::ParamRef> all_params_;
    std::uint64_t shown_ = 0;
    std::uint64_t moving_shown_ = 0;
    // The engine's feeds behind the editor's copies.
    std::shared_ptr<const karvel::OscBuffer> engine_scope_;
    std::shared_ptr<const engine::EnvelopePositionsFeed> engine_env_positions_;
    std::shared_ptr<const karvel::ModFeed> engine_source_values_;
    std::shared_ptr<const karvel::ModFeed> engine_destination_sums_;
    std::vector<float> source_copy_;
    std::vector<float> destination_copy_;
    // A step from an auto-repeated key loaded a preset since the last refresh.
    bool repeat_loaded_ = false;
    // The edits of the preset `edits_of_` names, kept: every refresh compares the parameters
    // with them, and a preset's edits never change.
    std::vector<karvel::params::ParamEdit> preset_edits_;
    std::size_t edits_of_ = static_cast<std::size_t>(-1);
    // The digest of the parameter values last compared with them, and the answer.
    std::optional<std::uint64_t> values_compared_;
    bool differed_ = false;
};

}  // namespace tarnel::widgets::editor
