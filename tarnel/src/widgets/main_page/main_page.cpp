/*
 * Lays out the main page and the summary strip that stands in for it elsewhere, and supplies the
 * knobs, selectors, captions and curve functions they are made of. Each card reads the unmodulated
 * parameters from the shared state, builds its widgets and returns them in a retained layer.
 * Widgets publish gestures or modulation messages, which as_editor_gestures and as_editor_mod turn
 * into EditorMessage before they join the tree. The line mode decides which controls are disabled,
 * what the titles say and which line's envelope is edited. The vibrato preview is computed here
 * from clamped parameter values.
 */
#include "tarnel/src/widgets/main_page/main_page.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "editor_runtime/src/core/map.h"
#include "editor_runtime/src/layout/container.h"
#include "editor_runtime/src/layout/flex.h"
#include "editor_runtime/src/widgets/text.h"
#include "editor_runtime/src/widgets/retained_layer.h"
#include "tarnel/src/widgets/editor/qv_gui.h"
#include "tarnel/src/widgets/main_page/envelope_editor.h"
#include "tarnel/src/widgets/main_page/line_mix_diagram.h"
#include "tarnel/src/widgets/main_page/line_panel.h"
#include "tarnel/src/widgets/main_page/wave_preview.h"
#include "wendral/src/modulation/modulated_knob.h"
#include "wendral/src/modulation/target_chips.h"
#include "wendral/src/panels/panel_kit.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/theme/scaling.h"
#include "wendral/src/widgets/controls/param_toggle.h"
#include "wendral/src/widgets/envelope_lfo_views/qv_envelope_editor.h"
#include "wendral/src/widgets/signal_views/waveform_display.h"

