#include "editor_runtime/src/platform/editor_window.h"

#include <algorithm>
#include <cmath>

#include <juce_gui_basics/juce_gui_basics.h>
#if JUCE_LINUX
#include <poll.h>

#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

#include "editor_runtime/src/core/user_interface.h"
#include "editor_runtime/src/platform/cursor_control.h"
#include "editor_runtime/src/platform/gui_session.h"
#include "editor_runtime/src/platform/key_translation.h"
#include "editor_runtime/src/platform/wheel_lines.h"

namespace runtime {

namespace {
juce::MouseCursor cursor_for(Interaction it) {
    using C = juce::MouseCursor;
    switch (it) {
        case Interaction::pointer: return C::PointingHandCursor;
        case Interaction::grab:
        case Interaction::grabbing: return C::DraggingHandCursor;
        case Interaction::text: return C::IBeamCursor;
        case Interaction::crosshair: return C::CrosshairCursor;
        case Interaction::resize_horizontal: return C::LeftRightResizeCursor;
        case Interaction::resize_vertical: return C::UpDownResizeCursor;
        case Interaction::not_allowed: return C::NormalCursor;
        case Interaction::hidden: return C::NoCursor;
        case Interaction::none:
        case Interaction::idle: break;
    }
    return C::NormalCursor;
}

MouseButton button_of(const juce::MouseEvent& e) {
    if (e.mods.isRightButtonDown()) return MouseButton::right;
    if (e.mods.isMiddleButtonDown()) return MouseButton::middle;
    return MouseButton::left;
}

}  // namespace

// The JUCE component that hosts one UserInterface: it translates JUCE's input into our
// events (logical pixels), draws the view scaled to its size, and runs the frame tick.
class EditorWindow::Component : public juce::Component, private juce::Timer {
public:
    Component(EditorWindow& owner, std::unique_ptr<Application> app)
        : owner_(owner), app_(std::move(app)), ui_(*app_, owner.logical_) {
        setOpaque(true);
        setWantsKeyboardFocus(true);
        setMouseClickGrabsKeyboardFocus(true);
        startTimerHz(60);
    }
    ~Component() override {
        stopTimer();
        ui_.close();
    }

    float scale() const { return static_cast<float>(owner_.pixel_ratio()); }
    UserInterface& ui() { return ui_; }

    void paint(juce::Graphics& g) override {
        // The window's own fill shows only where the view paints nothing opaque: usually
        // nowhere, or a last partial column or row of pixels.
        const auto clip = g.getClipBounds();  // component pixels
        // Only the rectangles asked for, each on its own, unless the system added more to paint.
        const bool only_asked = !whole_requested_ && !requested_.empty() && !clip_beyond_requested(g, clip);
        if (only_asked) {
            // A few small rectangles: filling them costs less than working out what to leave out.
            g.fillAll(juce::Colour(0xff0e0f11));
        } else {
            OpaqueCover cover;
            cover.scale = scale();
            ui_.opaque_cover(cover);
            juce::Graphics::ScopedSaveState saved(g);
            for (const PixelBox& b : cover.boxes) g.excludeClipRegion({b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0});
            g.fillAll(juce::Colour(0xff0e0f11));
        }
        g.addTransform(juce::AffineTransform::scale(scale()));
        if (only_asked)
            ui_.draw(g, requested_.rects());
        else
            ui_.draw(g);
        // What this paint put on screen: the whole window, or the rectangles asked for (the
        // clip may hold more, such as a part the system exposed, which only costs a repaint).
        std::vector<Rect> painted;
        if (whole_requested_ && clip.contains(getLocalBounds())) {
            painted.push_back({0.0f, 0.0f, owner_.logical_.width, owner_.logical_.height});
            whole_requested_ = false;
            requested_.clear();
        }
        const auto more = requested_.take_covered([&](const Rect& r) { return clip.contains(device_rect(r)); });
        painted.insert(painted.end(), more.begin(), more.end());
        ui_.shown(scale(), painted);
    }

