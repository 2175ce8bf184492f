#include "tarnel/src/widgets/main_page/line_panel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "editor_runtime/src/layout/container.h"
#include "editor_runtime/src/layout/flex.h"
#include "editor_runtime/src/widgets/mouse_area.h"
#include "editor_runtime/src/widgets/retained_layer.h"
#include "editor_runtime/src/widgets/text.h"
#include "karvel/src/util/numeric.h"
#include "tarnel/src/widgets/editor/qv_gui.h"
#include "tarnel/src/widgets/main_page/main_page.h"
#include "wendral/src/modulation/target_chips.h"
#include "wendral/src/panels/panel_kit.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/theme/scaling.h"
#include "wendral/src/theme/styles.h"
#include "wendral/src/widgets/controls/param_toggle.h"
#include "wendral/src/widgets/controls/segmented.h"

namespace tarnel::widgets::main_page {

using editor::EditorMessage;
using runtime::Alignment;
using runtime::Color;
using runtime::Element;
using runtime::FontFamily;
using runtime::FontWeight;
using runtime::Length;
namespace palette = wendral::theme::palette;
namespace theme = wendral::theme;

namespace {

constexpr std::array<std::string_view, 3> k_envelope_names = {"Pitch", "Timbre", "Amp"};
constexpr std::array<std::string_view, 3> k_envelope_chips = {"DCO", "DCW", "DCA"};

// Anything above 2 counts as 2, so an out-of-range selection reads the last table entry instead of
// running past it.
std::size_t envelope_index(std::uint64_t envelope) { return static_cast<std::size_t>(std::min<std::uint64_t>(envelope, 2)); }
std::size_t feed_index(int line, std::uint64_t envelope) {
    return static_cast<std::size_t>(line == 1 ? 3 : 0) + envelope_index(envelope);
}

// Clamped to 0 to 7 because the result indexes the envelope's levels and is the lower bound of the
// end step's clamp.
std::uint8_t sustain_of(const params::QvEnvelopeParams& g) {
    return static_cast<std::uint8_t>(std::clamp(g.sustain_step.unmodulated_value(), 0, 7));
}

// The line's timbre and level destinations: 3 and 5 for line 1, 4 and 6 for line 2.
std::array<std::uint8_t, 2> line_targets(int line) {
    return line == 1 ? std::array<std::uint8_t, 2>{4, 6} : std::array<std::uint8_t, 2>{3, 5};
}

Element target_chips(const editor::QvGuiState& s, int line) {
    const auto targets = line_targets(line);
    return as_editor_mod(wendral::modulation::mod_target_chips(s.mod, targets, s.handles.params->mod_slots));
}

// One envelope tab: its name and chip over its scope; a press selects it for the envelope card.
Element envelope_tab(const editor::QvGuiState& s, int line, std::uint64_t envelope, EnvScope scope) {
    // Line and envelope must both match, so one tab at most is highlighted across the two panels.
    const bool selected = s.selected_line == static_cast<std::uint64_t>(line) && s.selected_envelope == envelope;
    const Color colour = selected ? palette::accent : palette::hint_text;
    const runtime::FontSpec font{FontFamily::geist_mono, FontWeight::medium};
    auto name = runtime::text(std::string(envelope_name(envelope)));
    name->font(font).size(10.0f).color(colour).width(Length::fill());
    auto chip = runtime::text(std::string(envelope_chip(envelope)));
    chip->font(font).size(10.0f).color(colour);
    auto head = runtime::row();
    head->width(Length::fill()).push(std::move(name)).push(std::move(chip));

    auto column = runtime::column();
    column->spacing(theme::unit4()).width(Length::fill()).height(Length::fill());
    column->push(std::move(head)).push(env_scope(std::move(scope)));
    auto box = runtime::container(std::move(column));
    box->padding(runtime::Padding::all(theme::unit4()))
        .width(Length::fill())
        .height(Length::fill())
        .style(theme::envelope_tab_style(selected));
    auto area = runtime::mouse_area(std::move(box));
    // The press carries the line as well as the envelope, since both panels share one selection.
    // The keys 1 to 3 tell the tabs of a row apart.
    area->on_press(EditorMessage{EditorMessage::SelectEnvelope{static_cast<std::uint64_t>(line), envelope}})
        .interaction(runtime::Interaction::pointer)
        .key(envelope + 1);
    return area;
}

// Offers the eight waves as icons; wave A and wave B share it, so both selectors look alike and
// differ only in parameter and disabled state.
std::unique_ptr<wendral::widgets::Segmented> wave_selector(const karvel::params::EnumParameter& wave, bool disabled) {
    auto seg = std::make_unique<wendral::widgets::Segmented>(wave, waveform_options(0, 8));
    seg->font = {FontFamily::geist, FontWeight::normal};
    seg->text_size = 11.0f;
    seg->accent = palette::accent;
    seg->width = Length::fill();
    seg->disabled = disabled;
    return seg;
}

}  // namespace

// Out-of-range values fall back to 0 instead of clamping to the nearest mode: 5 gives 0, not 3.
// The unmodulated value is used, so modulation does not relabel or dim the panels.
std::uint8_t line_mode(const params::SynthParams& p) {
    const std::int32_t v = p.line_sel.unmodulated_value();
    return v >= 0 && v < 4 ? static_cast<std::uint8_t>(v) : 0;
}

std::string_view envelope_name(std::uint64_t envelope) { return k_envelope_names[envelope_index(envelope)]; }
std::string_view envelope_chip(std::uint64_t envelope) { return k_envelope_chips[envelope_index(envelope)]; }

// Returns a reference into the parameters, so p must outlive the result. A line other than 1 reads
// the first line, and an envelope above 2 reads the amp group.
const params::QvEnvelopeParams& envelope_group(const params::SynthParams& p, int line, std::uint64_t envelope) {
    const params::LineParams& l = p.line(line == 1 ? 1 : 0);
    switch (envelope_index(envelope)) {
        case 0: return l.dco_env;
        case 1: return l.dcw_env;
        default: return l.dca_env;
    }
}

// NaN stands for no level, so callers must test with std::isnan before using it; a comparison with
// NaN would not find it.
float feed_level(const engine::EnvelopePositionsFeed* feed, int line, std::uint64_t envelope) {
    return feed ? feed->get(feed_index(line, envelope)).level : std::numeric_limits<float>::quiet_NaN();
}

// Without a feed this gives 0, which is also a plain stage value. Check feed_level first to learn
// whether there is a position to show.
float feed_stage(const engine::EnvelopePositionsFeed* feed, int line, std::uint64_t envelope) {
    return feed ? feed->get(feed_index(line, envelope)).stage : 0.0f;
}

// The callback owns a share of the feed, so it stays valid after the state it was built from has
// gone. Line and envelope are captured by value for the same reason.
std::function<float()> feed_level_source(std::shared_ptr<const engine::EnvelopePositionsFeed> feed, int line,
                                         std::uint64_t envelope) {
    // An empty function lets callers test for a source with a plain if, as line_panel does.
    if (!feed) return {};
    return [feed = std::move(feed), line, envelope] { return feed_level(feed.get(), line, envelope); };
}

namespace {
// The wave preview of a line, its current wave following the voice as it draws.
WaveShapePreview live_wave_preview(const editor::QvGuiState& s, int line) {
    // The record fixes what is known now; the source added next reads envelope 1, the timbre, from
    // the line's own slot even where the envelope settings come from the other line.
    WaveShapePreview r = wave_preview_record(*s.handles.params, s.handles.env_positions.get(), line);
    r.live_source = feed_level_source(s.handles.env_positions, line, 1);
    return r;
}
}  // namespace

LineRole line_role(std::uint8_t mode, int line) {
    const std::uint8_t m = mode < 4 ? mode : 0;
    LineRole r;
    if (line == 0) {
        r.title = "Line 1";
        // The first line is silent only in mode 1, the second only in mode 0, so the two are not
        // muted together.
        r.muted = m == 1;
        if (r.muted) r.note = "not playing in mode 2";
        return r;
    }
    r.title = m == 3 ? "Line 1\xE2\x80\xB2" : "Line 2";
    r.muted = m == 0;
    r.inherits_envelopes = m == 3;
    // The default owner is 0, so the second line has to claim its own envelopes in the modes where
    // it does not inherit them.
    r.envelope_owner = r.inherits_envelopes ? 0 : 1;
    if (m == 0) r.note = "not playing in mode 1";
    if (m == 2) r.note = "own envelopes, detuned";
    if (m == 3) r.note = "copies line 1 \xC2\xB7 own wave, detuned";
    return r;
}

// Waves come from the line itself, the timbre envelope from its owner and the live level from the
// line's own feed slot. In mode 3 the second line thus shows its own wave shaped by the first
// line's envelope.
WaveShapePreview wave_preview_record(const params::SynthParams& p, const engine::EnvelopePositionsFeed* feed, int line) {
    const LineRole role = line_role(line_mode(p), line);
    const params::LineParams& own = p.line(line == 1 ? 1 : 0);
    const params::QvEnvelopeParams& timbre = envelope_group(p, role.envelope_owner, 1);
    const float live = feed_level(feed, line, 1);
    // Levels run to 99 and the preview takes a fraction: a sustain level of 66 gives about 0.67.
    const float sustained = static_cast<float>(timbre.levels[sustain_of(timbre)].unmodulated_value()) / 99.0f;
    const auto wave = [](std::int32_t v) { return static_cast<std::uint8_t>(v >= 0 && v < 8 ? v : 0); };

    WaveShapePreview r;
    r.sustained = sustained;
    r.follow(live);
    r.dimmed = role.muted;
    r.wave_a = wave(own.wave.unmodulated_value());
    // Wave B keeps its parameter value while switched off, so the switch has to be checked here or
    // the preview would still draw it.
    r.wave_b = own.wave_b_on.unmodulated_value() ? wave(own.wave_b.unmodulated_value()) : k_no_second_wave;
    return r;
}

EnvScope env_scope_record(const params::SynthParams& p, const engine::EnvelopePositionsFeed* feed, int line,
                          std::uint64_t envelope) {
    const LineRole role = line_role(line_mode(p), line);
    const params::QvEnvelopeParams& g = envelope_group(p, role.envelope_owner, envelope);
    EnvScope r;
    // Rates and levels are stored apart but paired by step, so both need an entry for each stage
    // of the scope.
    for (std::size_t i = 0; i < r.stages.size(); ++i)
        r.stages[i] = {static_cast<float>(g.rates[i].unmodulated_value()),
                       static_cast<float>(g.levels[i].unmodulated_value())};
    r.sustain_step = sustain_of(g);
    // The end step cannot come before the sustain step: sustain 5 with end 3 gives 5. The sustain
    // step is set first because it is the lower bound, and being at most 7 it keeps the clamp's
    // bounds in order.
    r.end_step = static_cast<std::uint8_t>(std::clamp<std::int32_t>(g.end_step.unmodulated_value(), r.sustain_step, 7));
    r.dimmed = role.muted;
    // Relies on the enum's values following the index order pitch, timbre, amp.
    r.kind = static_cast<EnvKind>(envelope_index(envelope));
    // With NaN the live level is left unset, so NaN does not reach the scope.
    if (const float level = feed_level(feed, line, envelope); !std::isnan(level)) r.live_level = level;
    return r;
}

Element line_panel(const editor::QvGuiState& s, int line) {
    const params::SynthParams& p = *s.handles.params;
    const engine::EnvelopePositionsFeed* feed = s.handles.env_positions.get();
    const LineRole role = line_role(line_mode(p), line);
    const params::LineParams& own = p.line(line == 1 ? 1 : 0);

    // The note's place stays in the tree when there is none, so the chips keep their hover.
    auto note = runtime::container(role.note ? wendral::panels::hint_text(*role.note) : runtime::space(Length::fixed(0.0f)));
    // Padding is added only with a note, so the empty placeholder takes no room beside the chips.
    if (role.note) note->padding({0.0f, theme::unit8(), 0.0f, 0.0f});
    auto header = runtime::row();
    header->align_items(Alignment::center);
    header->push(std::move(note)).push(target_chips(s, line));

    // Waves: A, then the B switch and B.
    auto a_label = runtime::text("A");
    // The same 36 as the box around the B switch below, which makes the two wave selectors line
    // up.
    a_label->size(11.0f).color(palette::hint_text).width(Length::fixed(36.0f));
    auto a_row = runtime::row();
    a_row->spacing(theme::unit6()).align_items(Alignment::center).width(Length::fill());
    a_row->push(std::move(a_label)).push(as_editor_gestures(wave_selector(own.wave, role.muted)));

    auto b_switch = std::make_unique<wendral::widgets::ParamToggle>(own.wave_b_on, "B");
    b_switch->accent = palette::accent;
    auto b_box = runtime::container(as_editor_gestures(std::move(b_switch)));
    b_box->width(Length::fixed(36.0f));
    // B's selector is disabled when its switch is off or the line is muted. The switch itself
    // stays usable in both cases.
    const bool b_off = !own.wave_b_on.unmodulated_value();
    auto b_row = runtime::row();
    b_row->spacing(theme::unit6()).align_items(Alignment::center).width(Length::fill());
    b_row->push(std::move(b_box)).push(as_editor_gestures(wave_selector(own.wave_b, b_off || role.muted)));

    auto waves = runtime::column();
    waves->spacing(theme::unit6()).width(Length::fixed(278.0f));
    waves->push(caption_text("Wave")).push(std::move(a_row)).push(std::move(b_row));

    auto shape = runtime::column();
    shape->spacing(theme::unit6()).width(Length::fill()).height(Length::fill());
    shape->push(caption_text("Phase distortion")).push(wave_shape_preview(live_wave_preview(s, line)));

    auto tabs = runtime::row();
    tabs->spacing(theme::unit8()).width(Length::fill()).height(Length::fill());
    for (std::uint64_t e = 0; e < 3; ++e) {
        // The scope starts with the level read now; the source below then supplies later ones.
        EnvScope scope = env_scope_record(p, feed, line, e);
        // The feed reports silence as NaN while the scope expects an empty optional, so the
        // wrapper translates. Without a feed no source is set.
        if (auto level = feed_level_source(s.handles.env_positions, line, e))
            scope.live_source = [level = std::move(level)]() -> std::optional<float> {
                const float l = level();
                return std::isnan(l) ? std::nullopt : std::optional<float>(l);
            };
        tabs->push(envelope_tab(s, line, e, std::move(scope)));
    }
    auto envelopes = runtime::column();
    envelopes->spacing(theme::unit4()).width(Length::fixed(260.0f)).height(Length::fill());
    envelopes->push(caption_text(role.inherits_envelopes ? "Envelopes \xC2\xB7 from line 1" : "Envelopes"))
        .push(std::move(tabs));

    auto content = runtime::row();
    content->width(Length::fill()).height(Length::fill());
    content->push(std::move(waves))
        .push(wendral::panels::crumb_separator())
        .push(std::move(shape))
        .push(wendral::panels::crumb_separator())
        .push(std::move(envelopes));

    auto card = wendral::panels::panel_card(role.title, std::move(header), std::move(content));
    card->width(Length::fill()).height(Length::fill());
    return runtime::retained(std::move(card));
}

// Uses the same role, chips and live preview as the full panel, but leaves out the note, the
// selectors and the tabs. A muted line is therefore marked only through its preview.
Element line_header(const editor::QvGuiState& s, int line) {
    const params::SynthParams& p = *s.handles.params;
    const LineRole role = line_role(line_mode(p), line);
    auto top = runtime::row();
    top->spacing(theme::unit8()).align_items(Alignment::center).width(Length::fill());
    top->push(wendral::panels::caption_label(role.title)).push(target_chips(s, line));
    auto column = runtime::column();
    column->spacing(theme::unit8()).width(Length::fill()).height(Length::fill());
    column->push(std::move(top)).push(wave_shape_preview(live_wave_preview(s, line)));
    return column;
}

}  // namespace tarnel::widgets::main_page
