/*
 * Works out what the modulation matrix does to one destination and puts it on that destination's
 * knob: swing range, live dot, ring, armed click and drag, popover and hover. Integer and effect
 * knobs take the same path: the caller builds an end_of function that turns a summed modulation
 * into a knob position, knob_modulation reads the slots and the UI state with it, and assemble
 * moves the result into the knob and wraps it. Nothing here writes a parameter or the state;
 * changes leave as messages. The view shows the slots as they were when it was built, but the live
 * dot reads its feed again as it is drawn.
 */
#include "wendral/src/modulation/modulated_knob.h"

#include <algorithm>
#include <cmath>

#include "editor_runtime/src/core/map.h"
#include "editor_runtime/src/layout/container.h"
#include "editor_runtime/src/layout/flex.h"
#include "editor_runtime/src/overlays/tooltip.h"
#include "editor_runtime/src/widgets/mouse_area.h"
#include "editor_runtime/src/widgets/text.h"
#include "karvel/src/params/fx/fx_mod_targets.h"
#include "karvel/src/util/numeric.h"
#include "wendral/src/modulation/amount_bar.h"
#include "wendral/src/modulation/source_strip.h"
#include "wendral/src/panels/panel_styles.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/theme/scaling.h"

namespace wendral::modulation {

namespace palette = theme::palette;

using karvel::params::FloatParameter;
using karvel::params::IntParameter;
using karvel::params::ParamRef;
using runtime::Alignment;
using runtime::Color;
using runtime::Element;
using runtime::Length;

namespace {

// What the modulation of one destination gives its knob.
struct KnobModulation {
    // In knob positions, so after end_of. Empty means that no route counts; a range of zero width
    // means that routes exist but swing nothing, as when they are bypassed.
    std::optional<widgets::KnobModRange> range;
    std::optional<float> live;
    std::function<std::optional<float>()> live_source;  // the live value as the dot is drawn
    bool selected = false;
    std::optional<Color> dashed;
    // The amount that dragging the ring edits, owned by the slots: the first route's, or null
    // without a route or while a source is armed.
    const FloatParameter* ring = nullptr;
    std::optional<widgets::KnobArmedRoute> armed;
    std::vector<RouteEntry> routes;
    std::optional<std::string> hint;
};

// `end_of(x)` turns a summed modulation x into a normalized position on the knob; it is kept
// by the live dot, which reads the sum as it is drawn.
template <typename EndOf>
KnobModulation knob_modulation(const ModUiState& state, ModSlots slots, std::uint8_t d, EndOf end_of) {
    KnobModulation m;
    // The range, the armed edits and the highlight below share this one reading of the slots, so
    // they agree on which routes exist.
    const ModSnapshot snap = mod_slot_snapshot(slots);
    const std::uint8_t dest[1] = {d};
    m.routes = routes_to_destinations(snap, dest);

    // Range: the armed source's routes while one is armed, else every route into d.
    float low = 0.0f, high = 0.0f;
    // Tells a route without swing from no route at all: a single bypassed route adds (0, 0) yet
    // sets this, so the knob still gets a range.
    bool any = false;
    for (const auto& v : armed_source_slot_views(snap, state)) {
        if (v.destination != d) continue;
        const auto [lo, hi] = knob_mod_range(v);
        // The ends of the routes add up: (0, 0.5) and (-0.2, 0.2) give (-0.2, 0.7). Summing before
        // end_of lets its limits apply to the total and not to each route.
        low += lo;
        high += hi;
        any = true;
    }
    if (any) {
        widgets::KnobModRange range;
        range.min = end_of(low);
        range.max = end_of(high);
        for (const auto& r : m.routes) {
            // While a source is armed the range covers its routes alone, so the colours of the
            // others stay out too.
            if (is_source(state.armed) && r.source != state.armed) continue;
            const Color c = source_colour(r.source);
            if (std::find(range.colors.begin(), range.colors.end(), c) == range.colors.end()) range.colors.push_back(c);
        }
        m.range = std::move(range);
    }

    // An armed source: a click toggles the route, a drag makes it (or takes it) and sets its
    // amount. Removing takes every slot that routes the pair, as a target chip's click does.
    // With no route to take and no slot free the knob is left as if nothing were armed: a
    // press edits its value rather than doing nothing.
    if (is_source(state.armed)) {
        const std::uint8_t a = state.armed;
        // If slots 2 and 5 both route the pair, the search stops at slot 2 and a drag moves that
        // slot's amount.
        std::optional<std::size_t> route_slot;
        for (std::size_t i = 0; i < snap.size() && !route_slot; ++i)
            if (snap[i].source == a && snap[i].destination == d) route_slot = i;
        if (route_slot) {
            // The first list is what a drag applies before it moves the amount, the second what a
            // click applies. The first is empty here because the route already exists.
            m.armed = widgets::KnobArmedRoute{{}, route_removal_edits(slots, snap, a, d), slots[*route_slot].amount};
        } else if (const auto free = first_free_slot(snap)) {
            // A drag starts the new route at amount 0 and moves it from there; a click has no
            // movement to set an amount with, so it gives 0.5.
            m.armed = widgets::KnobArmedRoute{route_assign_edits(slots[*free], a, d, 0.0f),
                                              route_assign_edits(slots[*free], a, d, 0.5f), slots[*free].amount};
        }
    }

    if (!m.routes.empty()) {
        // Route entries count slots from 1 and the array from 0, hence the - 1. With several
        // routes the ring edits the lowest slot, the same route that the hint names.
        if (!is_source(state.armed)) m.ring = &slots[m.routes.front().slot - 1].amount;
        m.hint = "Drag the ring: " + std::string(source_name(m.routes.front().source)) + " amount";
        if (state.dest_values) {
            m.live = end_of(state.dest_values->get(d));
            // Holds its own share of the feed and copies of d and end_of, because the knob calls
            // this while drawing, after this function has returned.
            m.live_source = [feed = state.dest_values, d, end_of]() -> std::optional<float> { return end_of(feed->get(d)); };
        }
    }
    // A drag in progress outranks an armed source. Testing m.armed rather than state.armed leaves
    // the ring off when the matrix is full and there is no route to take.
    if (is_source(state.dragged))
        m.dashed = source_colour(state.dragged);
    else if (m.armed)
        m.dashed = source_colour(state.armed);
    m.selected = mod_dest_highlighted(state, d, snap);
    return m;
}

// The knob with its modulation, its gestures as ModMsg::Param, the route popover and the
// target's hover.
Element assemble(const ModUiState& state, std::unique_ptr<widgets::Knob> knob, KnobModulation m, std::uint8_t d) {
    knob->mod_range = std::move(m.range);
    knob->live_value = m.live;
    knob->live_source = std::move(m.live_source);
    knob->selected = m.selected;
    knob->dashed_ring = m.dashed;
    knob->ring_param = m.ring;
    knob->armed = std::move(m.armed);
    // The knob publishes ParamGesture. Wrapping that in ModMsg here lets it share one message type
    // with the mouse area's hover messages.
    Element e = runtime::map<gestures::ParamGesture>(std::move(knob),
                                                     [](gestures::ParamGesture g) { return ModMsg{ModMsg::Param{g}}; });
    e = route_popover(state, std::move(e), std::move(m.routes), std::move(m.hint));
    auto area = runtime::mouse_area(std::move(e));
    area->on_enter(ModMsg{ModMsg::HoverDest{d}}).on_exit(ModMsg{ModMsg::UnhoverDest{d}}).key(d);
    return area;
}

std::unique_ptr<runtime::Text> line_text(std::string content, Color colour, bool mono = false) {
    auto t = runtime::text(std::move(content));
    t->size(11.0f).color(colour);
    if (mono) t->font({runtime::FontFamily::geist_mono, runtime::FontWeight::normal});
    return t;
}

}  // namespace

std::vector<RouteEntry> routes_to_destinations(const ModSnapshot& slots, std::span<const std::uint8_t> destinations) {
    std::vector<RouteEntry> out;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const auto& v = slots[i];
        if (!v.used()) continue;
        if (std::find(destinations.begin(), destinations.end(), v.destination) == destinations.end()) continue;
        // i + 1 is the number shown to the user; subtract 1 before indexing the slots with it.
        out.push_back({i + 1, v.amount, v.destination, v.source});
    }
    return out;
}

