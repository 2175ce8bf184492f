#pragma once
// The modulation user interface's state, messages and update as the editor holds and drives
// them: the editor keeps one ModUiState, carries every ModMsg of the modulation views and of
// the window-wide event filter to ModUiState::update, and applies the ModUpdate it answers.
// The routing itself (drag, arm, assign, remove, add) is not built yet: the update passes the
// controls' gestures through and opens the modulation page on request, and answers nothing
// to every other message.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "editor_runtime/src/core/color.h"
#include "editor_runtime/src/core/event.h"
#include "karvel/src/feeds/mod_feed.h"
#include "karvel/src/params/matrix/mod_slot_params.h"
#include "karvel/src/params/param_edit.h"
#include "wendral/src/gestures/param_gesture.h"

namespace wendral::modulation {

// Source and destination bytes use this for "none".
inline constexpr std::uint8_t k_none = 255;

using ModSlots = std::span<const karvel::params::matrix::ModSlotParams, karvel::params::matrix::k_mod_slot_count>;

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

    using Variant = std::variant<Param, CursorMoved, PointerReleased, CancelDrag, Escape, StartDrag, HoverSource,
                                 UnhoverSource, HoverDest, UnhoverDest, ClickDest, HoverSlot, UnhoverSlot, Add,
                                 RemoveSlot, OpenModPage>;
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
        std::vector<karvel::params::ParamEdit> edits;
    };
    // Show the modulation page (the editor clears the hover and the flash, as on a page change).
    struct ShowModPage {};
    struct Nothing {};

    using Variant = std::variant<PassGesture, Edits, ShowModPage, Nothing>;
    Variant value = Nothing{};
};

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

    std::optional<std::size_t> hovered_slot;  // route card under the pointer
    std::optional<Notice> notice;             // notice line of the source strip
    std::optional<Flash> flash;               // destination lit after a repeated route
    runtime::Point drag_start;                // cursor when the current drag began
    runtime::Point cursor;                    // last cursor position of the event filter
    runtime::Color accent{1.0f, 0.541f, 0.239f, 1.0f};
    std::shared_ptr<const karvel::ModFeed> source_values;  // 13 live source values
    std::shared_ptr<const karvel::ModFeed> dest_values;    // per-destination sums
    std::uint8_t dragged = k_none;         // source being dragged
    std::uint8_t armed = k_none;           // armed source
    std::uint8_t hovered_source = k_none;  // source chip or card under the pointer
    std::uint8_t hovered_dest = k_none;    // modulation target under the pointer

    // The state the editor creates when its window opens, reading the two live feeds.
    static ModUiState initial(std::shared_ptr<const karvel::ModFeed> source_values,
                              std::shared_ptr<const karvel::ModFeed> dest_values);

    // Changes only this state; never calls the host.
    ModUpdate update(ModMsg message, ModSlots slots);

    // What a page change clears: the hovered route, the hovered destination and the flash.
    void clear_page_hover();
};

// The window-wide filter of the editor's subscription: cursor moves, the cursor leaving the
// window, the left button's release and Escape, seen whether or not a widget captured them.
std::optional<ModMsg> mod_event_filter(const runtime::Event& event);

}  // namespace wendral::modulation
