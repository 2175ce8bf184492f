#pragma once
// The runtime of one window: it owns the widget tree, rebuilds the view after each batch of
// messages, lays it out, offers every event to every widget (overlays first) and then to the
// window-wide listeners, hands the messages to the application's update, and remembers
// whether a redraw is due. At most one redraw happens per frame: the window's frame tick
// calls `frame`, which reports whether to repaint.
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "editor_runtime/src/core/application.h"
#include "editor_runtime/src/core/damage.h"
#include "editor_runtime/src/core/damage_list.h"
#include "editor_runtime/src/core/widget.h"

namespace juce {
class Graphics;
}

namespace runtime {

class UserInterface {
public:
    UserInterface(Application& app, Size window);
    ~UserInterface();  // drops every widget state; messages from drop hooks still reach update

    // One window event. Cursor events also drive enter/leave, including while a button is
    // held and the cursor has left the window. Returns captured when a widget captured the
    // event or a listener turned it into a message: the window used it (a key the window did
    // not use goes back to the host).
    Status handle(const Event& event);
    // New logical window size: relayout and queue a window-resized event.
    void resize(Size window);
    // Builds the view again now: something it shows changed outside the updates (the zoom the
    // window kept when the host refused another).
    void rebuild_view();
    // Once per frame: turns a set data-changed flag into one data-changed event, then reports (and clears) a pending redraw, including one a draw asked for at a
    // time that has come (`now`, the frame's time).
    bool frame(std::atomic<bool>* data_changed, RedrawLater::Clock::time_point now = RedrawLater::Clock::now());

    void draw(juce::Graphics& g) const;
    // Draws only these parts of the window (logical pixels), one at a time, each clipped to
    // itself: what a window repaints of its damage.
    void draw(juce::Graphics& g, const std::vector<Rect>& parts) const;
    // The rectangles (logical pixels) whose pixels differ from what the window showed when it
    // last reported a drawing as shown, at `scale` device pixels per logical pixel: what a
    // repaint must cover. The whole window until a drawing at this scale has been shown.
    std::vector<Rect> damage(float scale);
    // The window drew the current state with its canvas clipped to `painted` (logical pixels):
    // that is what it shows now there. Damage outside `painted` stays due (inside the window).
    void shown(float scale, const std::vector<Rect>& painted);
    // Adds the device pixels (at the cover's scale) that draw paints over with opaque colour.
    void opaque_cover(OpaqueCover& cover) const;
    Interaction interaction() const;
    Size window_size() const { return window_; }
    Point cursor() const { return cursor_; }
    bool redraw_pending() const { return redraw_; }
    // Drops the whole tree now (the window closes); drop-hook messages reach the update.
    void close();

private:
    void rebuild();
    void relayout();
    Status dispatch(const Event& event, bool looks_may_change = true);
    void run_updates();
    Point view_cursor(Status overlay_status) const;
    void perform(const Task& task);
    // Anything the drawing shows may have changed: later drawings get a new content number.
    void content_changed();
    // The damage pass: what changed since the last drawing shown; with `commit`, the current
    // drawing becomes the one shown.
    std::vector<Rect> changed_since_shown(float scale, bool commit);

    Application& app_;
    Size window_;
    Element root_;
    Tree tree_;
    LayoutNode layout_;
    std::unique_ptr<Overlay> overlay_;
    LayoutNode overlay_layout_;
    std::vector<Listener> listeners_;
    Shell shell_;
    Point cursor_{-1.0e9f, -1.0e9f};
    bool cursor_inside_ = false;
    int buttons_held_ = 0;
    bool redraw_ = true;
    bool closed_ = false;
    RedrawLater later_;          // redraws that draws asked for
    std::uint64_t content_ = 0;  // see DrawContext::content
    std::uint64_t motion_ = 0;   // see DrawContext::motion
    // What the window last showed outside the retained layers and of the overlay, and damage
    // a drawing did not cover.
    struct Shown {
        std::uint64_t print = 0;
        float scale = 0.0f;
        Size window;
        std::vector<ShownPart> moving;
        std::optional<ShownPart> overlay;
    };
    std::optional<Shown> shown_;
    // The last answer of interaction() and what it was worked out for.
    struct InteractionSeen {
        std::uint64_t content = 0;
        Point cursor;
        Interaction interaction = Interaction::none;
    };
    mutable std::optional<InteractionSeen> interaction_seen_;
    DamageList pending_;
};

}  // namespace runtime
