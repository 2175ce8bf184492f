// The parameter controls in their states: knobs of the three kinds (normal, hovered, pressed,
// disabled, modulated, armed), segmented rows and grids, toggles, the tab button, the slider,
// the waveform display and the envelope editor.
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "editor_runtime/src/layout/container.h"
#include "editor_runtime/src/layout/flex.h"
#include "editor_runtime/src/widgets/button.h"
#include "editor_runtime/src/widgets/text.h"
#include "karvel/src/params/model/bool_parameter.h"
#include "karvel/src/params/model/enum_parameter.h"
#include "karvel/src/params/model/float_parameter.h"
#include "karvel/src/params/model/int_parameter.h"
#include "tarnel/src/params/qv_envelope_params.h"
#include "tarnel/src/widgets/main_page/envelope_editor.h"
#include "tarnel/src/voice/phase_distortion.h"
#include "tools/gallery/gallery_page.h"
#include "tools/gallery/staged.h"
#include "wendral/src/panels/panel_styles.h"
#include "wendral/src/widgets/controls/knob.h"
#include "wendral/src/widgets/controls/param_slider.h"
#include "wendral/src/widgets/controls/param_toggle.h"
#include "wendral/src/widgets/controls/segmented.h"
#include "wendral/src/widgets/envelope_lfo_views/qv_envelope_editor.h"
#include "wendral/src/widgets/signal_views/waveform_display.h"

namespace gallery {

namespace {

using namespace wendral::widgets;
using karvel::params::BoolParameter;
using karvel::params::EnumParameter;
using karvel::params::FloatParameter;
using karvel::params::IntParameter;
using karvel::params::IntValueRange;
using karvel::params::ValueRange;
using runtime::Color;
using runtime::Element;
using runtime::Event;
using runtime::Length;
using runtime::MouseButton;
using runtime::Point;

// Sets the width of each section's title column, so that the cells of all rows start at the same
// x.
constexpr float k_caption_width = 150.0f;
constexpr float k_cell_width = 112.0f;
constexpr float k_gap = 14.0f;
constexpr Color k_cyan = Color::hex(0x22c9dc);
constexpr Color k_violet = Color::hex(0xa77bff);

constexpr std::array<std::string_view, 13> k_divisions{"Hz",   "1/1",  "1/2",  "1/4",  "1/8",  "1/16", "1/32",
                                                       "1/2T", "1/4T", "1/8T", "1/2D", "1/4D", "1/8D"};
constexpr std::array<std::string_view, 3> k_line_mods{"Off", "Ring", "Noise"};
// The order is the wave number: wave_icons passes the index to phase_distortion_transfer, and
// pd_cycles(6, ...) is captioned with entry 6, "Reso 2". Reordering the names alone would mislabel
// the icons.
constexpr std::array<std::string_view, 8> k_waves{"Saw",       "Square", "Pulse",  "Double Sine",
                                                  "Saw-Pulse", "Reso 1", "Reso 2", "Reso 3"};
// The order must match the cases of lfo_shape, which draws the icons by the same index.
constexpr std::array<std::string_view, 6> k_lfo_shapes{"Triangle", "Sine", "Saw Up", "Saw Down", "Square", "S&H"};

// What the controls read, alive while the page is drawn.
struct Storage {
    // The controls are built from references or pointers to these parameters, so they must outlive
    // each element tree made by build.
    FloatParameter rate = FloatParameter("LFO Rate", 2.0f, ValueRange::skewed(0.05f, 20.0f, 0.3f)).with_unit(" Hz");
    IntParameter detune{"Detune Fine", 4, IntValueRange::linear(-60, 60)};
    EnumParameter sync{"LFO Sync", 0, k_divisions, k_divisions};
    FloatParameter amount{"Amount", 0.0f, ValueRange::linear(-1.0f, 1.0f)};
    EnumParameter line_mod{"Line Mod", 0, k_line_mods, k_line_mods};
    EnumParameter wave{"L1 Wave", 0, k_waves, k_waves};
    EnumParameter lfo_shape{"LFO Shape", 0, k_lfo_shapes, k_lfo_shapes};
    // Two switches, one off and one on, because a toggle shows its parameter's value and one
    // parameter could not show both states on the same page.
    BoolParameter glide{"Glide", false};
    BoolParameter glide_on{"Glide On", true};
    tarnel::params::QvEnvelopeParams env = tarnel::params::QvEnvelopeParams::make_shaped(
        "L1 DCA Env", tarnel::params::QvEnvelopeKind::amplitude, 90, 60, 75, 45);