    // One frame: a zoom chosen since the last frame, the refresh from the audio thread's flag,
    // then at most one repaint.
    void frame() {
        const float z = owner_.zoom();
        if (z != owner_.asked_zoom_) owner_.follow_scale(z, owner_.host_scale_);
        // Only what changed since the last paint is painted again; the rest stays on screen.
        if (ui_.frame(owner_.config_.data_changed.get())) {
            // Asked again with what is still owed, joined: the list stays short and each paint
            // finds every rectangle of it inside its clip.
            requested_.add(ui_.damage(scale()), {0.0f, 0.0f, owner_.logical_.width, owner_.logical_.height});
            for (const Rect& r : requested_.rects()) repaint(device_rect(r));
        }
        update_cursor();
#if JUCE_WINDOWS
        // JUCE's Windows peer passes its repaints to the system only on a display vblank,
        // which some systems never report (no DXGI vblank wait): flush them every frame.
        if (auto* peer = getPeer()) peer->performAnyPendingRepaintsNow();
#endif
    }

    void mouseMove(const juce::MouseEvent& e) override {
        sync_modifiers(e.mods);
        send(Event::cursor_moved_to(logical(e)));
    }
    void mouseDrag(const juce::MouseEvent& e) override {
        sync_modifiers(e.mods);
        send(Event::cursor_moved_to(logical(e)));
    }
    void mouseDown(const juce::MouseEvent& e) override {
        sync_modifiers(e.mods);
        Event ev = Event::pressed(button_of(e), logical(e));
        ev.touch = e.source.isTouch();
        ev.modifiers = modifiers_of(e.mods);
        send(ev);
    }
    void mouseUp(const juce::MouseEvent& e) override {
        sync_modifiers(e.mods);
        Event ev = Event::released(button_of(e), logical(e));
        ev.touch = e.source.isTouch();
        ev.modifiers = modifiers_of(e.mods);
        send(ev);
    }
    void mouseEnter(const juce::MouseEvent& e) override {
        Event ev;
        ev.kind = Event::Kind::cursor_entered;
        ev.position = logical(e);
        send(ev);
    }
    void mouseExit(const juce::MouseEvent& e) override {
        Event ev;
        ev.kind = Event::Kind::cursor_left;
        ev.position = logical(e);
        send(ev);
    }
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& w) override {
        sync_modifiers(e.mods);
        Event ev;
        ev.kind = Event::Kind::wheel_scrolled;
        ev.position = logical(e);
        ev.wheel_delta = wheel_lines(w.deltaX, w.deltaY);
        ev.modifiers = modifiers_of(e.mods);
        send(ev);
    }
    void mouseDoubleClick(const juce::MouseEvent&) override {}  // widgets track clicks themselves
    // Keys: the window takes keyboard focus when clicked. A key the editor did not use
    // (no widget captured it, no listener answered it) goes back to the host.
    bool keyPressed(const juce::KeyPress& k) override {
        const int code = k.getKeyCode();
        const bool repeat =
            std::any_of(keys_down_.begin(), keys_down_.end(), [&](const DownKey& d) { return d.code == code; });
        sync_modifiers(k.getModifiers());
        Event ev = key_pressed_event(k, repeat);
        if (!repeat) keys_down_.push_back({code, ev.key, ev.character});
        return send(ev) == Status::captured;
    }
    bool keyStateChanged(bool is_down) override {
        // JUCE names no key on release: every key we saw go down and that is up now is released.
        if (!is_down) release_keys([](int code) { return !juce::KeyPress::isKeyCurrentlyDown(code); });
        return false;
    }
    void focusLost(FocusChangeType) override {
        release_keys([](int) { return true; });
        send(Event::focus_lost_now());
    }
    void modifierKeysChanged(const juce::ModifierKeys& m) override { sync_modifiers(m); }
    void resized() override {
        ui_.resize(owner_.logical_);
        repaint_whole();
    }
    // The logical size changed without the pixel size changing (a new zoom the host refused).
    void relayout() {
        ui_.resize(owner_.logical_);
        repaint_whole();
    }
    // The view shows the zoom: build it again when the window kept another one.
    void rebuild() {
        ui_.rebuild_view();
        repaint_whole();
    }

private:
    void timerCallback() override { frame(); }