namespace tarnel::widgets::main_page {

using editor::EditorMessage;
using editor::QvGuiState;
using runtime::Alignment;
using runtime::Color;
using runtime::Element;
using runtime::FontFamily;
using runtime::FontWeight;
using runtime::Length;
using wendral::widgets::Knob;
using wendral::widgets::Segmented;
using wendral::widgets::SegmentItem;
namespace palette = wendral::theme::palette;
namespace panels = wendral::panels;
namespace theme = wendral::theme;

namespace {

constexpr runtime::FontSpec k_caption_font{FontFamily::geist_mono, FontWeight::medium};
// Destination numbers for the knobs and chips. With 3 to 6, which the line panels use for timbre
// and level, they cover 1 to 9 without overlap; a new destination must not reuse one of these.
constexpr std::uint8_t k_dest_pitch = 1, k_dest_amp = 2, k_dest_detune = 7, k_dest_vibrato_depth = 8,
                       k_dest_vibrato_rate = 9;

// Takes up spare width but no height; its partner below does the reverse. Placed around other
// children they centre or spread them.
Element fill_space() { return runtime::space(Length::fill(), Length::shrink()); }
Element fill_height() { return runtime::space(Length::shrink(), Length::fill()); }

// The common look of the page's knobs, applied by both page_knob overloads so that integer and
// float parameters cannot drift apart in style.
std::unique_ptr<Knob> configured(std::unique_ptr<Knob> k, std::string_view label, bool bipolar, bool disabled) {
    k->label = std::string(label);
    k->label_font = {FontFamily::geist, FontWeight::normal};
    k->diameter = 30.0f;
    k->text_size = 11.0f;
    k->color = palette::accent;
    k->show_value = false;
    k->bipolar = bipolar;
    k->disabled = disabled;
    return k;
}

// A knob on a modulation destination of the main page.
Element modulated(const QvGuiState& s, std::unique_ptr<Knob> knob, std::uint8_t destination) {
    // The knob goes in unmapped, because modulated_knob's messages are turned into EditorMessage
    // as a whole. Do not wrap the knob in as_editor_gestures first.
    return as_editor_mod(
        wendral::modulation::modulated_knob(s.mod, std::move(knob), destination, s.handles.params->mod_slots));
}

// A template because the parameters handed to it need not share one type; it only passes the
// parameter on to Segmented. The caller still has to map the result's gestures.
template <typename P>
std::unique_ptr<Segmented> selector(const P& param, std::vector<SegmentItem> items, runtime::FontSpec font,
                                    bool disabled = false) {
    auto s = std::make_unique<Segmented>(param, std::move(items));
    s->font = font;
    s->text_size = 11.0f;
    s->accent = palette::accent;
    s->width = Length::fill();
    s->disabled = disabled;
    return s;
}

std::vector<SegmentItem> labels(std::initializer_list<const char*> texts) {
    std::vector<SegmentItem> out;
    for (const char* t : texts) out.push_back(SegmentItem::label(t));
    return out;
}

// Returns the container rather than an Element so that each card can still set its own width.
std::unique_ptr<runtime::Container> card(std::optional<std::string_view> title, Element header, Element content) {
    auto c = panels::panel_card(title, std::move(header), std::move(content));
    c->height(Length::fill());
    return c;
}

// Adds space only at the two ends. A caller that wants the knobs spread out puts its own spacers
// between them, as the Mix card does; the Vibrato card leaves them side by side.
Element centred_knob_row(std::vector<Element> knobs) {
    auto r = runtime::row();
    r->width(Length::fill()).push(fill_space());
    for (auto& k : knobs) r->push(std::move(k));
    r->push(fill_space());
    return r;
}

Element line_mix(const params::SynthParams& p) {
    LineMixDiagram d;
    d.width = Length::fill();
    d.height = Length::fixed(80.0f);
    d.detune = detune_semitones(p);
    const std::int32_t m = p.mod_sw.unmodulated_value();
    // Only 1 and 2 pass through, matching Ring and Noise in the Mix card's selector; anything else
    // is drawn as off.
    d.modulation = m == 1 || m == 2 ? static_cast<std::uint8_t>(m) : 0;
    d.line_mode = line_mode(p);
    return line_mix_diagram(d);
}

// Used by both the Mix card and the summary strip, so the caller passes in whether the mode has a
// single line and the knob should be disabled.
Element fine_knob(const QvGuiState& s, bool single) {
    return modulated(s, page_knob(s.handles.params->det_fine, "Fine", true, single), k_dest_detune);
}
Element rate_knob(const QvGuiState& s) {
    return modulated(s, page_knob(s.handles.params->vib_rate, "Rate"), k_dest_vibrato_rate);
}
Element depth_knob(const QvGuiState& s) {
    return modulated(s, page_knob(s.handles.params->vib_depth, "Depth"), k_dest_vibrato_depth);
}
Element gain_knob(const QvGuiState& s) { return as_editor_gestures(page_knob(s.handles.params->gain, "Gain")); }
Element out_chips(const QvGuiState& s) {
    static constexpr std::array<std::uint8_t, 2> k_targets = {k_dest_pitch, k_dest_amp};
    return as_editor_mod(wendral::modulation::mod_target_chips(s.mod, k_targets, s.handles.params->mod_slots));
}

// In a single-line mode there is nothing to detune or combine, so the modulation selector and the
// three detune knobs are disabled while the line selector stays usable.
Element mix_card(const QvGuiState& s) {
    const params::SynthParams& p = *s.handles.params;
    const std::uint8_t mode = line_mode(p);
    const bool single = single_line_mode(mode);

    // The order of the labels follows the mode numbers: the third entry is mode 2 and the fourth
    // mode 3.
    auto lines = selector(p.line_sel, labels({"1", "2", "1+2\xE2\x80\xB2", "1+1\xE2\x80\xB2"}),
                          {FontFamily::geist_mono, FontWeight::normal});
    auto modulation = selector(p.mod_sw, labels({"Off", "Ring", "Noise"}), {FontFamily::geist, FontWeight::normal}, single);
    std::vector<Element> detune;
    detune.push_back(as_editor_gestures(page_knob(p.det_oct, "Octave", true, single)));
    detune.push_back(fill_space());
    detune.push_back(as_editor_gestures(page_knob(p.det_note, "Note", true, single)));
    detune.push_back(fill_space());
    detune.push_back(fine_knob(s, single));

    auto content = runtime::column();
    content->spacing(theme::unit6()).width(Length::fill()).height(Length::fill());
    // Six children make five gaps, and main_page_view counts those five when it works out the
    // height of the top row. Adding or removing a row here means changing that sum as well.
    content->push(line_mix(p))
        .push(labelled_row("Lines", as_editor_gestures(std::move(lines))))
        .push(labelled_row("Mod", as_editor_gestures(std::move(modulation))))
        .push(panels::hdivider())
        .push(caption_text(detune_title(mode)))
        .push(centred_knob_row(std::move(detune)));
    auto c = card("Mix", panels::hint_text("how the lines combine"), std::move(content));
    c->width(Length::fixed(256.0f));
    return runtime::retained(std::move(c));
}

// Edits the envelope chosen by the tabs of the line panels. Two line numbers are at work: owner
// says whose settings are edited, selected whose voice the marker follows.
Element envelope_card(const QvGuiState& s) {
    const params::SynthParams& p = *s.handles.params;
    const std::uint8_t mode = line_mode(p);
    const std::uint64_t env = std::min<std::uint64_t>(s.selected_envelope, 2);
    // The two differ in one case: with the second line selected in mode 3, owner is 0 and selected
    // is 1. The timbre envelope is then the first line's, while the marker reads feed slot 4.
    const int selected = s.selected_line == 1 ? 1 : 0;
    const int owner = envelope_owner_line(s.selected_line, mode);
    // Taken from the owner, so in mode 3 the velocity and key-follow knobs also change the first
    // line's parameters, in step with the envelope shown.
    const params::LineParams& l = p.line(owner);

    wendral::widgets::QvEnvelopeEditor editor = envelope_editor(envelope_group(p, owner, env));
    editor.width = Length::fill();
    editor.height = Length::fill();
    editor.accent = palette::accent;
    // The live marker follows the selected line's voice, also where it plays line 1's envelope.
    const engine::EnvelopePositionsFeed* feed = s.handles.env_positions.get();
    // The level is tested before the stage is read, because a missing feed gives stage 0, which
    // looks like a real stage.
    if (const float level = feed_level(feed, selected, env); !std::isnan(level))
        editor.live = wendral::widgets::QvEnvelopeLive{feed_stage(feed, selected, env), level};
    // Captures the shared pointer instead of the raw one above, so the feed lives as long as the
    // callback. Line and envelope are fixed at build time; a new selection needs a rebuilt view.
    if (feed)
        editor.live_source = [feed = s.handles.env_positions, selected,
                              env]() -> std::optional<wendral::widgets::QvEnvelopeLive> {
            // Tested on each call, since a voice may start or stop between draws without the view
            // being rebuilt.
            const float level = feed_level(feed.get(), selected, env);
            if (std::isnan(level)) return std::nullopt;
            return wendral::widgets::QvEnvelopeLive{feed_stage(feed.get(), selected, env), level};
        };

    // The key-follow knob's place stays in the tree for the pitch envelope, which has none,
    // so the velocity knob keeps its own place.
    Element key_follow = runtime::space(Length::fixed(0.0f), Length::fixed(0.0f));
    // Only timbre (1) and amp (2) reach this choice. The gap below the knob is likewise added only
    // when there is one.
    if (env != 0) key_follow = as_editor_gestures(page_knob(env == 1 ? l.dcw_key_follow : l.dca_key_follow, "Key follow"));
    auto key_follow_box = runtime::container(std::move(key_follow));
    if (env != 0) key_follow_box->padding({0.0f, 0.0f, theme::unit12(), 0.0f});
    const karvel::params::IntParameter& velocity = env == 0 ? l.vel_pitch : env == 1 ? l.vel_wave : l.vel_amp;

    auto side = runtime::column();
    side->align_items(Alignment::center).height(Length::fill());
    side->push(fill_height())
        .push(std::move(key_follow_box))
        .push(as_editor_gestures(page_knob(velocity, "Velocity")))
        .push(fill_height());

    auto content = runtime::row();
    content->spacing(theme::unit12()).width(Length::fill()).height(Length::fill());
    content->push(as_editor_gestures(std::make_unique<wendral::widgets::QvEnvelopeEditor>(std::move(editor))))
        .push(std::move(side));

    // Left empty unless the second line is selected in mode 3, the one case where the settings
    // shown belong to the other line.
    Element note;
    if (s.selected_line == 1 && mode == 3) note = panels::hint_text("inherited from line 1");
    const std::string title = envelope_card_title(s.selected_line, env, mode);
    auto c = card(title, std::move(note), std::move(content));
    c->width(Length::fill());
    return runtime::retained(std::move(c));
}

// The preview is computed from the parameters when the card is built, so it does not follow a
// sounding voice.
Element vibrato_card(const QvGuiState& s) {
    const params::SynthParams& p = *s.handles.params;
    const VibratoPreviewInputs in = collect_vibrato_preview(p);
    const auto samples = vibrato_preview_samples(in);
    auto preview = std::make_unique<wendral::widgets::WaveformDisplay>(std::vector<float>(samples.begin(), samples.end()));
    preview->width = Length::fill();
    preview->height = Length::fixed(40.0f);
    preview->divisions = 1;
    preview->colour = palette::accent;
    preview->min_peak = 1.0f;

    auto waves = selector(p.vib_wave, vibrato_wave_options(0, 4), {FontFamily::geist, FontWeight::normal});
    std::vector<Element> knobs;
    knobs.push_back(rate_knob(s));
    knobs.push_back(depth_knob(s));
    knobs.push_back(as_editor_gestures(page_knob(p.vib_delay, "Delay")));

    auto content = runtime::column();
    content->spacing(theme::unit6()).width(Length::fill()).height(Length::fill());
    content->push(std::move(preview)).push(as_editor_gestures(std::move(waves))).push(centred_knob_row(std::move(knobs)));
    // Uses the clamped depth from the preview inputs, so the note says off exactly when the
    // preview is a flat line.
    auto c = card("Vibrato", panels::hint_text(in.depth > 0 ? "on pitch" : "off \xC2\xB7 depth 0"), std::move(content));
    c->width(Length::fixed(236.0f));
    return runtime::retained(std::move(c));
}

Element out_card(const QvGuiState& s) {
    const params::SynthParams& p = *s.handles.params;
    auto glide_on = std::make_unique<wendral::widgets::ParamToggle>(p.porta_on, "On");
    glide_on->accent = palette::accent;
    auto glide_row = runtime::row();
    glide_row->align_items(Alignment::center).width(Length::fill());
    glide_row->push(caption_text("Glide")).push(as_editor_gestures(std::move(glide_on)));

    // Switching glide off disables only the glide time knob; bend, octave and gain do not depend
    // on it.
    const bool glide_off = !p.porta_on.unmodulated_value();
    auto content = runtime::column();
    content->spacing(theme::unit6()).width(Length::fill()).height(Length::fill());
    content->push(std::move(glide_row))
        .push(fill_height())
        .push(spread_pair_row(as_editor_gestures(page_knob(p.porta_t, "Glide", false, glide_off)),
                              as_editor_gestures(page_knob(p.bend_rng, "Bend"))))
        .push(spread_pair_row(as_editor_gestures(page_knob(p.octave, "Octave", true)), gain_knob(s)))
        .push(fill_height());
    auto c = card("Out", out_chips(s), std::move(content));
    c->width(Length::fixed(170.0f));
    return runtime::retained(std::move(c));
}

// A box of fixed width around a section of the summary strip.
Element fixed_width(float width, Element child) {
    auto c = runtime::container(std::move(child));
    c->width(Length::fixed(width)).height(Length::fill());
    return c;
}

}  // namespace

// Adds up the three detune parameters in semitones, with 60 fine steps to one semitone: octave 1,
// note 2 and fine 30 give 12 + 2 + 0.5 = 14.5.
float detune_semitones(const params::SynthParams& p) {
    return static_cast<float>(p.det_oct.unmodulated_value() * 12 + p.det_note.unmodulated_value()) +
           static_cast<float>(p.det_fine.unmodulated_value()) / 60.0f;
}

// Values from 4 up count as single because line_mode folds unknown values into mode 0; the two
// must agree.
bool single_line_mode(std::uint8_t mode) { return mode == 0 || mode == 1 || mode >= 4; }

// The same rule as envelope_owner in line_role. Change both together, or the card would edit a
// different envelope from the one the tabs show.
int envelope_owner_line(std::uint64_t selected_line, std::uint8_t mode) { return selected_line == 1 && mode != 3 ? 1 : 0; }

std::string envelope_card_title(std::uint64_t selected_line, std::uint64_t envelope, std::uint8_t mode) {
    const char* line = selected_line != 1 ? "Line 1" : mode == 3 ? "Line 1\xE2\x80\xB2" : "Line 2";
    return std::string(line) + " \xC2\xB7 " + std::string(envelope_name(envelope)) + " envelope \xC2\xB7 " +
           std::string(envelope_chip(envelope));
}

// In single-line modes the title explains why the knobs under it are disabled.
std::string_view detune_title(std::uint8_t mode) {
    if (mode == 2) return "Detune \xC2\xB7 line 2";
    if (mode == 3) return "Detune \xC2\xB7 line 1\xE2\x80\xB2";
    return "Detune \xC2\xB7 two-line modes only";
}

// Limits rate, depth and delay to 0 to 99, the range the sampling code divides by, and replaces an
// unknown wave with 0. A rate of 120 becomes 99, but a wave of 7 becomes 0.
VibratoPreviewInputs collect_vibrato_preview(const params::SynthParams& p) {
    const std::int32_t w = p.vib_wave.unmodulated_value();
    return {std::clamp(p.vib_rate.unmodulated_value(), 0, 99), std::clamp(p.vib_depth.unmodulated_value(), 0, 99),
            std::clamp(p.vib_delay.unmodulated_value(), 0, 99), static_cast<std::uint8_t>(w >= 0 && w < 4 ? w : 0)};
}

// One cycle per unit of x, between -1 and 1. Wave 1 falls, 2 rises, 3 is a square and the rest a
// triangle.
float vibrato_icon_plot(std::uint8_t wave, float x) {
    // Subtracting the floor keeps the phase in 0 to 1 for negative x too: 2.25 and -0.75 both give
    // 0.25.
    const float f = x - std::floor(x);
    switch (wave < 4 ? wave : 0) {
        case 1: return 1.0f - 2.0f * f;
        case 2: return 2.0f * f - 1.0f;
        case 3: return f < 0.5f ? 1.0f : -1.0f;
        default:
            // The triangle's three pieces meet at their ends: it climbs from 0 to 1 at 0.25, drops
            // through 0 to -1 at 0.75 and returns to 0.
            if (f < 0.25f) return 4.0f * f;
            if (f < 0.75f) return 2.0f - 4.0f * f;
            return 4.0f * f - 4.0f;
    }
}

// Draws the vibrato over a width of 1. The delay moves the start as far as 0.45, and the rate sets
// 2 to 10 cycles per full width. Inputs are expected in 0 to 99, as collect_vibrato_preview
// delivers them.
std::array<float, k_vibrato_preview_samples> vibrato_preview_samples(const VibratoPreviewInputs& in) {
    const float a = static_cast<float>(in.delay) / 99.0f * 0.45f;
    const float d = static_cast<float>(in.depth) / 99.0f;
    const float c = static_cast<float>(in.rate) / 99.0f * 8.0f + 2.0f;
    std::array<float, k_vibrato_preview_samples> out{};
    // Needed because the amplitude below starts at 0.25: without this exit, depth 0 would still
    // draw a wave.
    if (!(d > 0.0f)) return out;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Dividing by one less than the count puts the last sample exactly at 1, which requires at
        // least two samples.
        const float x = static_cast<float>(i) / static_cast<float>(out.size() - 1);
        // Samples before the delay point keep the zero they were initialised with.
        if (x < a) continue;
        // The vibrato fades in over 0.15 of the width after its delay point.
        out[i] = (0.25f + 0.75f * d) * std::min((x - a) / 0.15f, 1.0f) * vibrato_icon_plot(in.wave, c * (x - a));
    }
    return out;
}