std::vector<ModSlotView> armed_source_slot_views(const ModSnapshot& slots, const ModUiState& state) {
    std::vector<ModSlotView> out;
    for (const auto& v : slots)
        if (state.armed == k_none || v.source == state.armed) out.push_back(v);
    return out;
}

std::pair<float, float> knob_mod_range(const ModSlotView& slot) {
    if (slot.bypassed) return {0.0f, 0.0f};
    // The source swings over [s, 1]: both ways when it is bipolar and not flipped, or
    // unipolar and flipped.
    const float s = source_is_bipolar(slot.source) != slot.flipped ? -1.0f : 0.0f;
    float lo = s, hi = 1.0f;
    if (slot.second_source != k_none) {
        const float v = source_is_bipolar(slot.second_source) ? -1.0f : 0.0f;
        // The extremes of a product of two ranges lie at the corners s*v, s, v and 1. A bipolar
        // source with a unipolar second one has s = -1 and v = 0, so the corners are 0, -1, 0 and
        // 1 and the range is [-1, 1]. The minimum can leave out the corner 1 because s and v are
        // at most 0.
        lo = std::min({s * v, s, v});
        hi = std::max({s * v, s, v, 1.0f});
    }
    // A negative amount turns the range over: -0.5 on [0, 1] gives x = 0 and y = -0.5, so the
    // minimum and maximum put the ends back in order as (-0.5, 0).
    const float a = slot.amount, x = a * lo, y = a * hi;
    return {karvel::num::min_ignore_nan(x, y), karvel::num::max_ignore_nan(x, y)};
}