    // Moves the values off their defaults so that the controls show something distinct. For the
    // enums the number is an index: sync 4 is "1/8", line_mod 1 is "Ring", wave 5 is "Reso 1" and
    // lfo_shape 2 is "Saw Up".
    Storage() {
        rate.set_plain(3.5f);
        detune.set_plain(18.0f);
        sync.set_plain(4.0f);
        // slider_section has the matching thumb position written out as a number, so a new value
        // here needs a new one there.
        amount.set_plain(0.35f);
        line_mod.set_plain(1.0f);
        wave.set_plain(5.0f);
        lfo_shape.set_plain(2.0f);
    }
};

// Points are measured from the control's own top left corner, not from the page's.
Event move(float x, float y) { return Event::cursor_moved_to({x, y}); }
// No release event is ever built on this page, so a control whose events include a press stays
// held down in the picture.
Event press(float x, float y) { return Event::pressed(MouseButton::left, {x, y}); }

Element caption(const std::string& s, Color c = Color::hex(0x7e848c), float size = 11.0f) {
    auto t = runtime::text(s);
    t->font({runtime::FontFamily::geist_mono, runtime::FontWeight::medium}).size(size).color(c);
    return t;
}

// One state of one control: the control staged by its events, its state named below it.
Element cell(Element control, std::vector<Event> events, std::optional<Point> cursor, const std::string& state,
             float width = k_cell_width) {
    auto col = runtime::column();
    col->spacing(6).align_items(runtime::Alignment::center).width(Length::fixed(width));
    // Ownership of the control passes to Staged, so each cell needs a freshly built one. A resting
    // state is given with no events and no cursor.
    col->push(std::make_unique<Staged>(std::move(control), std::move(events), cursor));
    col->push(caption(state, Color::hex(0x5a6068), 10.0f));
    return col;
}

Element section(const std::string& title, std::vector<Element> cells) {
    auto r = runtime::row();
    r->spacing(k_gap).align_items(runtime::Alignment::start);
    auto head = runtime::container(caption(title, Color::hex(0x9aa0a8)));
    head->width(Length::fixed(k_caption_width)).padding({6, 0, 0, 0});
    r->push(std::move(head));
    // Elements are owning pointers, so they are moved out of the vector, which is taken by value
    // for this reason.
    for (auto& c : cells) r->push(std::move(c));
    return r;
}

// The three knobs share their states; `make` builds the knob of the row.
template <typename Make>
Element knob_row(const std::string& title, Make make, Storage& s) {
    // Builds a new knob for each cell and lets `setup` change just the fields that make up its
    // state.
    const auto knob = [&](auto&& setup) {
        std::unique_ptr<Knob> k = make();
        setup(*k);
        return k;
    };
    // Measures a throwaway knob. The dial sits at the top of the widget, so its centre is half the
    // diameter down, not half the height: a knob of diameter 40 has it at y = 20.
    const Point centre = [&] {
        auto k = make();
        return Point{k->fixed_size().width * 0.5f, k->diameter * 0.5f};
    }();
    // Has to agree with the radius the knob draws its arc at, or the pointer of the "modulated"
    // cell misses the ring. For diameter 40 it is 20 - 6 = 14.
    const float ring = make()->diameter * 0.5f - 6.0f;  // the modulation arc's radius
    std::vector<Element> cells;
    cells.push_back(cell(knob([](Knob&) {}), {}, std::nullopt, "normal"));
    cells.push_back(cell(knob([](Knob&) {}), {move(centre.x, centre.y)}, centre, "hovered"));
    // The second move, 8 pixels above the press, turns the press into a drag.
    cells.push_back(cell(knob([](Knob&) {}),
                         {move(centre.x, centre.y), press(centre.x, centre.y), move(centre.x, centre.y - 8)}, centre,
                         "pressed"));
    // Gets the same pointer as the hovered cell, so the two can be compared for any reaction that
    // a disabled knob should not show.
    cells.push_back(cell(knob([](Knob& k) { k.disabled = true; }), {move(centre.x, centre.y)}, centre, "disabled"));
    // The top of the arc. The radius is half the diameter less 6, so this is y = 6 for all three
    // knob sizes.
    const Point on_ring{centre.x, centre.y - ring};
    // The live value of 0.62 lies inside the range from 0.25 to 0.8, so it is shown within the
    // modulated span. ring_param points into Storage, which outlives the knob.
    cells.push_back(cell(knob([&](Knob& k) {
                             k.mod_range = KnobModRange{{k_cyan}, 0.25f, 0.8f};
                             k.live_value = 0.62f;
                             k.ring_param = &s.amount;
                             k.selected = true;
                         }),
                         {move(on_ring.x, on_ring.y)}, on_ring, "modulated"));
    // Two colours in the range stand for two modulation sources, and the dashed ring repeats the
    // second one. The armed route uses the same amount parameter as the slider.
    cells.push_back(cell(knob([&](Knob& k) {
                             k.mod_range = KnobModRange{{k_cyan, k_violet}, 0.1f, 0.55f};
                             k.dashed_ring = k_violet;
                             k.armed = KnobArmedRoute{{}, {}, s.amount};
                         }),
                         {move(centre.x, centre.y)}, centre, "armed"));
    return section(title, std::move(cells));
}

// Gives one cycle for t from 0 to 1, with values from -1 to 1. t must not be negative, since the
// stepped shape uses it as an array index.
float lfo_shape(int shape, float t) {
    switch (shape) {
        // Starts at -1, crosses 0 at t = 0.25, peaks at 1 for t = 0.5 and is back at -1 for t = 1.
        case 0: return 1.0f - 4.0f * std::abs(t - 0.5f) - 0.0f;  // triangle
        case 1: return std::sin(6.2831853f * t);
        case 2: return 2.0f * t - 1.0f;
        case 3: return 1.0f - 2.0f * t;
        case 4: return t < 0.5f ? 1.0f : -1.0f;
        default: {
            static constexpr float steps[] = {0.2f, -0.7f, 0.9f, -0.1f, 0.5f, -0.9f};
            // The modulo matters at the very end: t = 1 gives index 6, which wraps to the first
            // step instead of reading past the array.
            return steps[static_cast<int>(t * 6.0f) % 6];
        }
    }
}

std::vector<SegmentItem> wave_icons() {
    std::vector<SegmentItem> items;
    // The icon's function is called after this loop has ended, so w is captured by value; a
    // reference would dangle.
    for (std::uint8_t w = 0; w < 8; ++w)
        items.push_back(SegmentItem::icon([w](float t) { return tarnel::voice::phase_distortion_transfer(w, t, 0.5f); }));
    return items;
}

std::vector<SegmentItem> lfo_icons() {
    std::vector<SegmentItem> items;
    items.reserve(6);
    // Captures i by value for the same reason as in wave_icons. The count of 6 has to match
    // k_lfo_shapes.
    for (int i = 0; i < 6; ++i) items.push_back(SegmentItem::icon([i](float t) { return lfo_shape(i, t); }));
    return items;
}

std::vector<SegmentItem> labels(std::initializer_list<const char*> texts) {
    std::vector<SegmentItem> items;
    for (const char* t : texts) items.push_back(SegmentItem::label(t));
    return items;
}

// Segmented controls: normal, hovered (over segment `hover`), disabled.
template <typename Make>
Element segmented_row(const std::string& title, Make make, Point hover, float width) {
    // `make` takes the disabled flag and returns a new control each time. The disabled cell gets
    // the same pointer as the hovered one, so any hover effect left on it would be visible.
    std::vector<Element> cells;
    cells.push_back(cell(make(false), {}, std::nullopt, "normal", width));
    cells.push_back(cell(make(false), {move(hover.x, hover.y)}, hover, "hovered", width));
    cells.push_back(cell(make(true), {move(hover.x, hover.y)}, hover, "disabled", width));
    return section(title, std::move(cells));
}

// One cycle of a phase-distortion wave, as the oscillator makes it.
std::vector<float> pd_cycles(std::uint8_t wave, float amount, int cycles, int n) {
    // The phase runs from 0 up to, but not including, `cycles`, and is passed on without wrapping.
    // With 2 cycles in 320 samples each takes 160, so sample 160 has phase 1.0. Working from the
    // index avoids the error that adding up a step would build.
    std::vector<float> out(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        out[static_cast<std::size_t>(i)] =
            tarnel::voice::phase_distortion_transfer(wave, static_cast<float>(i * cycles) / static_cast<float>(n), amount);
    return out;
}

void push_toggle_sections(runtime::Flex& page, Storage& s) {
    for (bool compact : {false, true}) {
        // Captures `compact` by reference, which is fine because the toggles are all built within
        // the same pass of the loop.
        const auto toggle = [&](const BoolParameter& p) {
            auto t = std::make_unique<ParamToggle>(p, "On");
            t->compact = compact;
            return t;
        };
        std::vector<Element> cells;
        cells.push_back(cell(toggle(s.glide), {}, std::nullopt, "off"));
        cells.push_back(cell(toggle(s.glide), {move(20, 9)}, Point{20, 9}, "hovered"));
        cells.push_back(cell(toggle(s.glide), {move(20, 9), press(20, 9)}, Point{20, 9}, "pressed"));
        // Uses the second switch, so no event is needed to turn it on.
        cells.push_back(cell(toggle(s.glide_on), {}, std::nullopt, "on"));
        page.push(section(compact ? "Toggle, compact" : "Toggle", std::move(cells)));
    }
}

// The tab button of the preset browser's "Clear" and character chips: enabled, hovered,
// pressed, selected, and disabled (no press message).
Element tab_button_section() {
    // The two flags act separately: `selected` picks the style, while `enabled` decides only
    // whether there is a press message. The style is wrapped so that a button without one is drawn
    // faded.
    const auto tab = [](bool selected, bool enabled) {
        auto t = runtime::text("Clear");
        t->size(11.0f);
        auto b = runtime::button(std::move(t));
        b->padding({1.0f, 7.0f, 1.0f, 7.0f})
            .style(wendral::panels::faded_when_disabled(wendral::panels::tab_button(selected)));
        // The message value is a placeholder; what counts is that one is set.
        if (enabled) b->on_press(0);
        return b;
    };
    const Point at{20, 8};
    std::vector<Element> cells;
    cells.push_back(cell(tab(false, true), {}, std::nullopt, "normal"));
    cells.push_back(cell(tab(false, true), {move(at.x, at.y)}, at, "hovered"));
    cells.push_back(cell(tab(false, true), {move(at.x, at.y), press(at.x, at.y)}, at, "pressed"));
    cells.push_back(cell(tab(true, true), {}, std::nullopt, "selected"));
    cells.push_back(cell(tab(false, false), {move(at.x, at.y)}, at, "disabled"));
    return section("Tab button", std::move(cells));
}

Element slider_section(Storage& s) {
    const auto slider = [&](bool disabled) {
        auto sl = std::make_unique<ParamSlider>(s.amount);
        sl->width = Length::fixed(100);
        sl->disabled = disabled;
        return sl;
    };
    // The amount of 0.35 in the range -1 to 1 is (0.35 + 1) / 2 = 0.675 of the way. The thumb
    // travels 88 of the slider's 100 pixels, with 6 kept free at each end, so its centre is at 6 +
    // 59.4 = 65.4.
    const float thumb = 6.0f + 0.675f * 88.0f;
    std::vector<Element> cells;
    cells.push_back(cell(slider(false), {}, std::nullopt, "normal"));
    cells.push_back(cell(slider(false), {move(thumb, 6)}, Point{thumb, 6}, "hovered"));
    cells.push_back(cell(slider(false), {move(thumb, 6), press(thumb, 6)}, Point{thumb, 6}, "pressed"));
    cells.push_back(cell(slider(true), {}, std::nullopt, "disabled"));
    return section("Slider", std::move(cells));
}

Element waveform_section() {
    const auto display = [](std::vector<float> samples, std::uint32_t divisions, float min_peak) {
        auto w = std::make_unique<WaveformDisplay>(std::move(samples));
        w->width = Length::fixed(220);
        w->divisions = divisions;
        w->min_peak = min_peak;
        return w;
    };
    std::vector<float> triangle(160);
    // 80 samples make a cycle, so 160 hold two. The quarter-cycle shift starts the curve at zero
    // and rising: sample 0 has t = 0.25 and value 0, sample 20 has t = 0.5 and the peak of 0.8.
    for (std::size_t i = 0; i < triangle.size(); ++i)
        triangle[i] = lfo_shape(0, std::fmod(static_cast<float>(i) / 80.0f + 0.25f, 1.0f)) * 0.8f;
    std::vector<Element> cells;
    cells.push_back(cell(display(triangle, 1, 1.0f), {}, std::nullopt, "vibrato preview", 220));
    // The triangle above is a plain copy of an LFO shape, whereas this and the next display take
    // their samples from the voice code's own transfer function.
    cells.push_back(cell(display(pd_cycles(6, 0.8f, 2, 320), 4, 1.0f), {}, std::nullopt, "Reso 2, 4 divisions", 220));
    cells.push_back(cell(display(pd_cycles(1, 0.6f, 3, 240), 1, 2.0f), {}, std::nullopt, "min peak 2", 220));
    return section("Waveform display", std::move(cells));
}

Element envelope_section(Storage& s) {
    // Used both for the editors' fixed size and for the rectangle the points are computed in. The
    // two must stay equal, or the staged pointer would miss the points.
    const float w = 380.0f, h = 280.0f;
    const auto editor = [&](bool with_live) {
        auto e = std::make_unique<QvEnvelopeEditor>(tarnel::widgets::main_page::envelope_editor(s.env));
        e->width = Length::fixed(w);
        e->height = Length::fixed(h);
        if (with_live) e->live = QvEnvelopeLive{1.4f, 0.82f};
        return e;
    };
    // An editor that is never shown is asked where its points lie, so the events below follow any
    // change to the envelope or its layout. At least three points are needed.
    const auto points = editor(false)->points({0, 0, w, h});
    const Point p1 = points[1], p2 = points[2];
    std::vector<Element> cells;
    cells.push_back(cell(editor(true), {}, std::nullopt, "normal, live marker", w));
    // The pointer is set 3 right and 2 below the point, to show that it is picked up from nearby
    // and not only from dead centre.
    cells.push_back(cell(editor(false), {move(p1.x + 3, p1.y + 2)}, Point{p1.x + 3, p1.y + 2}, "point hovered", w));
    // Presses on the point and moves 12 left and 20 up without letting go; the cursor is given at
    // the end of the drag.
    cells.push_back(cell(editor(false), {move(p2.x, p2.y), press(p2.x, p2.y), move(p2.x - 12, p2.y - 20)},
                         Point{p2.x - 12, p2.y - 20}, "point dragged", w));
    return section("Envelope editor", std::move(cells));
}

// Makes a new element tree on each call and keeps nothing itself; the values come from the Storage
// passed in. The lambdas capture it by reference and are used up before the call returns.
Element build(Storage& s) {
    auto page = runtime::column();
    page->spacing(22).padding(runtime::Padding::all(24));
    page->push(caption("Parameter controls", Color::hex(0xe9ebee), 13.0f));

    page->push(knob_row(
        "Knob, float",
        [&] {
            auto k = std::make_unique<Knob>(s.rate);
            k->diameter = 40.0f;
            k->label = "Rate";
            return k;
        },
        s));
    // The range of -60 to 60 has its zero in the middle, which is what the bipolar display is for.
    // The stored 18 lies at (18 + 60) / 120 = 0.65 of the range.
    page->push(knob_row(
        "Knob, int, bipolar",
        [&] {
            auto k = std::make_unique<Knob>(s.detune);
            k->diameter = 48.0f;
            k->label = "Fine";
            k->bipolar = true;
            return k;
        },
        s));
    // The smallest knob, with its value shown instead of a label and a colour of its own, so the
    // row covers options the other two leave at their defaults.
    page->push(knob_row(
        "Knob, enum",
        [&] {
            auto k = std::make_unique<Knob>(s.sync);
            k->diameter = 32.0f;
            k->show_value = true;
            k->color = k_cyan;
            return k;
        },
        s));

    // With three equal segments of 50 pixels, x = 125 falls in the third, "Noise", while "Ring" is
    // selected, so hover and selection can be told apart.
    page->push(segmented_row(
        "Segmented, labels",
        [&](bool disabled) {
            auto g = std::make_unique<Segmented>(s.line_mod, labels({"Off", "Ring", "Noise"}));
            g->width = Length::fixed(150);
            g->disabled = disabled;
            return g;
        },
        {125, 14}, 150));
    // Eight equal segments of 30 pixels put x = 45 in the second, well away from the selected
    // sixth.
    page->push(segmented_row(
        "Segmented, icons",
        [&](bool disabled) {
            auto g = std::make_unique<Segmented>(s.wave, wave_icons());
            g->width = Length::fixed(240);
            g->disabled = disabled;
            return g;
        },
        {45, 14}, 240));
    // Three columns of 60 pixels and rows of 20 put (150, 34) in the last column of the second
    // row, below the selected "Saw Up" in the first.
    page->push(segmented_row(
        "Segmented, grid",
        [&](bool disabled) {
            auto g = std::make_unique<Segmented>(s.lfo_shape, lfo_icons());
            g->columns = 3;
            g->row_height = 20.0f;
            g->width = Length::fixed(180);
            g->disabled = disabled;
            return g;
        },
        {150, 34}, 180));

    push_toggle_sections(*page, s);
    page->push(tab_button_section());
    page->push(slider_section(s));
    page->push(waveform_section());
    page->push(envelope_section(s));
    return page;
}

}  // namespace

Page controls_page() {
    // Held by a shared pointer because the page outlives this function: the builder keeps only a
    // reference, and the copy stored in the Page keeps the object alive. Being on the heap, it
    // stays put when the Page is moved.
    auto storage = std::make_shared<Storage>();
    Storage& s = *storage;
    // The width has to hold the widest row, the envelope editors: 150 for the title plus 3 x (14 +
    // 380) is 1332, and 24 of padding on each side makes 1380.
    return {{1400, 1250}, [&s] { return build(s); }, storage};
}

}  // namespace gallery