// The last argument is fixed at 1, so the icons look the same whatever the timbre is set to.
// Unknown waves draw as wave 0.
float waveform_icon_plot(std::uint8_t wave, float x) { return phase_distortion_shape(wave < 8 ? wave : 0, x, 1.0f); }

// Covers first up to but not including end, so 0 and 4 give the four waves.
std::vector<SegmentItem> vibrato_wave_options(std::uint8_t first, std::uint8_t end) {
    std::vector<SegmentItem> out;
    for (unsigned i = first; i < end; ++i) {
        const auto w = static_cast<std::uint8_t>(i < 4 ? i : 0);
        // The wave number is captured by value because the icon may be drawn long after the loop
        // has ended.
        out.push_back(SegmentItem::icon([w](float x) { return vibrato_icon_plot(w, x); }));
    }
    return out;
}

// The counterpart of vibrato_wave_options for the eight line waves; the line panels call it with 0
// and 8.
std::vector<SegmentItem> waveform_options(std::uint8_t first, std::uint8_t end) {
    std::vector<SegmentItem> out;
    for (unsigned i = first; i < end; ++i) {
        const auto w = static_cast<std::uint8_t>(i < 8 ? i : 0);
        out.push_back(SegmentItem::icon([w](float x) { return waveform_icon_plot(w, x); }));
    }
    return out;
}

