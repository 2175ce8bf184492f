/*
 * Builds the frame around every page as a tree of elements: view_header makes the top row, and
 * view_body stacks a finished header, a middle part and the keyboard into the window. Both read
 * the editor's state as they run and keep nothing between calls. Browser, zoom and note messages
 * start as AppMsg and pass through the caller's `wrap`, while the tabs make theirs with the
 * function in PageTabs. The header has to be built first, since view_body takes it inside its
 * inputs.
 */
#include "tarnel/src/widgets/editor/frame_view.h"

#include <algorithm>
#include <any>
#include <cmath>

#include "editor_runtime/src/core/map.h"
#include "editor_runtime/src/layout/container.h"
#include "editor_runtime/src/layout/flex.h"
#include "editor_runtime/src/widgets/pick_list.h"
#include "editor_runtime/src/widgets/text.h"
#include "editor_runtime/src/widgets/retained_layer.h"
#include "tarnel/src/widgets/editor/qv_gui.h"
#include "tarnel/src/widgets/presets/preset_views.h"
#include "wendral/src/panels/panel_kit.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/theme/scaling.h"
#include "wendral/src/theme/styles.h"
#include "wendral/src/widgets/controls/keyboard.h"
#include "wendral/src/widgets/signal_views/scope_view.h"

