// The modulation user interface in its states: the source strip (live values, a source armed,
// the full-matrix notice), target chips, modulated knobs with their arcs, rings and route
// popover, the source cards with the LFO and envelope panels, the ADSR editor with captions and
// the LFO shape view.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "editor_runtime/src/layout/container.h"
#include "editor_runtime/src/layout/flex.h"
#include "editor_runtime/src/widgets/text.h"
#include "karvel/src/params/env/adsr_params.h"
#include "karvel/src/params/lfo/lfo_params.h"
#include "tarnel/src/widgets/editor/mod_views_instrument.h"
#include "karvel/src/params/matrix/mod_slot_params.h"
#include "karvel/src/params/model/int_parameter.h"
#include "tools/gallery/gallery_page.h"
#include "tools/gallery/staged.h"
#include "wendral/src/modulation/modulated_knob.h"
#include "wendral/src/modulation/modulation_panel.h"
#include "wendral/src/modulation/source_strip.h"
#include "wendral/src/modulation/target_chips.h"
#include "wendral/src/source_panels/source_panels.h"
#include "wendral/src/widgets/controls/knob.h"
#include "wendral/src/widgets/envelope_lfo_views/adsr_editor.h"

namespace gallery {

namespace {

using namespace wendral::modulation;
using karvel::params::IntParameter;
using karvel::params::IntValueRange;
using karvel::params::matrix::ModSlotParams;
using runtime::Color;
using runtime::Element;
using runtime::Event;
using runtime::Length;
using runtime::Point;

// Holds everything the page reads: two sets of eight slots, the parameters under the knobs and
// panels, the two live feeds and the starting interface state. The constructor fills in the routes
// and live values, and build then only reads them.
struct Storage {
    // Slot numbers start at 1 while the defaults are indexed from 0, so slot 1 takes d[0] and slot
    // 8 takes d[7]. It is static because the member initialisers below call it while the object is
    // still being built.
    static std::array<ModSlotParams, 8> make_slots() {
        const auto& d = karvel::params::matrix::k_mod_slot_defaults;
        return std::array<ModSlotParams, 8>{ModSlotParams::make(1, d[0]), ModSlotParams::make(2, d[1]),
                                            ModSlotParams::make(3, d[2]), ModSlotParams::make(4, d[3]),
                                            ModSlotParams::make(5, d[4]), ModSlotParams::make(6, d[5]),
                                            ModSlotParams::make(7, d[6]), ModSlotParams::make(8, d[7])};
    }
    std::array<ModSlotParams, 8> slots = make_slots();
    // Routes into effect parameters whose full names share a long prefix.
    std::array<ModSlotParams, 8> fx_slots = make_slots();
    IntParameter depth{"Vib Depth", 40, IntValueRange::linear(0, 99)};
    IntParameter fine{"Detune Fine", 10, IntValueRange::linear(-60, 60)};
    IntParameter rate{"Vib Rate", 60, IntValueRange::linear(0, 99)};
    karvel::params::env::AdsrParams env = karvel::params::env::AdsrParams::make("Env 1", 0.05f, 0.4f, 0.6f, 0.8f);
    // Both LFOs have sync and delay parameters; only lfo_synced gets its sync set, in the
    // constructor.
    karvel::params::lfo::LfoParams lfo_free =
        karvel::params::lfo::LfoParams::make("LFO 1", 3.0f, karvel::params::lfo::LfoShape::tri).with_sync().with_delay();
    karvel::params::lfo::LfoParams lfo_synced =
        karvel::params::lfo::LfoParams::make("LFO 2", 1.0f, karvel::params::lfo::LfoShape::sample_hold)
            .with_sync()
            .with_delay();
    // The sizes match what the constructor stores: 13 source values here and 64 destination sums
    // below.
    std::shared_ptr<karvel::ModFeed> sources = std::make_shared<karvel::ModFeed>(13);
    std::shared_ptr<karvel::ModFeed> sums = std::make_shared<karvel::ModFeed>(64);
    // Must stay below `sources` and `sums`. Members are initialised in the order they are
    // declared, and this one is built from those two.
    ModUiState base = ModUiState::initial(sources, sums, tarnel::widgets::editor::mod_instrument());