Element caption_text(std::string_view text) {
    auto t = runtime::text(std::string(text));
    t->font(k_caption_font).size(10.5f).color(palette::hint_text);
    return t;
}

// The fixed caption width makes the controls of stacked rows start at the same place, as with
// Lines and Mod in the Mix card.
Element labelled_row(std::string_view caption, Element element) {
    auto t = runtime::text(std::string(caption));
    t->font(k_caption_font).size(10.5f).color(palette::hint_text).width(Length::fixed(44.0f));
    auto r = runtime::row();
    r->spacing(theme::unit8()).align_items(Alignment::center).width(Length::fill());
    r->push(std::move(t)).push(std::move(element));
    return r;
}

// Three equal spacers put the same gap before, between and after the two elements.
Element spread_pair_row(Element a, Element b) {
    auto r = runtime::row();
    r->width(Length::fill());
    r->push(fill_space()).push(std::move(a)).push(fill_space()).push(std::move(b)).push(fill_space());
    return r;
}

// Two overloads exist because integer and float parameters are separate types; all styling is left
// to configured.
std::unique_ptr<Knob> page_knob(const karvel::params::IntParameter& param, std::string_view label, bool bipolar,
                                bool disabled) {
    return configured(std::make_unique<Knob>(param), label, bipolar, disabled);
}