    void repaint_whole() {
        whole_requested_ = true;
        repaint();
    }
    // Whether the canvas's clip reaches pixels outside every rectangle asked for (a part of the
    // window the system exposed).
    bool clip_beyond_requested(juce::Graphics& g, const juce::Rectangle<int>& clip) const {
        juce::RectangleList<int> rest(clip);
        for (const Rect& r : requested_.rects()) rest.subtract(device_rect(r));
        for (const auto& r : rest)
            if (g.clipRegionIntersects(r)) return true;
        return false;
    }
    // The component's pixels that hold a logical rectangle (no more than it has: rounding must
    // not ask for a pixel past its edge that no paint can cover).
    juce::Rectangle<int> device_rect(const Rect& r) const {
        const float s = scale();
        return juce::Rectangle<float>(r.x * s, r.y * s, r.width * s, r.height * s)
            .getSmallestIntegerContainer()
            .getIntersection(getLocalBounds());
    }

    Point logical(const juce::MouseEvent& e) const {
        const float s = std::max(scale(), 1e-3f);
        return {e.position.x / s, e.position.y / s};
    }
    Status send(const Event& e) {
        const Status status = ui_.handle(e);
        update_cursor();
        return status;
    }
    // Modifier changes are reported once, before the event that shows them first. Mouse
    // events carry them too, so Shift during a drag is seen while the host holds the keyboard.
    void sync_modifiers(const juce::ModifierKeys& m) {
        const Modifiers now = modifiers_of(m);
        if (now == modifiers_) return;
        modifiers_ = now;
        send(Event::modifiers_changed_to(now));
    }
    template <typename IsUp>
    void release_keys(IsUp is_up) {
        for (std::size_t i = 0; i < keys_down_.size();) {
            if (!is_up(keys_down_[i].code)) {
                ++i;
                continue;
            }
            const DownKey d = keys_down_[i];
            keys_down_.erase(keys_down_.begin() + static_cast<std::ptrdiff_t>(i));
            Event ev = Event::key_up(d.key, modifiers_of(juce::ModifierKeys::currentModifiers));
            ev.character = d.character;
            send(ev);
        }
    }
    void update_cursor() {
        const Interaction it = cursor::hidden() ? Interaction::hidden : ui_.interaction();
        if (it != shown_) {
            shown_ = it;
            setMouseCursor(cursor_for(it));
        }
    }

    EditorWindow& owner_;
    std::unique_ptr<Application> app_;
    UserInterface ui_;
    Interaction shown_ = Interaction::none;
    // Repaints asked for and not yet painted (logical pixels); the first paint is whole.
    DamageList requested_;
    bool whole_requested_ = true;
    struct DownKey {
        int code;
        NamedKey key;
        char32_t character;
    };
    std::vector<DownKey> keys_down_;  // pressed and not yet seen released
    Modifiers modifiers_;             // as last reported
};

EditorWindow::EditorWindow(EditorWindowConfig config) : config_(std::move(config)), wanted_(config_.logical) {
    set_logical(config_.logical);
}

EditorWindow::~EditorWindow() { close(); }

float EditorWindow::zoom() const {
    const float z = config_.zoom ? config_.zoom() : 1.0f;
    return std::isfinite(z) && z > 0.0f ? z : 1.0f;
}

double EditorWindow::pixel_ratio() const { return ratio_for(component_ ? drawn_zoom_ : zoom()); }

double EditorWindow::ratio_for(float zoom) const { return std::min(static_cast<double>(zoom) * host_scale_, max_ratio()); }

double EditorWindow::max_ratio() const {
    const Size base = config_.logical;
    return std::min(k_max_width / std::max(static_cast<double>(base.width), 1.0),
                    k_max_height / std::max(static_cast<double>(base.height), 1.0));
}

void EditorWindow::pixels_for(Size logical, double ratio, std::uint32_t& width, std::uint32_t& height) const {
    double w = static_cast<double>(logical.width) * ratio;
    double h = static_cast<double>(logical.height) * ratio;
    const double over = std::max(w / k_max_width, h / k_max_height);
    if (over > 1.0) {
        w /= over;
        h /= over;
    }
    const auto px = [](double v, std::uint32_t max) -> std::uint32_t {
        if (!(v >= 1.0)) return 1;  // also NaN
        return static_cast<std::uint32_t>(std::lround(std::min(v, static_cast<double>(max))));
    };
    width = px(w, k_max_width);
    height = px(h, k_max_height);
}

