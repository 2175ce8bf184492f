#pragma once
// The modulation user interface's model: the state the editor keeps (hover, drag, arm, notice,
// flash), the messages every modulation view and the window-wide event filter publish, and
// the update that turns a message into a state change and an answer for the editor: a
// gesture to pass to the host, an edit list to apply, or the modulation page to show. A source
// is routed to a destination by dropping a dragged source on a target, by clicking a target
// while a source is armed, or with "+ Add". The update never writes a parameter itself.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "editor_runtime/src/core/color.h"
#include "editor_runtime/src/core/event.h"
#include "karvel/src/feeds/mod_feed.h"
#include "wendral/src/gestures/param_gesture.h"
#include "wendral/src/modulation/mod_instrument.h"
#include "wendral/src/modulation/mod_routing.h"
#include "wendral/src/modulation/mod_sources.h"
#include "wendral/src/theme/palette.h"

namespace wendral::modulation {

struct ModMsg {
    // A control inside a modulation view: its gesture, passed through unchanged.
    struct Param {
        gestures::ParamGesture gesture;
    };
    struct CursorMoved {
        runtime::Point position;
    };
    struct PointerReleased {};
    struct CancelDrag {};
    struct Escape {};
    struct StartDrag {
        std::uint8_t source;
    };
    struct HoverSource {
        std::uint8_t source;
    };
    struct UnhoverSource {
        std::uint8_t source;
    };
    struct HoverDest {
        std::uint8_t destination;
    };
    struct UnhoverDest {
        std::uint8_t destination;
    };
    struct ClickDest {
        std::uint8_t destination;
    };
    struct HoverSlot {
        std::size_t slot;
    };
    struct UnhoverSlot {
        std::size_t slot;
    };
    struct Add {};
    struct RemoveSlot {
        std::size_t slot;
    };
    struct OpenModPage {};
    // The left button went down anywhere in the window (after the widget under it had it).
    struct PointerPressed {};

    using Variant = std::variant<Param, CursorMoved, PointerReleased, CancelDrag, Escape, StartDrag, HoverSource,
                                 UnhoverSource, HoverDest, UnhoverDest, ClickDest, HoverSlot, UnhoverSlot, Add, RemoveSlot,
                                 OpenModPage, PointerPressed>;
    Variant value;
};

// What the editor does after an update.
struct ModUpdate {
    // Apply the gesture through the host (begin, set, end, or all three for a one-shot).
    struct PassGesture {
        gestures::ParamGesture gesture;
    };
    // Apply each entry in order as its own begin, set, end.
    struct Edits {
        std::vector<ParamEdit> edits;
    };
    // Show the modulation page (the editor clears the hover and the flash, as on a page change).
    struct ShowModPage {};
    struct Nothing {};

    using Variant = std::variant<PassGesture, Edits, ShowModPage, Nothing>;
    Variant value = Nothing{};
};

// A release at most this far (logical pixels) from the press is a click: it arms or disarms.
inline constexpr float k_click_distance = 4.0f;
inline constexpr std::chrono::seconds k_flash_time{3};
inline constexpr std::chrono::seconds k_notice_time{4};

struct ModUiState {
    using Clock = std::chrono::steady_clock;
    struct Notice {
        std::string text;
        Clock::time_point deadline;
    };
    struct Flash {
        std::uint8_t destination = k_none;
        Clock::time_point deadline;
    };

    std::optional<std::size_t> hovered_slot;  // route card under the pointer (0..7)
    std::optional<Notice> notice;             // notice line of the source strip
    std::optional<Flash> flash;               // destination lit after a repeated route
    runtime::Point drag_start;                // cursor when the current drag began
    runtime::Point cursor;                    // last cursor position of the event filter
    runtime::Color accent = theme::palette::accent;
    std::shared_ptr<const karvel::ModFeed> source_values;  // 13 live source values
    std::shared_ptr<const karvel::ModFeed> dest_values;    // per-destination sums
    const ModInstrument* instrument = &k_no_instrument;    // outlives the state; set by initial
    std::uint8_t dragged = k_none;                         // source being dragged
    std::uint8_t armed = k_none;                           // armed source
    std::uint8_t hovered_source = k_none;                  // source chip or card under the pointer
    std::uint8_t hovered_dest = k_none;                    // modulation target under the pointer
    // The press being handled began the drag: the window-wide press that follows keeps it.
    bool press_began_drag = false;

    // The state the editor creates when its window opens, reading the two live feeds and
    // naming what it shows as `instrument` says (which must outlive the state).
    static ModUiState initial(std::shared_ptr<const karvel::ModFeed> source_values,
                              std::shared_ptr<const karvel::ModFeed> dest_values, const ModInstrument& instrument);

    // Changes only this state; never calls the host. `now` reads the monotonic clock (tests
    // pass their own).
    ModUpdate update(ModMsg message, ModSlots slots, Clock::time_point now = Clock::now());

    // What a page change clears: the hovered route, the hovered destination and the flash.
    void clear_page_hover();

    // The notice while it is due, else nothing.
    const Notice* current_notice(Clock::time_point now = Clock::now()) const;

    // Forgets a flash or a notice whose time is up. True while one is shown and at the call
    // that ends it: the view must then be built again, to show it or to take it away.
    bool end_timed_marks(Clock::time_point now = Clock::now());
};

// The text of the full-matrix notice.
std::string full_matrix_notice();

// Routes a dropped or armed-clicked source: an already routed pair lights its destination
// for 3 s and edits nothing; otherwise the first free slot gets the route with amount 0.5;
// with no slot free the strip's notice says so for 4 s.
ModUpdate assign_mod_route(ModUiState& state, std::uint8_t source, std::uint8_t destination, ModSlots slots,
                           ModUiState::Clock::time_point now = ModUiState::Clock::now());

// Whether a modulation target of `destination` is drawn lit: its route card is hovered, it
// flashes, a dragged source is over it, or a hovered source routes to it.
bool mod_dest_highlighted(const ModUiState& state, std::uint8_t destination, const ModSnapshot& snapshot,
                          ModUiState::Clock::time_point now = ModUiState::Clock::now());
bool mod_dest_highlighted(const ModUiState& state, std::uint8_t destination, ModSlots slots,
                          ModUiState::Clock::time_point now = ModUiState::Clock::now());

// The window-wide filter of the editor's subscription: cursor moves, the cursor leaving the
// window, the left button's press and release, Escape and the loss of the keyboard focus,
// seen whether or not a widget captured them.
std::optional<ModMsg> mod_event_filter(const runtime::Event& event);

}  // namespace wendral::modulation