std::unique_ptr<Knob> page_knob(const karvel::params::FloatParameter& param, std::string_view label, bool bipolar,
                                bool disabled) {
    return configured(std::make_unique<Knob>(param), label, bipolar, disabled);
}

// For widgets that publish plain parameter gestures. Those built by the modulation helpers publish
// ModMsg and go through as_editor_mod instead.
Element as_editor_gestures(Element element) {
    return runtime::map<wendral::gestures::ParamGesture>(std::move(element), &EditorMessage::from_gesture);
}

Element as_editor_mod(Element element) {
    return runtime::map<wendral::modulation::ModMsg>(std::move(element), &EditorMessage::from_mod);
}

// Stacks two rows: the line panels beside the Mix card, and below them the Envelope, Vibrato and
// Out cards. The top row has a computed height and the bottom one takes what is left.
Element main_page_view(const QvGuiState& s) {
    auto lines = runtime::column();
    lines->spacing(3.0f).width(Length::fill()).height(Length::fill());
    lines->push(line_panel(s, 0)).push(line_panel(s, 1));
    // 296 high; with a larger UI scale it grows by what the scaled spacing adds to the Mix
    // card's column (its padding and five gaps), so the card's content still fits.
    const float grown = 2.0f * (theme::unit8() - 8.0f) + 5.0f * (theme::unit6() - 6.0f);
    auto top = runtime::row();
    // At the base scale the two units are 8 and 6 and nothing is added. If they were 10 and 7.5,
    // the row would grow by 2 * 2 + 5 * 1.5 = 11.5 to 307.5.
    top->spacing(3.0f).width(Length::fill()).height(Length::fixed(296.0f + grown));
    top->push(std::move(lines)).push(mix_card(s));

    auto bottom = runtime::row();
    bottom->spacing(3.0f).width(Length::fill()).height(Length::fill());
    bottom->push(envelope_card(s)).push(vibrato_card(s)).push(out_card(s));

    auto page = runtime::column();
    page->spacing(3.0f).width(Length::fill()).height(Length::fill());
    page->push(std::move(top)).push(std::move(bottom));
    return page;
}

