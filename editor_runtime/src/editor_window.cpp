/*
 * Embeds a JUCE component in the host's native window and connects it to one UserInterface. Input
 * is converted to logical coordinates, handed over as events, and followed by a cursor refresh. A
 * frame tick, from a 60 Hz timer and on Linux also from the host's idle call, follows zoom changes
 * and repaints when the interface asks for it. Pixel size is the logical size times zoom times
 * host scale, and the component's width gives back the factor used for drawing and input. Opening
 * creates the session, the application and the component in that order; closing releases the
 * session last.
 */
#include "editor_runtime/src/editor_window.h"

#include <algorithm>
#include <cmath>

#include <juce_gui_basics/juce_gui_basics.h>
#if JUCE_LINUX
#include <poll.h>

#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

#include "editor_runtime/src/cursor_control.h"
#include "editor_runtime/src/gui_session.h"
#include "editor_runtime/src/user_interface.h"

namespace runtime {

namespace {
// Grab and grabbing share one shape, and not_allowed shows the normal arrow, so the cursor alone
// does not tell those states apart.
juce::MouseCursor cursor_for(Interaction it) {
    using C = juce::MouseCursor;
    switch (it) {
        case Interaction::pointer: return C::PointingHandCursor;
        case Interaction::grab: return C::DraggingHandCursor;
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

Modifiers modifiers_of(const juce::ModifierKeys& m) {
    Modifiers out;
    out.shift = m.isShiftDown();
    out.ctrl = m.isCtrlDown();
    out.alt = m.isAltDown();
    out.command = m.isCommandDown();
    return out;
}

// With several buttons down, right wins over middle and middle over left. It serves releases too,
// because JUCE keeps the released button in the modifiers of a mouse-up event.
MouseButton button_of(const juce::MouseEvent& e) {
    if (e.mods.isRightButtonDown()) return MouseButton::right;
    if (e.mods.isMiddleButtonDown()) return MouseButton::middle;
    return MouseButton::left;
}

// JUCE's key codes are not compile-time constants, so they cannot be the cases of a switch.
NamedKey named_key(const juce::KeyPress& k) {
    const int c = k.getKeyCode();
    if (c == juce::KeyPress::returnKey) return NamedKey::enter;
    if (c == juce::KeyPress::escapeKey) return NamedKey::escape;
    if (c == juce::KeyPress::upKey) return NamedKey::arrow_up;
    if (c == juce::KeyPress::downKey) return NamedKey::arrow_down;
    if (c == juce::KeyPress::leftKey) return NamedKey::arrow_left;
    if (c == juce::KeyPress::rightKey) return NamedKey::arrow_right;
    if (c == juce::KeyPress::tabKey) return NamedKey::tab;
    if (c == juce::KeyPress::backspaceKey) return NamedKey::backspace;
    if (c == juce::KeyPress::deleteKey) return NamedKey::del;
    return NamedKey::none;
}
}  // namespace

// The JUCE component that hosts one UserInterface: it translates JUCE's input into our
// events (logical pixels), draws the view scaled to its size, and runs the frame tick.
class EditorWindow::Component : public juce::Component, private juce::Timer {
public:
    Component(EditorWindow& owner, std::unique_ptr<Application> app)
        : owner_(owner), app_(std::move(app)), ui_(*app_, owner.config_.logical) {
        // An opaque component must cover its whole area; the fillAll in paint keeps that promise.
        setOpaque(true);
        setWantsKeyboardFocus(true);
        setMouseClickGrabsKeyboardFocus(true);
        startTimerHz(60);
    }
    // The timer stops first so no tick reaches a closing interface. The tree is closed while app_
    // still exists, since drop hooks may send it messages.
    ~Component() override {
        stopTimer();
        ui_.close();
    }

    // Device pixels per logical pixel, taken from the width alone: 1650 pixels over 1100 logical
    // gives 1.5. The lower bound avoids dividing by zero.
    float scale() const { return static_cast<float>(getWidth()) / std::max(owner_.config_.logical.width, 1.0f); }
    UserInterface& ui() { return ui_; }

    void paint(juce::Graphics& g) override {
        g.fillAll(juce::Colour(0xff0e0f11));
        g.addTransform(juce::AffineTransform::scale(scale()));
        ui_.draw(g);
    }

    // One frame: refresh from the audio thread's flag, a changed zoom, then at most one repaint.
    void frame() {
        std::uint32_t w = 0, h = 0;
        owner_.size(w, h);  // follows a zoom chosen since the last frame
        // A new size reaches ui_.resize through resized() before the frame call below, so the
        // repaint decision includes the new layout.
        if (static_cast<int>(w) != getWidth() || static_cast<int>(h) != getHeight())
            setSize(static_cast<int>(w), static_cast<int>(h));
        if (ui_.frame(owner_.config_.data_changed.get())) repaint();
        update_cursor();
    }

    void mouseMove(const juce::MouseEvent& e) override { send(Event::cursor_moved_to(logical(e))); }
    // JUCE reports drags instead of moves while a button is held; both become the same event.
    void mouseDrag(const juce::MouseEvent& e) override { send(Event::cursor_moved_to(logical(e))); }
    void mouseDown(const juce::MouseEvent& e) override {
        Event ev = Event::pressed(button_of(e), logical(e));
        ev.touch = e.source.isTouch();
        ev.modifiers = modifiers_of(e.mods);
        send(ev);
    }
    void mouseUp(const juce::MouseEvent& e) override {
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
        Event ev;
        ev.kind = Event::Kind::wheel_scrolled;
        ev.position = logical(e);
        ev.wheel_delta = {w.deltaX * 4.0f, w.deltaY * 4.0f};  // JUCE reports about 0.25 per notch
        ev.modifiers = modifiers_of(e.mods);
        send(ev);
    }
    void mouseDoubleClick(const juce::MouseEvent&) override {}  // widgets track clicks themselves
    bool keyPressed(const juce::KeyPress& k) override {
        Event ev;
        ev.kind = Event::Kind::key_pressed;
        ev.key = named_key(k);
        // Control characters stay out of the text: Return carries character 13, so it arrives as a
        // named key with empty text.
        if (const auto ch = k.getTextCharacter(); ch >= 0x20) ev.text.push_back(static_cast<char32_t>(ch));
        ev.modifiers = modifiers_of(k.getModifiers());
        // A repeat is the same key code as the previous press with the key still down. Holding a
        // key gives false on the first press, when last_key_ is -1, and true on the following
        // ones.
        ev.repeat = juce::KeyPress::isKeyCurrentlyDown(k.getKeyCode()) && last_key_ == k.getKeyCode();
        last_key_ = k.getKeyCode();
        send(ev);
        return ev.key != NamedKey::none || !ev.text.empty();
    }
    bool keyStateChanged(bool is_down) override {
        // Any release forgets the last key, so the next press counts as new even if another key
        // stayed down.
        if (!is_down) last_key_ = -1;
        return false;
    }
    void modifierKeysChanged(const juce::ModifierKeys& m) override {
        Event ev;
        ev.kind = Event::Kind::modifiers_changed;
        ev.modifiers = modifiers_of(m);
        send(ev);
    }
    // The logical size stays the same whatever the pixel size; zooming changes scale(), not the
    // space the view is laid out in.
    void resized() override { ui_.resize(owner_.config_.logical); }

private:
    void timerCallback() override { frame(); }

    Point logical(const juce::MouseEvent& e) const {
        // The floor keeps the division finite while the component has no width. At scale 1.5, a
        // press at pixel 300 lands at logical 200.
        const float s = std::max(scale(), 1e-3f);
        return {e.position.x / s, e.position.y / s};
    }
    void send(const Event& e) {
        ui_.handle(e);
        update_cursor();
    }
    void update_cursor() {
        // A hidden cursor overrides whatever shape the view asks for, and JUCE is told only when
        // the result differs from the last one.
        const Interaction it = cursor::hidden() ? Interaction::hidden : ui_.interaction();
        if (it != shown_) {
            shown_ = it;
            setMouseCursor(cursor_for(it));
        }
    }

    EditorWindow& owner_;
    // Declared before ui_, which holds a reference to it, so it is built earlier and destroyed
    // later.
    std::unique_ptr<Application> app_;
    UserInterface ui_;
    Interaction shown_ = Interaction::none;
    int last_key_ = -1;
};

EditorWindow::EditorWindow(EditorWindowConfig config) : config_(std::move(config)) {}

EditorWindow::~EditorWindow() { close(); }

// A missing callback, or a zoom that is zero, negative, infinite or NaN, counts as 1.
float EditorWindow::zoom() const {
    const float z = config_.zoom ? config_.zoom() : 1.0f;
    return std::isfinite(z) && z > 0.0f ? z : 1.0f;
}

void EditorWindow::size(std::uint32_t& width, std::uint32_t& height) const {
    const double s = static_cast<double>(zoom()) * host_scale_;
    width = static_cast<std::uint32_t>(std::lround(config_.logical.width * s));
    height = static_cast<std::uint32_t>(std::lround(config_.logical.height * s));
}

// Fails when already open, when the parent is of the wrong kind or null, or when no application
// can be made. Each later failure undoes the earlier steps, and set_open(true) is called only
// after full success.
bool EditorWindow::open(const wrapper::ParentWindow& parent) {
    if (component_) return false;
    void* native = nullptr;
#ifdef _WIN32
    if (parent.kind != wrapper::ParentWindow::Kind::win32) return false;
    native = parent.handle;
#else
    if (parent.kind != wrapper::ParentWindow::Kind::x11) return false;
    native = reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent.x11_window));
#endif
    if (native == nullptr || !config_.make_application) return false;
    // Must outlive the application and the component, so each exit path releases it after them.
    session_ = std::make_unique<GuiSession>();
    auto app = config_.make_application();
    if (!app) {
        session_.reset();
        return false;
    }
    component_ = std::make_unique<Component>(*this, std::move(app));
    std::uint32_t w = 0, h = 0;
    size(w, h);
    // Sized before joining the desktop, so the native window is created at its final size.
    component_->setSize(static_cast<int>(w), static_cast<int>(h));
    component_->addToDesktop(0, native);
    component_->setVisible(true);
    // No peer means the native window could not be created.
    if (component_->getPeer() == nullptr) {
        component_.reset();
        session_.reset();
        return false;
    }
    if (config_.set_open) config_.set_open(true);
    return true;
}

// Does nothing when already closed, so the destructor may call it again and set_open(false)
// follows only a successful open.
void EditorWindow::close() {
    if (!component_) return;
    component_->removeFromDesktop();
    component_.reset();
    if (config_.set_open) config_.set_open(false);
    session_.reset();
}

bool EditorWindow::set_scale(double scale) {
    if (!std::isfinite(scale) || scale <= 0.0) return false;
    // Kept even while closed, so the next open starts at this scale.
    host_scale_ = scale;
    if (component_) {
        std::uint32_t w = 0, h = 0;
        size(w, h);
        component_->setSize(static_cast<int>(w), static_cast<int>(h));
    }
    return true;
}

std::vector<int> EditorWindow::event_fds() const {
#if JUCE_LINUX
    // These descriptors belong to JUCE's shared event loop, not to this window alone.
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
        // The list is read again each round because callbacks can change it. The zero timeout
        // avoids blocking, and the limit of eight rounds returns control to the host under a
        // steady stream of events.
        std::vector<pollfd> fds;
        for (int fd : juce::LinuxEventLoopInternal::getRegisteredFds()) fds.push_back({fd, POLLIN, 0});
        if (fds.empty() || ::poll(fds.data(), fds.size(), 0) <= 0) break;
        // A callback may close the window, so component_ is tested before each one.
        for (const auto& p : fds)
            if ((p.revents & POLLIN) != 0 && component_) juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(p.fd);
    }
    // The frame tick also runs from here, so the editor lives even when the host's timer is
    // the only thing that drives it.
    if (component_) component_->frame();
#endif
}

// Renders at factor 1, one entry per component pixel, row by row: at width 1100, pixel (3, 2) is
// entry 2203. When closed, the outputs stay untouched.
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