float int_target_value(const IntParameter& p) { return static_cast<float>(p.unmodulated_value()); }
float int_target_normalize(const IntParameter& p, float x) { return p.to_normalized(karvel::num::round_saturating(x)); }
float float_target_value(const FloatParameter& p) { return p.unmodulated_value(); }
float float_target_normalize(const FloatParameter& p, float plain) { return p.to_normalized(plain); }

// NOLINTNEXTLINE(performance-unnecessary-value-param): the callers hand their lists over
Element route_popover(const ModUiState& state, Element content, std::vector<RouteEntry> routes,
                      std::optional<std::string> hint) {
    // The tooltip wrapper stays whether or not it shows, so the content keeps its state.
    if (state.dragged != k_none || state.armed != k_none || routes.empty())
        return runtime::tooltip(std::move(content), std::string());
    auto list = runtime::column();
    list->spacing(theme::unit4());
    for (const auto& r : routes) {
        auto marker_row = runtime::row();
        marker_row->spacing(theme::unit4()).align_items(Alignment::center).height(Length::fill());
        marker_row->push(amount_bar(source_colour(r.source), std::nullopt, 3.0f))
            .push(source_tag_badge(r.source, palette::dim_text));
        auto marker = runtime::container(std::move(marker_row));
        // The row inside fills its parent's height, so this fixed height is what sizes the stripe
        // and the badge.
        marker->height(Length::fixed(16.0f)).padding({0.0f, 4.0f, 0.0f, 0.0f}).clip().style(panels::route_popover_style());
        auto line = runtime::row();
        line->spacing(theme::unit8()).align_items(Alignment::center);
        line->push(std::move(marker));
        line->push(line_text(std::string(source_name(r.source)) + " \xE2\x86\x92 " +
                                 std::string(state.instrument->destination_name(r.destination)),
                             palette::text));
        // route_card makes the same test for destination 1, so the popover and the card write an
        // amount alike.
        line->push(line_text(state.instrument->amount_text(r.destination == 1, r.amount), palette::text, true));
        line->push(line_text("slot " + std::to_string(r.slot), palette::muted_text));
        list->push(std::move(line));
    }
    if (hint) list->push(line_text(std::move(*hint), palette::muted_text));
    auto popover = runtime::container(std::move(list));
    popover->padding({6.0f, 8.0f, 6.0f, 8.0f}).style(panels::tooltip_style());
    auto tip = runtime::tooltip(std::move(content), std::move(popover), runtime::TooltipPosition::top);
    tip->gap(4.0f).padding(5.0f);
    return tip;
}