// Condenses the page into one row. It reuses the knob, chip and diagram helpers of the cards, so
// both views act on the same parameters and destinations.
Element summary_strip_view(const QvGuiState& s) {
    const params::SynthParams& p = *s.handles.params;
    auto vibrato_knobs = runtime::row();
    vibrato_knobs->push(rate_knob(s)).push(depth_knob(s));
    auto vibrato = runtime::container(std::move(vibrato_knobs));
    vibrato->width(Length::fill()).align_x(Alignment::center);

    auto out_top = runtime::row();
    out_top->spacing(theme::unit8()).align_items(Alignment::center).width(Length::fill());
    out_top->push(panels::caption_label("Out")).push(out_chips(s));
    auto out_knobs = runtime::row();
    out_knobs->width(Length::fill());
    // A single spacer in front pushes both knobs to the right end of the column.
    out_knobs->push(fill_space()).push(fine_knob(s, single_line_mode(line_mode(p)))).push(gain_knob(s));
    auto out = runtime::column();
    // The caption, its rule and the chips are spaced in scaled units: the column grows with them,
    // or a large UI scale squeezes the caption to its first letter.
    out->spacing(theme::unit8()).width(Length::fixed(132.0f + 4.0f * (theme::unit8() - 8.0f)));
    out->push(std::move(out_top)).push(std::move(out_knobs));

    auto strip = runtime::row();
    strip->spacing(theme::unit12()).width(Length::fill()).height(Length::fill());
    // Mix, Vibrato and Out have set widths, so the two line headers share whatever width remains.
    strip->push(line_header(s, 0))
        .push(line_header(s, 1))
        .push(fixed_width(188.0f, panels::section_box("Mix", line_mix(p))))
        .push(fixed_width(96.0f, panels::section_box("Vibrato", std::move(vibrato))))
        .push(std::move(out));
    auto c = panels::panel_card(std::nullopt, nullptr, std::move(strip));
    c->width(Length::fill()).height(Length::fixed(150.0f));
    return runtime::retained(std::move(c));
}

}  // namespace tarnel::widgets::main_page
