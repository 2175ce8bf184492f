#include "editor_runtime/src/core/user_interface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor_runtime/src/core/focus.h"
#include "editor_runtime/src/widgets/draw_fingerprint.h"
#include "editor_runtime/src/widgets/raster_cache.h"

namespace runtime {

namespace {
// Numbers the drawings of every window, so no two share one. GUI thread only.
std::uint64_t next_drawing() {
    static std::uint64_t drawings = 0;
    return ++drawings;
}
// Numbers the states of every window's content the same way.
std::uint64_t next_content() {
    static std::uint64_t contents = 0;
    return ++contents;
}
// And the states of what every window's moving parts read.
std::uint64_t next_motion() {
    static std::uint64_t motions = 0;
    return ++motions;
}
}  // namespace

void UserInterface::content_changed() { content_ = next_content(); }

UserInterface::UserInterface(Application& app, Size window) : app_(app), window_(window), motion_(next_motion()) {
    rebuild();
    listeners_ = app_.subscription();
}

UserInterface::~UserInterface() { close(); }

void UserInterface::close() {
    if (closed_) return;
    closed_ = true;
    content_changed();
    overlay_.reset();
    tree_.drop(shell_);
    tree_ = Tree{};
    root_.reset();
    for (auto& m : shell_.take_messages()) app_.update(std::move(m));
}

void UserInterface::rebuild() {
    content_changed();
    overlay_.reset();
    root_ = app_.view(window_);
    root_->diff(tree_, shell_);
    relayout();
}

void UserInterface::relayout() {
    content_changed();
    layout_ = root_->layout(tree_, {{window_.width, window_.height}, {window_.width, window_.height}});
    overlay_ = root_->overlay(tree_, layout_);
    if (overlay_) overlay_layout_ = overlay_->layout(window_);
}

void UserInterface::run_updates() {
    // Messages from one event, then from the drop hooks of the rebuilds they cause; a drop
    // hook cannot publish again for the same state, so this ends.
    for (int round = 0; round < 64 && !shell_.messages().empty(); ++round) {
        auto messages = shell_.take_messages();
        std::vector<Task> tasks;
        bool view_changed = false;
        for (auto& m : messages) {
            Task t = app_.update_with_task(std::move(m));
            if (t.redraws_moving()) {
                motion_ = next_motion();
                redraw_ = true;
            }
            if (t.keeps_view()) continue;
            view_changed = true;
            if (!t.is_none()) tasks.push_back(std::move(t));
        }
        if (!view_changed) continue;
        rebuild();
        listeners_ = app_.subscription();
        // Tasks act on the rebuilt view, which may hold the widget the update brought in.
        for (const auto& t : tasks) perform(t);
        redraw_ = true;
    }
}

void UserInterface::perform(const Task& task) {
    if (const auto& id = task.focus_target()) focus_widget(tree_, *id);
}

Status UserInterface::dispatch(const Event& event, bool looks_may_change) {
    if (closed_) return Status::ignored;
    // Any event may change what widgets draw (hover looks, their own state), whether or not
    // it asks for a redraw.
    if (looks_may_change) content_changed();
    shell_.reset_event();
    Status status = Status::ignored;
    if (overlay_ && overlay_->interactive()) status = overlay_->on_event(event, overlay_layout_, cursor_, shell_);
    // Every widget still sees the event; they read the status the overlay left.
    if (status == Status::captured) shell_.capture_event();
    status = merge(status, root_->on_event(tree_, event, layout_, view_cursor(status), shell_));
    status = merge(status, shell_.event_status());
    bool answered = false;
    for (const auto& l : listeners_)
        if (l.filter)
            if (auto m = l.filter(event, status)) {
                shell_.messages().push_back(std::move(*m));
                answered = true;
            }
    // Data that changed outside may reach widgets that read it as they draw; an application
    // that answers the tick says itself what changed (a rebuild, moving parts, nothing), and
    // the tick moves no cursor: a redraw or a layout it brings changes the content below.
    if (!looks_may_change && !answered) content_changed();
    if (shell_.layout_invalidated()) {
        redraw_ = true;
        shell_.clear_redraw();
        relayout();
    } else if (shell_.redraw_requested()) {
        redraw_ = true;
        shell_.clear_redraw();
        content_changed();
        // Hover looks may change the overlays (a tooltip appears).
        overlay_ = root_->overlay(tree_, layout_);
        if (overlay_) overlay_layout_ = overlay_->layout(window_);
    }
    run_updates();
    return answered ? Status::captured : status;
}

Status UserInterface::handle(const Event& event) {
    using K = Event::Kind;
    switch (event.kind) {
        case K::cursor_moved: {
            cursor_ = event.position;
            const bool inside = Rect{0.0f, 0.0f, window_.width, window_.height}.contains(cursor_);
            if (inside && !cursor_inside_) {
                cursor_inside_ = true;
                Event e = event;
                e.kind = K::cursor_entered;
                dispatch(e);
            }
            const Status status = dispatch(event);
            if (!inside && cursor_inside_) {
                cursor_inside_ = false;
                Event e = event;
                e.kind = K::cursor_left;
                dispatch(e);
            }
            return status;
        }
        case K::cursor_left:
            // The shell reports leaving only without a held button; with one held the moves
            // keep coming and the bounds decide above.
            if (!cursor_inside_) return Status::ignored;
            cursor_inside_ = false;
            break;
        case K::cursor_entered:
            if (cursor_inside_) return Status::ignored;
            cursor_inside_ = true;
            break;
        case K::button_pressed:
            cursor_ = event.position;
            ++buttons_held_;
            break;
        case K::button_released:
            cursor_ = event.position;
            buttons_held_ = buttons_held_ > 0 ? buttons_held_ - 1 : 0;
            break;
        default: break;
    }
    return dispatch(event);
}

void UserInterface::resize(Size window) {
    if (window == window_) return;
    window_ = window;
    pending_.clip({0.0f, 0.0f, window.width, window.height});
    rebuild();
    redraw_ = true;
    dispatch(Event::resized(window));
}

void UserInterface::rebuild_view() {
    if (closed_) return;
    rebuild();
    listeners_ = app_.subscription();
    redraw_ = true;
}

bool UserInterface::frame(std::atomic<bool>* data_changed, RedrawLater::Clock::time_point now) {
    if (data_changed && data_changed->exchange(false, std::memory_order_acq_rel)) dispatch(Event::data_changed_now(), false);
    // A draw that asked for a later redraw shows something that changes with time.
    if (later_.take_due(now)) {
        redraw_ = true;
        content_changed();
    }
    // Damage a drawing left uncovered (it came between a frame and its repaint) is due too.
    const bool due = redraw_ || !pending_.empty();
    redraw_ = false;
    return due;
}

Point UserInterface::view_cursor(Status overlay_status) const {
    // Above an open menu (or for an event the menu took) the view underneath has no cursor, so
    // nothing there hovers or takes the press.
    if (overlay_ && overlay_->interactive() &&
        (overlay_status == Status::captured || overlay_->is_over(overlay_layout_, cursor_)))
        return no_cursor;
    return cursor_;
}

void UserInterface::draw(juce::Graphics& g) const {
    if (closed_ || !root_) return;
    const Rect window{0.0f, 0.0f, window_.width, window_.height};
    const DrawContext context{
        view_cursor(Status::ignored), window, std::nullopt, &later_, next_drawing(), content_, motion_};
    root_->draw(tree_, g, layout_, context);
    if (overlay_) overlay_->draw(g, overlay_layout_, DrawContext{cursor_, window, std::nullopt, nullptr});
}

namespace {
// What `paint` paints at `scale`: its fingerprint and the logical bounds it may have painted.
template <typename Paint>
ShownPart shown_part(float scale, Paint&& paint) {
    DrawFingerprint print(scale, {-(1 << 24), -(1 << 24), 1 << 25, 1 << 25});
    {
        juce::Graphics g(print);
        paint(g);
    }
    const juce::Rectangle<float> b = print.painted().toFloat() / scale;
    if (b.isEmpty()) return {print.value(), {}};
    return {print.value(), {b.getX() - 1.0f, b.getY() - 1.0f, b.getWidth() + 2.0f, b.getHeight() + 2.0f}};
}
}  // namespace

std::vector<Rect> UserInterface::changed_since_shown(float scale, bool commit) {
    if (closed_ || !root_) return {};
    const Rect window{0.0f, 0.0f, window_.width, window_.height};
    DamagePass pass;
    pass.scale = scale;
    pass.commit = commit;
    // Outside the retained layers: everything drawn there, each layer standing in as its place.
    std::vector<std::function<void(juce::Graphics&)>> moving;
    DrawFingerprint outside(
        scale, juce::Rectangle<float>(window.x, window.y, window.width, window.height).getSmallestIntegerContainer());
    {
        DrawContext context{view_cursor(Status::ignored), window, std::nullopt, &later_, next_drawing(), content_, motion_};
        context.moving = &moving;
        context.damage = &pass;
        juce::Graphics g(outside);
        root_->draw(tree_, g, layout_, context);
    }
    Shown now{outside.value(), scale, window_, {}, std::nullopt};
    for (const auto& part : moving) now.moving.push_back(shown_part(scale, part));
    if (overlay_)
        now.overlay = shown_part(scale, [&](juce::Graphics& g) {
            overlay_->draw(g, overlay_layout_, DrawContext{cursor_, window, std::nullopt, nullptr});
        });
    if (!shown_ || shown_->print != now.print || shown_->scale != scale || !(shown_->window == window_)) {
        pass.rects.assign(1, window);
    } else {
        pass.add_changed(shown_->moving, now.moving);
        if (!(shown_->overlay == now.overlay)) {
            if (shown_->overlay) pass.add(shown_->overlay->bounds);
            if (now.overlay) pass.add(now.overlay->bounds);
        }
    }
    if (commit) shown_ = std::move(now);
    clip_rects(pass.rects, window);
    drop_covered(pass.rects);
    return std::move(pass.rects);
}

std::vector<Rect> UserInterface::damage(float scale) {
    const Rect window{0.0f, 0.0f, window_.width, window_.height};
    DamageList due = pending_;
    due.add(changed_since_shown(scale, false), window);
    return due.rects();
}

void UserInterface::shown(float scale, const std::vector<Rect>& painted) {
    const Rect window{0.0f, 0.0f, window_.width, window_.height};
    std::vector<Rect> uncovered = changed_since_shown(scale, true);
    subtract_rects(uncovered, painted);
    pending_.cover(painted);
    pending_.add(uncovered, window);
}

void UserInterface::draw(juce::Graphics& g, const std::vector<Rect>& parts) const {
    if (closed_ || !root_) return;
    const Rect window{0.0f, 0.0f, window_.width, window_.height};
    const std::uint64_t drawing = next_drawing();
    const RasterCache::PaintInParts in_parts;
    // A clip of one rectangle each: fills over a list of rectangles cost far more.
    for (const Rect& r : parts) {
        juce::Graphics::ScopedSaveState saved(g);
        if (!g.reduceClipRegion(juce::Rectangle<float>(r.x, r.y, r.width, r.height).getSmallestIntegerContainer())) continue;
        DrawContext context{view_cursor(Status::ignored), window, std::nullopt, &later_, drawing, content_, motion_};
        context.partial = true;
        root_->draw(tree_, g, layout_, context);
        if (overlay_) overlay_->draw(g, overlay_layout_, DrawContext{cursor_, window, std::nullopt, nullptr});
    }
}

void UserInterface::opaque_cover(OpaqueCover& cover) const {
    if (closed_ || !root_) return;
    const Rect window{0.0f, 0.0f, window_.width, window_.height};
    root_->opaque_cover(tree_, layout_, DrawContext{view_cursor(Status::ignored), window, std::nullopt, &later_}, cover);
}

Interaction UserInterface::interaction() const {
    if (closed_ || !root_) return Interaction::none;
    // Asked every frame: while nothing was handled or rebuilt, the answer stands.
    if (interaction_seen_ && interaction_seen_->content == content_ && interaction_seen_->cursor == cursor_)
        return interaction_seen_->interaction;
    Interaction it = Interaction::none;
    if (overlay_ && overlay_->interactive()) it = overlay_->mouse_interaction(overlay_layout_, cursor_);
    if (it == Interaction::none) it = root_->mouse_interaction(tree_, layout_, view_cursor(Status::ignored));
    interaction_seen_ = InteractionSeen{content_, cursor_, it};
    return it;
}

}  // namespace runtime