    Storage() {
        // Fills one slot. Sources and destinations are numbers, the same ones build uses:
        // destination 8 is the Depth knob, 7 is Fine and 2 is Amp.
        auto route = [&](std::size_t i, int src, int dst, float amt, bool bypass = false) {
            slots[i].source.set_plain(src);
            slots[i].destination.set_plain(dst);
            slots[i].amount.set_plain(amt);
            slots[i].bypass.set_plain(bypass ? 1.0f : 0.0f);
        };
        route(0, 6, 8, 0.3f);                               // Mod wheel to Vibrato Depth
        route(1, 2, 8, 0.25f);                              // LFO 1 to Vibrato Depth
        route(2, 2, 1, 0.0625f);                            // LFO 1 to Pitch
        route(3, 0, 2, 0.5f);                               // Env 1 to Amp
        route(4, 3, 7, -0.4f);                              // LFO 2 to Detune
        route(5, 9, 2, 0.2f, true);                         // Random to Amp, bypassed
        const int fx[8] = {13, 14, 15, 20, 21, 30, 31, 3};  // Distortion, Flanger, EQ, Line 1 Timbre
        // Uses all eight slots, which is what brings up the full-matrix notice when a source is
        // armed. Sources repeat 0 to 3 and amounts climb from 0.1 to 0.8; slot index 5, for
        // example, gets source 1, destination 30 and amount 0.6.
        for (std::size_t i = 0; i < 8; ++i) {
            fx_slots[i].source.set_plain(static_cast<float>(i % 4));
            fx_slots[i].destination.set_plain(static_cast<float>(fx[i]));
            fx_slots[i].amount.set_plain(0.1f * static_cast<float>(i + 1));
        }
        lfo_synced.sync.set_plain(5);
        // Indexed by source number, so LFO 1, source 2, reads -0.6. Entry 7, at -1.4, is the only
        // one outside -1 to 1.
        const float values[13] = {0.8f, 0.2f, -0.6f, 0.35f, 0.9f, 0.5f, 0.0f, -1.4f, 0.1f, 0.45f, 0.0f, 1.0f, 0.0f};
        sources->store(values);
        std::vector<float> s(64, 0.0f);
        // Indexed by destination: live offsets for Depth and Fine. They are fixed numbers, not
        // worked out from the routes, so changing an amount above does not move them.
        s[8] = 0.12f;
        s[7] = -0.2f;
        sums->store(s);
    }
};

Element caption(const std::string& s, Color c = Color::hex(0x7e848c), float size = 11.0f) {
    auto t = runtime::text(s);
    t->font({runtime::FontFamily::geist_mono, runtime::FontWeight::medium}).size(size).color(c);
    return t;
}

// Wraps a control in Staged with the events it should receive and writes the name of the state
// below it. An empty event list with no cursor shows the control at rest.
Element cell(Element control, std::vector<Event> events, std::optional<Point> cursor, const std::string& state) {
    auto col = runtime::column();
    col->spacing(6).align_items(runtime::Alignment::center);
    col->push(std::make_unique<Staged>(std::move(control), std::move(events), cursor));
    col->push(caption(state, Color::hex(0x5a6068), 10.0f));
    return col;
}

// The heading stands to the left in a fixed width of 130, so the cells of every section start at
// the same x.
Element section(const std::string& title, std::vector<Element> cells, float spacing = 28.0f) {
    auto r = runtime::row();
    r->spacing(spacing).align_items(runtime::Alignment::start);
    auto head = runtime::container(caption(title, Color::hex(0x9aa0a8)));
    head->width(Length::fixed(130.0f)).padding({6, 0, 0, 0});
    r->push(std::move(head));
    for (auto& c : cells) r->push(std::move(c));
    return r;
}

// Returns the Knob itself rather than an Element, so a caller can still change its fields, as
// build does for the disabled one. `bipolar` is set for `fine`, whose range runs from -60 to 60.
std::unique_ptr<wendral::widgets::Knob> knob(const IntParameter& p, const char* label, bool bipolar = false) {
    auto k = std::make_unique<wendral::widgets::Knob>(p);
    k->diameter = 40.0f;
    k->label = label;
    k->bipolar = bipolar;
    return k;
}

// Builds the whole page from top to bottom. Each state shown is a copy of s.base with a field or
// two changed, so one example does not affect the next.
Element build(Storage& s) {
    const ModSlots slots = s.slots;
    auto page = runtime::column();
    page->spacing(22).padding(runtime::Padding::all(24)).width(Length::fixed(1160));
    page->push(caption("Modulation", Color::hex(0xe9ebee), 13.0f));

    auto strips = runtime::column();
    strips->spacing(10).width(Length::fixed(1000));
    strips->push(mod_strip(s.base, slots));
    ModUiState armed = s.base;
    armed.armed = 2;
    strips->push(mod_strip(armed, slots));
    ModUiState notice = s.base;
    // The expiry is set an hour ahead so that the notice is still current when the page is drawn.
    notice.notice = ModUiState::Notice{full_matrix_notice(), ModUiState::Clock::now() + std::chrono::hours(1)};
    strips->push(mod_strip(notice, slots));
    strips->push(mod_strip(notice, slots, StripPage::modulation));  // on the page "Mod page" leads to
    // Armed while every slot is used: the notice in the banner's place, on another page and on
    // the modulation page.
    strips->push(mod_strip(armed, s.fx_slots));
    strips->push(mod_strip(armed, s.fx_slots, StripPage::modulation));
    // The lambda is there to move the element into a vector. The items of a braced list are const
    // and could only be copied.
    page->push(section("Source strip", [&] {
        std::vector<Element> v;
        v.push_back(std::move(strips));
        return v;
    }()));

    const std::uint8_t chips[] = {1, 2, 3, 5};
    std::vector<Element> chip_cells;
    chip_cells.push_back(cell(mod_target_chips(s.base, chips, slots), {}, std::nullopt, "routes"));
    ModUiState drag = s.base;
    // LFO 2 is source 3 and Amp is destination 2. Two of the knobs further down reuse this state,
    // so a change here alters them as well.
    drag.dragged = 3;
    drag.hovered_dest = 2;
    chip_cells.push_back(cell(mod_target_chips(drag, chips, slots), {}, std::nullopt, "LFO 2 dragged over Amp"));
    ModUiState arm = s.base;
    arm.armed = 0;
    chip_cells.push_back(cell(mod_target_chips(arm, chips, slots), {}, std::nullopt, "Env 1 armed"));
    page->push(section("Target chips", std::move(chip_cells)));

    std::vector<Element> knobs;
    knobs.push_back(cell(modulated_knob(s.base, knob(s.depth, "Depth"), 8, slots), {}, std::nullopt, "two sources, live"));
    knobs.push_back(cell(modulated_knob(s.base, knob(s.fine, "Fine", true), 7, slots), {}, std::nullopt, "one source"));
    // None of the six routes set in the constructor goes to destination 9, so this shows a knob
    // without those routes while a source is dragged.
    knobs.push_back(cell(modulated_knob(drag, knob(s.rate, "Rate"), 9, slots), {}, std::nullopt, "source dragged"));
    ModUiState lit = s.base;
    // Source 3 has a route into destination 7, so hovering that source lights the Fine knob.
    lit.hovered_source = 3;
    knobs.push_back(cell(modulated_knob(lit, knob(s.fine, "Fine", true), 7, slots), {}, std::nullopt, "lit"));
    ModUiState armed_lfo = s.base;
    armed_lfo.armed = 3;
    knobs.push_back(cell(modulated_knob(armed_lfo, knob(s.depth, "Depth"), 8, slots), {Event::cursor_moved_to({26, 20})},
                         Point{26, 20}, "LFO 2 armed, hovered"));
    // The same pointer move over the same knob as in the cell before. With no source armed it
    // opens the route popover instead.
    knobs.push_back(cell(modulated_knob(s.base, knob(s.depth, "Depth"), 8, slots), {Event::cursor_moved_to({26, 20})},
                         Point{26, 20}, "route popover"));
    auto disabled = knob(s.fine, "Fine", true);
    // Has to be set before the knob is moved into modulated_knob, since the pointer is empty
    // afterwards.
    disabled->disabled = true;
    knobs.push_back(cell(modulated_knob(drag, std::move(disabled), 7, slots), {}, std::nullopt, "disabled, dragged"));
    page->push(section("Modulated knobs", std::move(knobs), 40.0f));

    // Taken once and shared by the three source cards, so they all show the same routes. The 0, 2
    // and 3 passed with the names are source numbers.
    const ModSnapshot snap = mod_slot_snapshot(slots);
    auto cards = runtime::row();
    cards->spacing(3).width(Length::fixed(1000)).height(Length::fixed(220));
    cards->push(
        source_card(*s.base.instrument, snap, "Env 1", 0, wendral::source_panels::env_source_panel(s.env, s.base.accent)));
    cards->push(source_card(*s.base.instrument, snap, "LFO 1", 2,
                            wendral::source_panels::lfo_source_panel(s.lfo_free, s.base.accent)));
    cards->push(source_card(*s.base.instrument, snap, "LFO 2", 3,
                            wendral::source_panels::lfo_source_panel(s.lfo_synced, s.base.accent)));
    // Slot indexes, not slot numbers: the eight effect routes split into two groups of four, side
    // by side.
    const std::size_t left[] = {0, 1, 2, 3}, right[] = {4, 5, 6, 7};
    auto routes = runtime::row();
    routes->spacing(12).width(Length::fixed(1000));
    routes->push(route_cards(4, s.base, s.fx_slots, left)).push(route_cards(4, s.base, s.fx_slots, right));
    page->push(section("Route cards", [&] {
        std::vector<Element> v;
        v.push_back(std::move(routes));
        return v;
    }()));

    // The cards were put together before the route cards but come after them on the page, because
    // the order of the push calls decides.
    page->push(section("Source cards", [&] {
        std::vector<Element> v;
        v.push_back(std::move(cards));
        return v;
    }()));

    auto adsr = std::make_unique<wendral::widgets::AdsrEditor>(s.env.attack, s.env.decay, s.env.sustain, s.env.release);
    adsr->width = Length::fixed(520);
    adsr->height = Length::fixed(90);
    adsr->captions = true;
    adsr->color = Color::hex(0x22c9dc);
    std::vector<Element> editors;
    // The event's x works out as 12 + 0.26 * 200 = 64, the same place as the cursor's 64, 12.
    // Change both together.
    editors.push_back(cell(std::move(adsr), {Event::cursor_moved_to({12 + 0.26f * 200, 12})}, Point{64, 12},
                           "with captions, attack hovered"));
    page->push(section("ADSR editor", std::move(editors)));
    return page;
}

}  // namespace

Page modulation_page() {
    auto storage = std::make_shared<Storage>();
    Page page;
    // The width equals the 1160 that build fixes for its column. The height is not computed from
    // the sections, so adding one may mean raising it.
    page.size = {1160.0f, 960.0f};
    // The view holds a plain pointer; page.storage is what keeps the Storage alive once this
    // function returns.
    page.view = [s = storage.get()] { return build(*s); };
    page.storage = storage;
    return page;
}

}  // namespace gallery
