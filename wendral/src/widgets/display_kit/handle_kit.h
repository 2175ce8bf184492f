#pragma once
// The machinery behind the displays edited through small round handles (EQ curve, delay taps,
// filter response, rotary speaker, reverb echo): one routine turns mouse events into handle
// actions (press, double click, drag, release, hover change) against a list of handle points,
// with a 10-pixel grab radius and the nearest handle winning, and one set of steps turns those
// actions into parameter gestures. A display computes its handle points with one function and
// hands the same points to drawing and to the hit test.
//
// Presses count only inside the display's bounds and only when no widget before it took the
// event; a left release ends a drag wherever the cursor is (also when its position is not
// known), and a move without a cursor position never moves a drag. Only a double click is a
// double click: a third quick press starts a drag again.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "editor_runtime/src/core/click_tracker.h"
#include "editor_runtime/src/core/event.h"
#include "editor_runtime/src/core/geometry.h"
#include "editor_runtime/src/core/tree.h"
#include "wendral/src/gestures/open_gesture.h"

namespace runtime {
class Shell;
}

namespace wendral::widgets {

using gestures::ParamRef;
using runtime::Point;
using runtime::Rect;

inline constexpr float k_handle_grab_radius = 10.0f;

// The bookkeeping of a display's handles, kept in its widget state.
struct HandleState {
    std::optional<std::size_t> dragged;        // the handle being dragged
    std::optional<std::size_t> hovered;        // under the cursor, which lies inside the bounds
    std::optional<runtime::Click> last_click;  // the previous press on a handle
    // Where the running drag was pressed, and whether it has since left that column (x) or
    // row (y): a handle publishes nothing on an axis it was not moved along, so a value is
    // never rewritten by its own round trip through pixels.
    Point pressed_at;
    bool moved_x = false;
    bool moved_y = false;
};

struct HandleAction {
    enum class Kind : std::uint8_t { pressed, double_clicked, dragged, released, hover_changed };
    Kind kind = Kind::hover_changed;
    std::size_t index = 0;
    Point position;  // dragged only: the raw cursor position

    friend bool operator==(const HandleAction&, const HandleAction&) = default;
};

struct HandleHit {
    std::size_t index = 0;
    float distance = 0.0f;
};

// Continues a handle search over `rest`, whose first point has index `first_index`: a handle
// within the grab radius replaces the best so far only when strictly nearer (equal distances
// keep the lower index; a non-finite point never qualifies).
std::optional<HandleHit> find_nearer_handle(std::span<const Point> rest, std::size_t first_index, Point p,
                                            std::optional<HandleHit> best);
// The nearest handle within the grab radius, the lowest index among equals.
std::optional<std::size_t> find_handle(std::span<const Point> handles, Point p);

// One event against the handle points. `taken`: a widget before this one captured the event,
// so a press is not this display's. `now` classifies double clicks.
std::optional<HandleAction> handle_event(HandleState& state, const runtime::Event& event, Point cursor, const Rect& bounds,
                                         std::span<const Point> handles, bool taken,
                                         runtime::Click::Clock::time_point now = runtime::Click::Clock::now());

// The one or two parameters a handle edits, in gesture order (horizontal first).
struct HandleParams {
    std::array<std::optional<ParamRef>, 2> refs;

    static HandleParams none() { return {}; }
    static HandleParams of(std::optional<ParamRef> a, std::optional<ParamRef> b = std::nullopt) {
        HandleParams p;
        p.refs = {a, b};
        return p;
    }
    bool empty() const { return !refs[0] && !refs[1]; }
    friend bool operator==(const HandleParams&, const HandleParams&) = default;
};

// The gestures a handle drag holds open: begun on the handle's parameters at the press and
// ended on exactly those, whatever the display shows meanwhile.
class HandleGestures {
public:
    // Ends whatever is open, then begins each parameter in order.
    void begin(runtime::Shell& shell, const HandleParams& params);
    void end(runtime::Shell& shell);
    bool active() const { return open_[0].active() || open_[1].active(); }
    const HandleParams& held() const { return held_; }

private:
    std::array<gestures::OpenGesture, 2> open_;
    HandleParams held_;
};

// The state of a handle display; displays with more to keep derive from it. Leaving the view
// mid-drag ends the drag's gestures.
struct HandleWidgetState : runtime::WidgetState {
    HandleState handles;
    HandleGestures gestures;

    void dropped(runtime::Shell& shell) override {
        gestures.end(shell);
        handles.dragged.reset();
    }
};

// What the common steps left for the display: the event's status, and a drag to map onto
// values (published with set_float_param on the held parameters), or the press that began one.
struct HandleStep {
    runtime::Status status = runtime::Status::ignored;
    std::optional<HandleAction> action;
};

// Runs one event through handle_event and the steps every handle display shares: Begin on the
// handle's parameters at a press (a handle without parameters is ignored), a reset of each at a
// double click, End at the release; the event is captured and a redraw requested for each of
// these and for a drag, a hover change only redraws. A drag whose handle now edits other
// parameters than the ones it began on (the display's handle set changed) ends first.
HandleStep handle_step(HandleWidgetState& state, const runtime::Event& event, const Rect& bounds, Point cursor,
                       runtime::Shell& shell, std::span<const Point> handles,
                       const std::function<HandleParams(std::size_t)>& params_of);

// Grabbing while dragging, grab over a hovered handle, otherwise no opinion.
runtime::Interaction handle_interaction(const HandleState& state);

}  // namespace wendral::widgets