void EditorWindow::size(std::uint32_t& width, std::uint32_t& height) const {
    if (component_) {
        width = width_;
        height = height_;
    } else {
        pixels_for(wanted_, pixel_ratio(), width, height);
    }
}

void EditorWindow::set_logical(Size logical) {
    logical_ = logical;
    if (config_.current_size) *config_.current_size = logical;
}

void EditorWindow::apply_pixels(std::uint32_t width, std::uint32_t height) {
    width_ = std::clamp<std::uint32_t>(width, 1, k_max_width);
    height_ = std::clamp<std::uint32_t>(height, 1, k_max_height);
    const double r = pixel_ratio();
    set_logical({static_cast<float>(width_ / r), static_cast<float>(height_ / r)});
    if (!component_) return;
    component_->setSize(static_cast<int>(width_), static_cast<int>(height_));
    component_->relayout();
}

void EditorWindow::follow_scale(float zoom, double host_scale) {
    asked_zoom_ = zoom;
    drawn_zoom_ = zoom;
    host_scale_ = host_scale;
    // Ask for the logical size the host last gave at the new scale (one a refusal squeezed
    // does not count).
    std::uint32_t w = 0, h = 0;
    pixels_for(wanted_, pixel_ratio(), w, h);
    const std::uint32_t host_sizes = host_sizes_;
    const bool granted = !request_resize_ || (w == width_ && h == height_) || request_resize_(w, h);
    if (!component_ || host_sizes_ != host_sizes) return;  // the host sized the window while asked
    if (granted) {
        apply_pixels(w, h);
        return;
    }
    // Refused: the window keeps the size the host allows. A zoom that fits it stays and the
    // logical size follows; a larger one would squeeze the views below their base size, so the
    // window keeps the largest zoom that fits instead, and says so (the picker shows it).
    const float fit = fitting_zoom(zoom);
    if (fit != zoom) {
        drawn_zoom_ = fit;
        apply_pixels(width_, height_);
        wanted_ = logical_;
        if (config_.keep_zoom) config_.keep_zoom(fit);
        component_->rebuild();
        return;
    }
    apply_pixels(width_, height_);
}

float EditorWindow::fitting_zoom(float zoom) const {
    const Size base = config_.logical;
    const auto lays_out = [&](float z) {
        const double r = ratio_for(z);
        return width_ / r >= base.width && height_ / r >= base.height;
    };
    if (lays_out(zoom)) return zoom;
    const double fit =
        std::min(width_ / static_cast<double>(base.width), height_ / static_cast<double>(base.height)) / host_scale_;
    float z = static_cast<float>(fit);
    // The float nearest the fit may lie an ulp or two above it.
    for (int step = 0; step < 8 && z > 0.0f && !lays_out(z); ++step) z = std::nextafter(z, 0.0f);
    return z > 0.0f ? z : zoom;
}

runtime::ResizeHints EditorWindow::resize_hints() const {
    runtime::ResizeHints hints;
    hints.resizable = config_.max_growth > 1.0f;
    if (hints.resizable) {
        hints.aspect_width = static_cast<std::uint32_t>(std::lround(std::max(config_.logical.width, 1.0f)));
        hints.aspect_height = static_cast<std::uint32_t>(std::lround(std::max(config_.logical.height, 1.0f)));
    }
    return hints;
}

void EditorWindow::adjust_size(std::uint32_t& width, std::uint32_t& height) const {
    if (!resize_hints().resizable) {
        size(width, height);
        return;
    }
    // The base size times a growth of 1 to max_growth that fits the proposed size (in logical
    // pixels at the current zoom and display scale), within the largest window: the aspect stays.
    const double r = pixel_ratio();
    const Size base = config_.logical;
    const double fit = std::min(width / r / base.width, height / r / base.height);
    const double growth = std::clamp(fit, 1.0, static_cast<double>(config_.max_growth));
    pixels_for({static_cast<float>(base.width * growth), static_cast<float>(base.height * growth)}, r, width, height);
}

