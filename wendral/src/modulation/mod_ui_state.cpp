/*
 * Keeps the state of dragging, arming and hovering in the modulation views and decides what each
 * message leads to. ModUiState::update sends a message to the matching Updater overload, which
 * changes the state and returns a ModUpdate telling the caller what to do: apply edits, pass a
 * gesture on or show a page. A route can be made by dropping a dragged source on a destination or
 * by arming a source and clicking one; both end in assign_mod_route. The time is passed in, so
 * flashes and notices run out only by comparison with the caller's clock.
 */
#include "wendral/src/modulation/mod_ui_state.h"

#include <cmath>
#include <utility>

namespace wendral::modulation {

namespace {

// The update for one message; each overload changes only what its message asks for.
struct Updater {
    ModUiState& st;
    ModSlots slots;
    ModUiState::Clock::time_point now;

    ModUpdate operator()(const ModMsg::Param& m) const { return {ModUpdate::PassGesture{m.gesture}}; }
    ModUpdate operator()(const ModMsg::CursorMoved& m) const {
        // Kept because neither the start of a drag nor the release reads a position from its
        // message; both use the last one stored here.
        st.cursor = m.position;
        return {};
    }
    // StartDrag sets press_began_drag, and the exchange uses it up. When StartDrag arrives ahead
    // of the PointerPressed of the same press, the new drag survives this call, and a later press
    // finds the flag false and drops it.
    ModUpdate operator()(const ModMsg::PointerPressed&) const {
        // A drag still open at a press lost its release (the host or another window took
        // the mouse): it ends dropping nothing, so the click that follows stays a click.
        if (!std::exchange(st.press_began_drag, false)) st.dragged = k_none;
        return {};
    }
    ModUpdate operator()(const ModMsg::PointerReleased&) const {
        st.press_began_drag = false;
        // The drag is over before its outcome is decided, so each return below leaves nothing
        // dragged.
        const std::uint8_t s = std::exchange(st.dragged, k_none);
        if (s == k_none) return {};
        // A hovered destination is tested before the distance, so a release over one is a drop
        // even when the pointer has barely moved.
        if (st.hovered_dest != k_none) return assign_mod_route(st, s, st.hovered_dest, slots, now);
        const float d = std::hypot(st.cursor.x - st.drag_start.x, st.cursor.y - st.drag_start.y);
        // A press and release in place is a click on the source: it arms it, or disarms it.
        // Further (or not a number) the drag is dropped over nothing and the arm stays.
        if (d <= k_click_distance) st.armed = st.armed == s ? k_none : s;
        return {};
    }
    ModUpdate operator()(const ModMsg::CancelDrag&) const {
        st.dragged = k_none;
        st.press_began_drag = false;
        return {};
    }
    ModUpdate operator()(const ModMsg::Escape&) const {
        // Escape ends a drag first; only without one it disarms.
        if (st.dragged != k_none)
            st.dragged = k_none;
        else
            st.armed = k_none;
        return {};
    }
    ModUpdate operator()(const ModMsg::StartDrag& m) const {
        // Refusing bytes outside the table here means that `dragged` is set only to a real source
        // or k_none.
        if (!is_source(m.source)) return {};
        st.dragged = m.source;
        st.drag_start = st.cursor;
        st.press_began_drag = true;
        return {};
    }
    ModUpdate operator()(const ModMsg::HoverSource& m) const {
        st.hovered_source = m.source;
        return {};
    }
    ModUpdate operator()(const ModMsg::UnhoverSource& m) const {
        // Entering the next chip before the last one reports its exit keeps the new one.
        if (st.hovered_source == m.source) st.hovered_source = k_none;
        return {};
    }
    ModUpdate operator()(const ModMsg::HoverDest& m) const {
        st.hovered_dest = m.destination;
        return {};
    }
    ModUpdate operator()(const ModMsg::UnhoverDest& m) const {
        if (st.hovered_dest == m.destination) st.hovered_dest = k_none;
        return {};
    }
    // The armed source stays armed after the click, so several destinations can be switched in a
    // row. A bypassed route counts as reaching the target and is removed too. A destination out of
    // range yields no removals and is then turned down by assign_mod_route.
    ModUpdate operator()(const ModMsg::ClickDest& m) const {
        if (st.armed == k_none) return {};
        // A target the armed source already reaches loses every slot routing the pair.
        auto removal = route_removal_edits(slots, mod_slot_snapshot(slots), st.armed, m.destination);
        if (removal.empty()) return assign_mod_route(st, st.armed, m.destination, slots, now);
        return {ModUpdate::Edits{std::move(removal)}};
    }
    ModUpdate operator()(const ModMsg::HoverSlot& m) const {
        if (m.slot < k_mod_slot_count) st.hovered_slot = m.slot;
        return {};
    }
    ModUpdate operator()(const ModMsg::UnhoverSlot& m) const {
        if (st.hovered_slot == m.slot) st.hovered_slot.reset();
        return {};
    }
    ModUpdate operator()(const ModMsg::Add&) const {
        const ModSnapshot snapshot = mod_slot_snapshot(slots);
        const auto slot = first_free_slot(snapshot);
        const auto pair = next_unrouted_pair(snapshot);
        // Both are needed: a free slot to write to and a pair not yet routed. In an empty matrix
        // that is slot 0 with source 0 and destination 1. The amount starts at 0 here, against 0.5
        // for a dropped or clicked route.
        if (!slot || !pair) return {};
        return {ModUpdate::Edits{route_assign_edits(slots[*slot], pair->first, pair->second, 0.0f)}};
    }
    ModUpdate operator()(const ModMsg::RemoveSlot& m) const {
        // Only the destination changes; an index past the slots is ignored.
        if (m.slot >= k_mod_slot_count) return {};
        const karvel::params::ParamRef dst(slots[m.slot].destination);
        // Destination Off is what marks a slot as free. The other values may stay behind, because
        // route_assign_edits overwrites all of them when the slot is taken again.
        return {ModUpdate::Edits{{ParamEdit{dst, dst.to_normalized(0.0f)}}}};
    }
    ModUpdate operator()(const ModMsg::OpenModPage&) const {
        st.notice.reset();
        return {ModUpdate::ShowModPage{}};
    }
};

}  // namespace

ModUiState ModUiState::initial(std::shared_ptr<const karvel::ModFeed> source_values,
                               std::shared_ptr<const karvel::ModFeed> dest_values, const ModInstrument& instrument) {
    ModUiState s;
    s.source_values = std::move(source_values);
    s.dest_values = std::move(dest_values);
    // Only the address is kept, so the instrument must outlive the state and its copies; a
    // temporary passed here would leave the pointer dangling.
    s.instrument = &instrument;
    return s;
}

ModUpdate ModUiState::update(ModMsg message, ModSlots slots, Clock::time_point now) {
    return std::visit(Updater{*this, slots, now}, message.value);
}

// Clears only marks tied to destinations and slots; the armed source, a running drag, the hovered
// source and the notice remain.
void ModUiState::clear_page_hover() {
    hovered_slot.reset();
    hovered_dest = k_none;
    flash.reset();
}

// An expired notice reads as null even before end_timed_marks removes it. The pointer refers into
// this state and is good only until the notice is reset or the state goes away.
const ModUiState::Notice* ModUiState::current_notice(Clock::time_point now) const {
    return notice && now < notice->deadline ? &*notice : nullptr;
}

bool ModUiState::end_timed_marks(Clock::time_point now) {
    // Taken before the marks are cleared, so the call that removes the last one still returns true
    // and the caller learns that the picture changed; the next call returns false unless a new
    // mark was set.
    const bool shown = flash.has_value() || notice.has_value();
    if (flash && now >= flash->deadline) flash.reset();
    if (notice && now >= notice->deadline) notice.reset();
    return shown;
}

std::string full_matrix_notice() { return "All " + std::to_string(k_mod_slot_count) + " slots are in use: clear one first"; }

ModUpdate assign_mod_route(ModUiState& state, std::uint8_t source, std::uint8_t destination, ModSlots slots,
                           ModUiState::Clock::time_point now) {
    if (!is_source(source) || !is_destination(destination)) return {};
    const ModSnapshot snapshot = mod_slot_snapshot(slots);
    // An existing route is looked for before a free slot, so in a full matrix a repeated pair
    // flashes its destination instead of raising the notice.
    if (!route_in_matrix(snapshot, source, destination)) {
        state.flash = ModUiState::Flash{destination, now + k_flash_time};
        return {};
    }
    if (const auto slot = first_free_slot(snapshot)) {
        state.notice.reset();
        // The slot counts as taken only once these edits have been applied; a second call before
        // that would pick the same slot.
        return {ModUpdate::Edits{route_assign_edits(slots[*slot], source, destination, 0.5f)}};
    }
    state.notice = ModUiState::Notice{full_matrix_notice(), now + k_notice_time};
    return {};
}

// Any one of four reasons is enough: the hovered slot leads here, a flash is still running, a drag
// hovers here, or the hovered source is routed here. Passing one snapshot for many destinations
// saves reading the slots again for each, which the overload below does.
bool mod_dest_highlighted(const ModUiState& state, std::uint8_t destination, const ModSnapshot& snapshot,
                          ModUiState::Clock::time_point now) {
    if (state.hovered_slot && *state.hovered_slot < k_mod_slot_count &&
        snapshot[*state.hovered_slot].destination == destination)
        return true;
    if (state.flash && state.flash->destination == destination && now < state.flash->deadline) return true;
    if (state.dragged != k_none && state.hovered_dest == destination) return true;
    // Free slots carry destination 0 along with some source, so without the zero test Off would
    // light up whenever a free slot held the hovered source.
    if (state.hovered_source != k_none && destination != 0)
        for (const auto& v : snapshot)
            if (v.destination == destination && v.source == state.hovered_source) return true;
    return false;
}

bool mod_dest_highlighted(const ModUiState& state, std::uint8_t destination, ModSlots slots,
                          ModUiState::Clock::time_point now) {
    return mod_dest_highlighted(state, destination, mod_slot_snapshot(slots), now);
}

std::optional<ModMsg> mod_event_filter(const runtime::Event& event) {
    using K = runtime::Event::Kind;
    switch (event.kind) {
        case K::cursor_moved: return ModMsg{ModMsg::CursorMoved{event.position}};
        // Once the pointer or the focus is gone the release may not be delivered here, so the drag
        // is cancelled instead of waiting for it.
        case K::cursor_left:
        case K::focus_lost: return ModMsg{ModMsg::CancelDrag{}};
        case K::button_pressed:
            if (event.button == runtime::MouseButton::left) return ModMsg{ModMsg::PointerPressed{}};
            return std::nullopt;
        case K::button_released:
            if (event.button == runtime::MouseButton::left) return ModMsg{ModMsg::PointerReleased{}};
            return std::nullopt;
        case K::key_pressed:
            if (event.key == runtime::NamedKey::escape) return ModMsg{ModMsg::Escape{}};
            return std::nullopt;
        default: return std::nullopt;
    }
}

}  // namespace wendral::modulation
