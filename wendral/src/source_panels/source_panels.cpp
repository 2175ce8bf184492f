/*
 * Assembles the envelope and LFO panels from widgets bound to parameters. Values are read once
 * during the build to choose what is shown: the sync value decides which parameter the rate knob
 * edits, what a click on the switch sends and which rate the preview uses. All three decisions go
 * through division_of(), so they agree on what counts as synced. The controls keep references to
 * the parameters instead of copies, and a changed value shows in these choices at the next build.
 */
#include "wendral/src/source_panels/source_panels.h"

#include <cmath>

#include "editor_runtime/src/layout/container.h"
#include "editor_runtime/src/layout/flex.h"
#include "editor_runtime/src/widgets/text.h"
#include "karvel/src/tempo/sync_rate.h"
#include "wendral/src/gestures/param_gesture.h"
#include "wendral/src/panels/panel_styles.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/theme/scaling.h"
#include "wendral/src/theme/styles.h"
#include "wendral/src/widgets/controls/knob.h"
#include "wendral/src/widgets/display_kit/curve_math.h"
#include "wendral/src/widgets/envelope_lfo_views/adsr_editor.h"
#include "wendral/src/widgets/envelope_lfo_views/lfo_shape_view.h"

namespace wendral::source_panels {

namespace palette = theme::palette;

using runtime::Alignment;
using runtime::ButtonStatus;
using runtime::ButtonStyle;
using runtime::Color;
using runtime::Element;
using runtime::Length;

namespace {

constexpr std::int32_t k_last_division = 12;

std::int32_t division_of(const karvel::params::EnumParameter& sync) {
    const std::int32_t v = sync.value();
    // Values outside 1..12 count as free, so callers need only compare with 0: 5 stays 5, while 0,
    // -1 and 13 all give 0.
    return v >= 1 && v <= k_last_division ? v : 0;
}

// The knobs of these panels: control colour, text 11, the default face for the label.
template <typename P>
// NOLINTNEXTLINE(performance-unnecessary-value-param): label is moved into the knob
std::unique_ptr<widgets::Knob> panel_knob(const P& param, std::string label, float diameter) {
    // Being a template, this serves both float and enum parameters, which lets knob_with_sync put
    // either the rate or the division behind a knob of the same look.
    auto k = std::make_unique<widgets::Knob>(param);
    k->label = std::move(label);
    k->diameter = diameter;
    k->text_size = 11.0f;
    k->color = palette::accent;
    k->label_font = {runtime::FontFamily::geist, runtime::FontWeight::normal};
    return k;
}

}  // namespace

bool is_synced(const karvel::params::EnumParameter& sync) { return division_of(sync) != 0; }

// The switch is the panels' toggle button in a segmented frame.
runtime::ContainerStyle sync_toggle_background() { return theme::segmented_frame_style(); }

// The argument order is the reverse of style_button_toggle, which takes the status first.
ButtonStyle sync_toggle_button_style(bool synced, ButtonStatus status) {
    return panels::style_button_toggle(status, synced);
}

Element sync_toggle(const karvel::params::EnumParameter& sync) {
    const bool synced = is_synced(sync);
    auto label = runtime::text("Sync");
    label->font({runtime::FontFamily::geist_mono, runtime::FontWeight::normal}).size(9.5f);
    auto b = runtime::button(std::move(label));
    b->padding({2.0f, 4.0f, 2.0f, 4.0f}).style([synced](ButtonStatus s) { return sync_toggle_button_style(synced, s); });
    // The target is fixed at build time from the current value. The former division is not
    // remembered: from division 7 a click goes to 0, and the next one goes to 5.
    const std::int32_t target = synced ? 0 : k_sync_on_division;
    // The gesture carries a normalized value, so the division index has to be converted first.
    b->on_press(gestures::ParamGesture::one_shot(sync, sync.to_normalized(target)));
    auto frame = runtime::container(std::move(b));
    frame->padding(runtime::Padding::all(2.0f)).style(sync_toggle_background());
    return frame;
}

Element knob_with_sync(const karvel::params::FloatParameter& rate, const karvel::params::EnumParameter* sync,
                       std::string label, float d) {
    // Without a sync parameter the result is the bare knob, with no row or spacer around it.
    if (!sync) return panel_knob(rate, std::move(label), d);
    // The knob edits the division while synced and the rate otherwise; keyed by its parameter,
    // so turning the division down to "Hz" ends the gesture on the division.
    Element knob =
        is_synced(*sync) ? Element(panel_knob(*sync, std::move(label), d)) : Element(panel_knob(rate, std::move(label), d));
    auto side = runtime::column();
    // An empty spacer pushes the switch down: a 36-pixel knob gives 18 - 11 = 7, a 44-pixel knob
    // 11. Diameters below 22 would give a negative height, so the result is held at 0.
    side->push(runtime::space(Length::fixed(0.0f), Length::fixed(std::max(d * 0.5f - 11.0f, 0.0f))));
    side->push(sync_toggle(*sync));
    auto r = runtime::row();
    // Start alignment makes the spacer count from the top of the knob; centring the row would add
    // its own offset to it.
    r->spacing(2.0f).align_items(Alignment::start);
    r->push(std::move(knob)).push(std::move(side));
    return r;
}

// The range is half open, so first >= end gives an empty list. A shape past the known count still
// gets an item, with the sine icon, so the number of items is always end - first.
std::vector<widgets::SegmentItem> lfo_shape_options(std::uint8_t first, std::uint8_t end) {
    std::vector<widgets::SegmentItem> items;
    for (unsigned i = first; i < end; ++i) {
        const auto shape = i < karvel::params::lfo::k_lfo_shape_count ? static_cast<karvel::params::lfo::LfoShape>(i)
                                                                      : karvel::params::lfo::LfoShape::sine;
        items.push_back(widgets::SegmentItem::icon(widgets::lfo_shape_preview(shape)));
    }
    return items;
}

float lfo_preview_rate(const karvel::params::lfo::LfoParams& lfo) {
    // The plain rate is returned in three cases: sync is not enabled for this LFO, the division is
    // 0, or sync_rate_hz yields no value. The narrowing cast loses nothing because c is within
    // 1..12 here.
    if (lfo.sync_enabled)
        if (const std::int32_t c = division_of(lfo.sync); c != 0)
            return karvel::tempo::sync_rate_hz(static_cast<std::uint8_t>(c), k_preview_bpm).value_or(lfo.rate.value());
    return lfo.rate.value();
}

Element lfo_source_panel(const karvel::params::lfo::LfoParams& lfo, Color colour) {
    const float s = theme::unit12();
    auto view = std::make_unique<widgets::LfoShapeView>();
    view->width = Length::fill();
    view->height = Length::fixed(64.0f);
    view->color = colour;
    // The view is given the addresses of the parameters, so the LfoParams must outlive it.
    view->rate_param = &lfo.rate;
    // Null stands for an LFO without sync, the same convention knob_with_sync uses for the rate
    // control below.
    view->sync_param = lfo.sync_enabled ? &lfo.sync : nullptr;
    view->rate = lfo_preview_rate(lfo);
    view->depth = 1.0f;
    view->polarity = 0.0f;
    const std::int32_t shape = lfo.shape.value();
    // The range is checked before narrowing, since a cast alone would turn -1 into 255. Both -1
    // and 6 show shape 0.
    view->shape = shape >= 0 && shape < 6 ? static_cast<std::uint8_t>(shape) : 0;
    auto view_box = runtime::container(std::move(view));
    // The 44 pixels match the editor height in env_source_panel, which keeps the displays of the
    // two kinds of source equally tall.
    view_box->width(Length::fill()).height(Length::fixed(44.0f));

    auto shapes = std::make_unique<widgets::Segmented>(lfo.shape, lfo_shape_options(0, 6));
    // Six shapes in three columns make two rows of 20 pixels.
    shapes->columns = 3;
    shapes->row_height = 20.0f;
    shapes->width = Length::fill();
    shapes->accent = palette::accent;
    shapes->text_size = 11.0f;
    shapes->font = {runtime::FontFamily::geist, runtime::FontWeight::normal};

    auto controls = runtime::row();
    controls->spacing(s).align_items(Alignment::center).width(Length::fill());
    controls->push(std::move(shapes));
    controls->push(knob_with_sync(lfo.rate, lfo.sync_enabled ? &lfo.sync : nullptr, "Rate", 36.0f));
    if (lfo.delay_enabled) controls->push(panel_knob(lfo.delay, "Delay", 36.0f));

    auto col = runtime::column();
    col->spacing(s).width(Length::fill());
    col->push(std::move(view_box)).push(std::move(controls));
    return col;
}

Element adsr_panel(const karvel::params::env::AdsrParams& env, Color colour, float editor_height,
                   std::optional<float> knob_diameter) {
    // Callers that name no diameter get 44-pixel knobs; env_source_panel asks for 36, the size the
    // LFO panel uses.
    const float k = knob_diameter.value_or(44.0f);
    auto editor = std::make_unique<widgets::AdsrEditor>(env.attack, env.decay, env.sustain, env.release);
    editor->width = Length::fill();
    editor->height = Length::fixed(editor_height);
    editor->color = colour;
    // Spaced so the value texts of neighbouring knobs ("0.010 s", "0.400 s") never touch.
    auto knobs = runtime::row();
    knobs->spacing(theme::unit8());
    knobs->push(panel_knob(env.attack, "Attack", k))
        .push(panel_knob(env.decay, "Decay", k))
        .push(panel_knob(env.sustain, "Sustain", k))
        .push(panel_knob(env.release, "Release", k));
    auto col = runtime::column();
    col->spacing(theme::unit12()).width(Length::fill());
    col->push(std::move(editor)).push(std::move(knobs));
    return col;
}

Element env_source_panel(const karvel::params::env::AdsrParams& env, Color colour) {
    return adsr_panel(env, colour, 44.0f, 36.0f);
}

}  // namespace wendral::source_panels