Element modulated_knob(const ModUiState& state, std::unique_ptr<widgets::Knob> knob, std::uint8_t destination,
                       ModSlots slots) {
    // The parameter has to be read before the knob is moved into assemble, which leaves the
    // pointer empty.
    const ParamRef p = knob->param;
    const float v = p.unmodulated_plain_value();
    // Detune swings 120 steps per unit of modulation within -60..60, the vibrato settings 99
    // within 0..99.
    const bool detune = destination == 7;
    const float span = detune ? 120.0f : 99.0f, lo = detune ? -60.0f : 0.0f, hi = detune ? 60.0f : 99.0f;
    // Captures by value because the live dot keeps it. Detune at 10 with x = 0.25 gives 10 + 30 =
    // 40, and with x = 1 gives 130, clamped to 60. A vibrato setting at 50 with x = 0.3 gives
    // 79.7, rounded to 80, so the dot moves in whole steps.
    auto end_of = [p, v, span, lo, hi](float x) {
        const float plain = karvel::num::clamp_ignore_nan(v + span * x, lo, hi);
        return p.to_normalized(static_cast<float>(karvel::num::round_saturating(plain)));
    };
    KnobModulation m = knob_modulation(state, slots, destination, end_of);
    return assemble(state, std::move(knob), std::move(m), destination);
}

Element modulated_fx_knob(const FxKnobContext& context, std::size_t index, std::unique_ptr<widgets::Knob> knob) {
    if (index >= karvel::params::fx::k_fx_mod_target_count) return runtime::map<ModMsg>(std::move(knob), context.mapper);
    const FloatParameter& p = *karvel::params::fx::fx_mod_targets(context.fx)[index];
    const float v = float_target_value(p);
    // Keeps a pointer to the parameter, which must therefore outlive the element. v stays as read
    // here, so a new base value reaches the range and the dot when the view is built again.
    auto end_of = [param = &p, v, moved = context.state.instrument->modulated_value](float x) {
        return float_target_normalize(*param, moved(*param, v, x));
    };
    const auto d = static_cast<std::uint8_t>(index + karvel::params::fx::k_fx_first_mod_destination);
    KnobModulation m = knob_modulation(context.state, context.slots, d, end_of);
    return runtime::map<ModMsg>(assemble(context.state, std::move(knob), std::move(m), d), context.mapper);
}

std::optional<float> fx_live_mod_value(const FxLiveValueContext& context, std::size_t index) {
    // The index test comes first because it guards the lookup in fx_mod_targets further down.
    if (index >= karvel::params::fx::k_fx_mod_target_count || !context.state.dest_values) return std::nullopt;
    const auto d = static_cast<std::uint8_t>(index + karvel::params::fx::k_fx_first_mod_destination);
    const std::uint8_t dest[1] = {d};
    if (routes_to_destinations(mod_slot_snapshot(context.slots), dest).empty()) return std::nullopt;
    const FloatParameter& p = *karvel::params::fx::fx_mod_targets(context.fx)[index];
    // The same formula as end_of in modulated_fx_knob, so a display fed from here agrees with the
    // knob's dot. Change the two together.
    return float_target_normalize(
        p, context.state.instrument->modulated_value(p, float_target_value(p), context.state.dest_values->get(d)));
}

// The lambda copies the context, but state and fx in it are references: the copy does not keep
// them alive.
FxKnobFn fx_knob_fn(const FxKnobContext& context) {
    return [context](std::size_t index, std::unique_ptr<widgets::Knob> knob) {
        return modulated_fx_knob(context, index, std::move(knob));
    };
}

// The sum is read from the feed at the time of the call, not when this function is made. The
// context's references bind it as they do in fx_knob_fn.
FxLiveValueFn fx_live_value_fn(const FxLiveValueContext& context) {
    return [context](std::size_t index) { return fx_live_mod_value(context, index); };
}

}  // namespace wendral::modulation