bool EditorWindow::set_size(std::uint32_t width, std::uint32_t height) {
    if (!resize_hints().resizable) return EditorView::set_size(width, height);
    // A size the host did not adjust first is adjusted here: a window past the largest UI
    // scale or off the aspect only costs memory and frame time, and one below the base cuts
    // the views off. The logical size follows.
    ++host_sizes_;
    adjust_size(width, height);
    const double r = pixel_ratio();
    wanted_ = {static_cast<float>(width / r), static_cast<float>(height / r)};
    if (component_)
        apply_pixels(width, height);
    else
        set_logical(wanted_);
    return true;
}

bool EditorWindow::open(const runtime::ParentWindow& parent) {
    if (component_) return false;
    void* native = nullptr;
#ifdef _WIN32
    if (parent.kind != runtime::ParentWindow::Kind::win32) return false;
    native = parent.handle;
#else
    if (parent.kind != runtime::ParentWindow::Kind::x11) return false;
    native = reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent.x11_window));
#endif
    if (native == nullptr || !config_.make_application) return false;
    session_ = std::make_unique<GuiSession>();
    auto app = config_.make_application();
    if (!app) {
        session_.reset();
        return false;
    }
    drawn_zoom_ = asked_zoom_ = zoom();
    set_logical(wanted_);
    pixels_for(wanted_, pixel_ratio(), width_, height_);
    component_ = std::make_unique<Component>(*this, std::move(app));
    component_->setSize(static_cast<int>(width_), static_cast<int>(height_));
    component_->addToDesktop(0, native);
    component_->setVisible(true);
    if (component_->getPeer() == nullptr) {
        component_.reset();
        session_.reset();
        return false;
    }
    if (config_.set_open) config_.set_open(true);
    return true;
}

void EditorWindow::close() {
    if (!component_) return;
    component_->removeFromDesktop();
    component_.reset();
    if (config_.set_open) config_.set_open(false);
    session_.reset();
}

bool EditorWindow::set_scale(double scale) {
    // Display scales run from 1 to 4 in practice; anything far outside is refused rather than
    // turned into degenerate sizes. One that would take the window past the largest draws at
    // the largest ratio that fits.
    if (!(scale >= k_min_host_scale && scale <= k_max_host_scale)) return false;
    if (component_ && scale != host_scale_)
        follow_scale(drawn_zoom_, scale);
    else
        host_scale_ = scale;
    return true;
}

std::vector<int> EditorWindow::event_fds() const {
#if JUCE_LINUX
    if (component_) return juce::LinuxEventLoopInternal::getRegisteredFds();
#endif
    return {};
}

void EditorWindow::on_fd(int fd) {
#if JUCE_LINUX
    if (component_) juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(fd);
#endif
}

void EditorWindow::idle() {
#if JUCE_LINUX
    if (!component_) return;
    // Run whatever JUCE's loop is waiting for: X events, posted messages, its timers.
    for (int round = 0; round < 8; ++round) {
        std::vector<pollfd> fds;
        for (int fd : juce::LinuxEventLoopInternal::getRegisteredFds()) fds.push_back({fd, POLLIN, 0});
        if (fds.empty() || ::poll(fds.data(), fds.size(), 0) <= 0) break;
        for (const auto& p : fds)
            if ((p.revents & POLLIN) != 0 && component_) juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(p.fd);
    }
    // Xlib reads the events that come in while it waits for a reply (to a request of a paint,
    // or of a focus check) into its own queue, where the descriptor no longer shows them: with
    // nothing more arriving, a focus loss or a release would wait there for the next input.
    // The callbacks take what is queued and never block (Xlib's and the message queue's).
    for (int fd : event_fds()) on_fd(fd);
    // The frame tick also runs from here, so the editor lives even when the host's timer is
    // the only thing that drives it.
    if (component_) component_->frame();
#endif
}

bool EditorWindow::snapshot_argb(std::vector<std::uint32_t>& pixels, int& width, int& height) {
    if (!component_) return false;
    const juce::Image img = component_->createComponentSnapshot(component_->getLocalBounds(), true, 1.0f);
    width = img.getWidth();
    height = img.getHeight();
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
    const juce::Image::BitmapData data(img, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                data.getPixelColour(x, y).getARGB();
    return true;
}

}  // namespace runtime
