#include "tarnel/src/widgets/editor/qv_gui.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <type_traits>

#include "karvel/src/params/fx/fx_mod_targets.h"
#include "karvel/src/util/fnv1a.h"
#include "tarnel/src/presets/factory_bank.h"
#include "tarnel/src/presets/preset_param_changes.h"
#include "tarnel/src/widgets/editor/frame_view.h"
#include "tarnel/src/widgets/editor/mod_views_instrument.h"
#include "tarnel/src/widgets/editor/pages.h"
#include "tarnel/src/widgets/editor/subscription.h"
#include "wendral/src/modulation/source_strip.h"
#include "wendral/src/theme/scaling.h"

namespace tarnel::widgets::editor {

namespace msg = karvel::preset_browser::msg;
using wendral::fx_rack::FxRackMsg;
using wendral::fx_rack::FxRackUpdate;
using wendral::modulation::ModMsg;
using wendral::modulation::ModUpdate;

std::uint64_t start_page_from(const char* value) {
    constexpr std::uint64_t k_main = page_number(Page::main);
    if (value == nullptr) return k_main;
    const char* first = value;
    if (*first == '+') ++first;  // one plus sign; digits only after it
    const char* end = first + std::strlen(first);
    std::uint64_t page = 0;
    const auto [ptr, ec] = std::from_chars(first, end, page);
    if (first == end || ec != std::errc() || ptr != end) return k_main;
    return page;
}

std::uint64_t initial_page_from_env() { return start_page_from(std::getenv("SYNTH_PAGE")); }

QvGui::QvGui(engine::EditorHandles handles, EditorContext context) {
    if (!context.window_state) context.window_state = handles.editor_state;
    std::vector<std::size_t> all(tarnel::presets::factory_preset_count());
    std::iota(all.begin(), all.end(), std::size_t{0});
    state_.app = AppState::create(std::move(context), handles.params->note_queue, handles.params->zoom, all);
    engine_scope_ = handles.scope;
    engine_env_positions_ = handles.env_positions;
    engine_source_values_ = handles.source_values;
    engine_destination_sums_ = handles.destination_sums;
    if (handles.env_positions) handles.env_positions = std::make_shared<engine::EnvelopePositionsFeed>();
    if (handles.source_values) handles.source_values = std::make_shared<karvel::ModFeed>(handles.source_values->size());
    if (handles.destination_sums)
        handles.destination_sums = std::make_shared<karvel::ModFeed>(handles.destination_sums->size());
    if (handles.scope) state_.shown_scope = std::make_shared<wendral::widgets::ScopeWindow>();
    state_.mod = wendral::modulation::ModUiState::initial(handles.source_values, handles.destination_sums, mod_instrument());
    state_.handles = std::move(handles);
    state_.page = initial_page_from_env();
    for (const auto& e : state_.handles.params->list_params()) all_params_.push_back(e.param);
    take_live_values();
}

namespace {

// The engine's feed copied into the editor's own through a buffer kept between refreshes.
void copy_mod_feed(const karvel::ModFeed& from, std::vector<float>& buffer, karvel::ModFeed& to) {
    buffer.resize(from.size());
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = from.get(i);
    to.store(buffer);
}

}  // namespace

void QvGui::take_live_values() {
    if (engine_env_positions_) {
        std::array<voice::EnvelopePosition, engine::EnvelopePositionsFeed::k_count> positions{};
        for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = engine_env_positions_->get(i);
        state_.handles.env_positions->store(positions);
    }
    if (engine_source_values_) copy_mod_feed(*engine_source_values_, source_copy_, *state_.handles.source_values);
    if (engine_destination_sums_)
        copy_mod_feed(*engine_destination_sums_, destination_copy_, *state_.handles.destination_sums);
    if (engine_scope_) *state_.shown_scope = engine_scope_->snapshot();
}

std::uint64_t QvGui::moving_inputs() const {
    karvel::Fnv1a h;
    const auto mix_float = [&h](float f) { h.mix_value(f); };
    const auto& handles = state_.handles;
    if (handles.env_positions)
        for (std::size_t i = 0; i < engine::EnvelopePositionsFeed::k_count; ++i) {
            const auto e = handles.env_positions->get(i);
            mix_float(e.level);
            mix_float(e.stage);
        }
    if (handles.source_values)
        for (std::size_t i = 0; i < handles.source_values->size(); ++i) mix_float(handles.source_values->get(i));
    if (handles.destination_sums)
        for (std::size_t i = 0; i < handles.destination_sums->size(); ++i) mix_float(handles.destination_sums->get(i));
    if (state_.shown_scope)
        for (float x : *state_.shown_scope) mix_float(x);
    return h.value;
}

std::uint64_t QvGui::shown_inputs() const {
    karvel::Fnv1a h;
    const auto mix = [&h](std::uint64_t v) { h.mix(v); };
    const auto mix_float = [&h](float f) { h.mix_value(f); };
    mix(state_.page);
    mix(state_.app.browser.open);
    mix(state_.selected_line);
    mix(state_.selected_envelope);
    mix(state_.edited);
    for (bool held : state_.app.held_notes) mix(held);
    for (const auto& p : all_params_) {
        mix_float(p.normalized_value());
        mix_float(p.unmodulated_normalized_value());
    }
    const auto& handles = state_.handles;
    // The effect displays draw the values the matrix moves their parameters to as the view is
    // built; the other sums only the knobs' live dots read, as they draw.
    if (const auto* feed = handles.destination_sums.get(); feed && state_.shown_page() == Page::effects)
        for (std::size_t i = 0; i < karvel::params::fx::k_fx_mod_target_count; ++i)
            mix_float(feed->get(karvel::params::fx::k_fx_first_mod_destination + i));
    // The rotary's card shows its rotors where they stand; they turn whenever the chain plays.
    if (state_.shown_page() == Page::effects &&
        karvel::effects::effect_kind_from_index(state_.rack.selected_kind) == karvel::effects::EffectKind::Rotary) {
        mix_float(handles.params->fx.rotary_feed.horn_phase());
        mix_float(handles.params->fx.rotary_feed.drum_phase());
    }
    return h.value;
}

bool QvGui::shows_clock_animation() const {
    if (state_.shown_page() != Page::effects) return false;
    const auto kind = karvel::effects::effect_kind_from_index(state_.rack.selected_kind);
    return kind == karvel::effects::EffectKind::Chorus || kind == karvel::effects::EffectKind::Flanger;
}

float QvGui::scale_factor() const {
    const auto& ws = state_.app.context.window_state;
    return ws ? ws->scale_factor.load(std::memory_order_relaxed) : 1.0f;
}

std::size_t QvGui::current_preset() const {
    const std::int32_t v = state_.handles.params->preset.value();
    const auto last = static_cast<std::int64_t>(tarnel::presets::factory_preset_count()) - 1;
    return static_cast<std::size_t>(std::clamp<std::int64_t>(v, 0, std::max<std::int64_t>(last, 0)));
}

bool QvGui::sound_edited() {
    const std::size_t current = current_preset();
    if (current != edits_of_) {
        preset_edits_ = tarnel::presets::preset_param_changes(*state_.handles.params, current);
        edits_of_ = current;
        values_compared_.reset();
    }
    // Comparing every edit costs far more than reading the values it compares: compare again
    // only when one of them moved.
    karvel::Fnv1a h;
    for (const auto& p : all_params_) h.mix_value(p.unmodulated_normalized_value());
    if (values_compared_ != h.value) {
        values_compared_ = h.value;
        differed_ = tarnel::presets::params_differ_from_edits(preset_edits_);
    }
    return differed_;
}

void QvGui::apply_gesture(const wendral::gestures::ParamGesture& gesture) {
    if (auto* host = state_.app.context.host_gui) wendral::gestures::apply_param_gesture(*host, gesture);
}

void QvGui::apply_edits(std::vector<karvel::params::ParamEdit>&& edits) {
    if (auto* host = state_.app.context.host_gui) wendral::gestures::apply_param_edits(*host, std::move(edits));
}

void QvGui::set_page(std::uint64_t number) {
    state_.page = number;
    state_.mod.clear_page_hover();
}

runtime::Task QvGui::update_message_with_task(EditorMessage message) {
    if (auto* app = std::get_if<AppMsg>(&message.value)) return update_app(std::move(*app));
    if (auto* g = std::get_if<wendral::gestures::ParamGesture>(&message.value)) {
        apply_gesture(*g);
    } else if (auto* e = std::get_if<EditorMessage::SelectEnvelope>(&message.value)) {
        // Indices reach the envelope groups: keep them in range whoever sent them.
        state_.selected_line = std::min<std::uint64_t>(e->line, 1);
        state_.selected_envelope = std::min<std::uint64_t>(e->envelope, 2);
    } else if (auto* p = std::get_if<EditorMessage::SetPage>(&message.value)) {
        set_page(p->page);
    } else if (auto* m = std::get_if<ModMsg>(&message.value)) {
        // The cursor shows only as the ghost of a dragged source: other moves change nothing
        // the view shows, and the pointer can roam without a rebuild or a repaint. A press
        // changes the state only when it ends a drag whose release was lost.
        const bool unseen = (std::holds_alternative<ModMsg::CursorMoved>(m->value) ||
                             std::holds_alternative<ModMsg::PointerPressed>(m->value)) &&
                            state_.mod.dragged == wendral::modulation::k_none;
        ModUpdate r = state_.mod.update(std::move(*m), state_.handles.params->mod_slots);
        if (unseen) return runtime::Task::keep_view();
        if (auto* pass = std::get_if<ModUpdate::PassGesture>(&r.value)) apply_gesture(pass->gesture);
        if (auto* edits = std::get_if<ModUpdate::Edits>(&r.value)) apply_edits(std::move(edits->edits));
        if (std::holds_alternative<ModUpdate::ShowModPage>(r.value)) set_page(page_number(Page::modulation));
    } else if (auto* f = std::get_if<FxRackMsg>(&message.value)) {
        FxRackUpdate r = state_.rack.update(std::move(*f), state_.handles.params->fx);
        if (auto* pass = std::get_if<FxRackUpdate::PassGesture>(&r.value)) apply_gesture(pass->gesture);
        if (auto* edits = std::get_if<FxRackUpdate::Edits>(&r.value)) apply_edits(std::move(edits->edits));
    }
    return runtime::Task::none();
}

runtime::Task QvGui::update_app(AppMsg message) {
    const std::size_t current = current_preset();
    bool step = false;
    if (auto* b = std::get_if<AppMsg::PresetBrowser>(&message.value)) {
        step = std::holds_alternative<msg::Step>(b->message);
        // Each load is hundreds of host calls and an engine reset: a held arrow key loads at
        // most once per refresh.
        if (step && b->key_repeat && repeat_loaded_) return runtime::Task::none();
        // The edited marker changes only at refreshes, which stop while the host does not
        // process audio: before the browser may go back over edits, compare now.
        if (auto* t = std::get_if<msg::Toggle>(&b->message); t && !state_.app.browser.open) {
            state_.edited = sound_edited();
            t->current = state_.edited ? std::nullopt : std::optional<std::size_t>(current);
        } else if (step || std::holds_alternative<msg::GoBack>(b->message)) {
            state_.edited = sound_edited();
        }
    }
    if (std::holds_alternative<AppMsg::Refresh>(message.value)) {
        repeat_loaded_ = false;
        take_live_values();
    }

    const bool refresh = std::holds_alternative<AppMsg::Refresh>(message.value);
    AppUpdate r = state_.app.update(std::move(message), current);
    if (auto* load = std::get_if<AppUpdate::Load>(&r.then)) {
        // The pending load is already recorded: the edits one parameter at a time, then the reset.
        apply_edits(tarnel::presets::preset_param_changes(*state_.handles.params, load->index));
        state_.handles.params->request_engine_reset();
        if (step) repeat_loaded_ = true;
    } else if (std::holds_alternative<AppUpdate::RecomputeEdited>(r.then)) {
        state_.edited = sound_edited();
    }
    // The engine refreshes after every block while the host processes, also when nothing the
    // page shows moved: then the view stands and nothing is drawn. A flash or notice ends by
    // time, so the view is built while it shows and once more as it ends. The chorus and
    // flanger displays move by the clock while the host plays.
    const bool timed_marks = refresh && state_.mod.end_timed_marks();
    if (refresh && r.task.is_none() && !timed_marks && !shows_clock_animation() && shown_inputs() == shown_) {
        const std::uint64_t moving = moving_inputs();
        if (moving == moving_shown_) return runtime::Task::keep_view();
        moving_shown_ = moving;
        return runtime::Task::redraw_moving();
    }
    return std::move(r.task);
}

std::vector<runtime::Listener> QvGui::subscription() {
    using runtime::Event;
    using runtime::Status;
    using Out = std::optional<std::any>;
    auto app = [](std::optional<AppMsg> m) -> Out {
        if (!m) return std::nullopt;
        return std::any(EditorMessage::from_app(std::move(*m)));
    };
    std::vector<runtime::Listener> out;
    out.push_back({[app](const Event& e, Status) { return app(refresh_event_filter(e)); }});
    out.push_back({[app](const Event& e, Status) { return app(resize_event_filter(e)); }});
    if (state_.app.browser.open) out.push_back({[app](const Event& e, Status s) { return app(browser_key_filter(e, s)); }});
    out.push_back({[](const Event& e, Status) -> Out {
        if (auto m = wendral::modulation::mod_event_filter(e)) return std::any(EditorMessage::from_mod(std::move(*m)));
        return std::nullopt;
    }});
    out.push_back({[](const Event& e, Status) -> Out {
        if (auto m = wendral::fx_rack::rack_release_filter(e)) return std::any(EditorMessage::from_fx_rack(std::move(*m)));
        return std::nullopt;
    }});
    return out;
}

runtime::Element QvGui::view(runtime::Size window) {
    return wendral::theme::scaled_root_view([this] { return build_view(); }, {k_base_width, k_base_height}, window);
}

runtime::Element QvGui::build_view() {
    shown_ = shown_inputs();
    moving_shown_ = moving_inputs();
    const std::size_t current = current_preset();
    const auto wrap = [](AppMsg m) { return EditorMessage::from_app(std::move(m)); };

    HeaderInputs header;
    header.title = "tarnel";
    header.subtitle = "phase distortion";
    header.tabs = PageTabs{{"Main", "Mod", "FX"}, state_.page, &EditorMessage::from_page};
    header.shown_scope = state_.shown_scope;

    BodyInputs body;
    body.header = view_header(state_, std::move(header), current, state_.edited, wrap);
    body.page = page_content(state_);
    body.summary_strip = summary_strip(state_);
    body.source_strip = source_strip(state_);
    // Last, the chip of a dragged source floats above everything.
    return wendral::modulation::drag_ghost(
        state_.mod, view_body(state_, std::move(body), current, wrap),
        [](wendral::modulation::ModMsg m) { return std::any(EditorMessage::from_mod(std::move(m))); });
}

}  // namespace tarnel::widgets::editor