namespace tarnel::widgets::editor {

using runtime::Alignment;
using runtime::Element;
using runtime::FontFamily;
using runtime::FontWeight;
using runtime::Length;
using runtime::Padding;
namespace palette = wendral::theme::palette;
namespace theme = wendral::theme;

namespace {

constexpr runtime::Color k_window_background{0.0314f, 0.0353f, 0.0392f, 1.0f};  // #08090a

// Preset browser messages of a view, as the editor's messages.
Element browser_messages(Element view, const AppWrapper& wrap) {
    // The lambda holds its own copy of `wrap`, because it runs when a message arrives and the
    // reference passed in may be gone by then. `key_repeat` stays at its default of false: what
    // these views publish does not count as a repeated key.
    return runtime::map<karvel::preset_browser::PresetBrowserMsg>(
        std::move(view), [wrap](karvel::preset_browser::PresetBrowserMsg m) { return wrap(AppMsg::browser(std::move(m))); });
}

}  // namespace

std::string zoom_label(float option) {
    // Rounds instead of truncating: 0.9f widens to about 0.89999998, so the product is just under
    // 90 and a plain cast would show "89%". llround gives no usable result for NaN or infinity,
    // which is why zoom_picker checks isfinite before it labels a scale that is not an option.
    return std::to_string(static_cast<long long>(std::llround(static_cast<double>(option) * 100.0))) + "%";
}

AppMsg zoom_message(float option) { return AppMsg{AppMsg::SetZoom{option}}; }

Element zoom_picker(float scale_factor) {
    std::vector<float> options(k_zoom_options.begin(), k_zoom_options.end());
    auto picker =
        runtime::pick_list<float>(std::move(options), std::optional<float>(scale_factor), zoom_label, zoom_message);
    picker->font({FontFamily::geist_mono, FontWeight::normal})
        .text_size(11.0f)
        .line_height(1.3f)
        .padding({8.0f, 10.0f, 8.0f, 10.0f})
        .menu_style(theme::pick_list_menu());
    auto field = theme::pick_list_field_style(palette::accent);
    // A zoom that is none of the choices (a stored one, or the one a host's window allowed)
    // still shows its percentage, in the colour of a chosen one.
    const bool a_choice = std::find(k_zoom_options.begin(), k_zoom_options.end(), scale_factor) != k_zoom_options.end();
    // A scale of 0.8 is not in the list and shows "80%" as the placeholder, while 0.75 is found
    // and marked as the selection. NaN equals no option, so it also arrives here with `a_choice`
    // false and is stopped by isfinite.
    if (!a_choice && std::isfinite(scale_factor) && scale_factor > 0.0f) {
        picker->placeholder(zoom_label(scale_factor));
        // The old style function moves into the lambda's capture before the lambda is assigned
        // back to `field`, so the wrapper calls the old style and not itself.
        field = [field = std::move(field)](runtime::PickListStatus status) {
            runtime::PickListStyle s = field(status);
            s.placeholder = s.text;
            return s;
        };
    }
    picker->style(std::move(field));
    return picker;
}

Element view_header(const QvGuiState& state, HeaderInputs inputs, std::size_t current_preset, bool edited,
                    const AppWrapper& wrap) {
    auto title_block = runtime::row();
    // The fixed width keeps the preset bar at the same place whether or not there is a subtitle.
    title_block->spacing(theme::unit8()).align_items(Alignment::center).width(Length::fixed(inputs.title_width));
    auto title = runtime::text(inputs.title);
    title->font({FontFamily::geist, FontWeight::semibold}).size(16.0f).color(palette::text);
    title_block->push(std::move(title));
    if (inputs.subtitle) {
        auto sub = runtime::text(*inputs.subtitle);
        sub->size(11.0f).color(palette::muted_text);
        title_block->push(std::move(sub));
    }

    auto bar = presets::preset_header_bar(state.app.browser, current_preset, edited);
    bar->width(Length::fixed(inputs.preset_header_width));
    auto preset = browser_messages(std::move(bar), wrap);

    auto row = runtime::row();
    // The column in view_body already pads 3 at each side, so taking 3 off here puts the header's
    // content unit16 from the window's edge.
    const float side = theme::unit16() - 3.0f;
    row->height(Length::fixed(52.0f))
        .width(Length::fill())
        .padding({0.0f, side, 0.0f, side})
        .spacing(theme::unit12())
        .align_items(Alignment::center);
    // The filling space takes the width left over, which pushes the tabs, the scope and the zoom
    // picker to the right end.
    row->push(std::move(title_block)).push(std::move(preset)).push(runtime::space(Length::fill(), Length::shrink()));
    if (inputs.tabs) {
        const PageTabs& tabs = *inputs.tabs;
        // Copied out because `inputs` ends with this call, while the tabs need the function when
        // one is pressed.
        auto make = tabs.message;
        // A selection past the last label becomes the label count, an index no tab has: with three
        // labels, page 7 passes 3 and marks none. The comparison is made before the narrowing to
        // size_t, so a huge page number cannot wrap round to a valid index.
        auto segments = wendral::panels::segmented_row(
            tabs.labels, tabs.selected < tabs.labels.size() ? static_cast<std::size_t>(tabs.selected) : tabs.labels.size(),
            [make](std::size_t i) { return std::any(make(i)); });
        segments->width(Length::fixed(inputs.tabs_width));
        row->push(std::move(segments));
    }
    // `shown_scope` wins when both are set; with neither, the row has no scope.
    if (inputs.shown_scope)
        row->push(std::make_unique<wendral::widgets::ScopeView>(Length::fixed(112.0f), Length::fixed(32.0f),
                                                                inputs.shown_scope, palette::accent));
    else if (inputs.scope)
        row->push(std::make_unique<wendral::widgets::ScopeView>(Length::fixed(112.0f), Length::fixed(32.0f), inputs.scope,
                                                                palette::accent));
    const auto& ws = state.app.context.window_state;
    // Relaxed order is enough, as only this one number is read and no other data depends on it.
    // Without a window state the picker marks 100%.
    const float scale_factor = ws ? ws->scale_factor.load(std::memory_order_relaxed) : 1.0f;
    row->push(runtime::map<AppMsg>(zoom_picker(scale_factor), [wrap](AppMsg m) { return wrap(std::move(m)); }));
    return runtime::retained(std::move(row));
}

Element view_body(const QvGuiState& state, BodyInputs inputs, std::size_t current_preset, const AppWrapper& wrap) {
    // The part between header and keyboard is one element whatever it shows, so the keyboard
    // keeps its place in the tree (and a key held with the mouse stays held) when the browser
    // opens or closes.
    auto middle = runtime::column();
    middle->spacing(3.0f).width(Length::fill()).height(Length::fill());
    // While the browser is open, the page and both strips in `inputs` are not used and are
    // destroyed when the function returns.
    if (state.app.browser.open) {
        middle->push(browser_messages(presets::preset_browser_view(state.app.browser, current_preset), wrap));
    } else {
        auto page_area = runtime::column();
        page_area->spacing(3.0f).width(Length::fill()).height(Length::fill());
        if (inputs.summary_strip) page_area->push(std::move(inputs.summary_strip));
        if (inputs.page) page_area->push(std::move(inputs.page));
        // Pushed even when both of its parts are null: it fills the free height and so holds the
        // source strip down against the keyboard.
        middle->push(std::move(page_area));
        if (inputs.source_strip) {
            auto strip = wendral::panels::wrap(std::move(inputs.source_strip));
            strip->padding({theme::unit4(), theme::unit8(), theme::unit4(), theme::unit8()})
                .style(theme::panel_card_style());
            middle->push(runtime::retained(std::move(strip)));
        }
    }

    auto keyboard = std::make_unique<wendral::widgets::Keyboard>(Length::fill(), Length::fixed(56.0f), state.app.held_notes,
                                                                 palette::accent);
    // Both callbacks run on later input, so each keeps its own copy of `wrap`; the std::any they
    // return holds an EditorMessage, like the messages of the other elements here.
    keyboard->on_note_on([wrap](std::uint8_t n) { return std::any(wrap(AppMsg{AppMsg::NoteOn{n}})); })
        .on_note_off([wrap](std::uint8_t n) { return std::any(wrap(AppMsg{AppMsg::NoteOff{n}})); });

    auto column = runtime::column();
    // With the header at 52, the keyboard at 56, two gaps of 3 and 3 at the bottom, 117 of the
    // height is taken and the middle gets the rest: 483 of 600.
    column->padding({0.0f, 3.0f, 3.0f, 3.0f}).spacing(3.0f).width(Length::fill()).height(Length::fill());
    column->push(std::move(inputs.header)).push(std::move(middle)).push(runtime::retained(std::move(keyboard)));
    auto window = runtime::container(std::move(column));
    window->width(Length::fill()).height(Length::fill()).style(theme::solid_fill_style(k_window_background));
    return runtime::retained(std::move(window));
}

}  // namespace tarnel::widgets::editor
