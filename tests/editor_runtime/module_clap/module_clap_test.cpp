// The module's editor through the CLAP C ABI: a host that offers gui, timer-support and
// posix-fd-support creates the gui, embeds it in an X11 window, drives it through the
// registered timer and descriptors and checks that it draws; the editor's own resize requests
// (a new zoom from a loaded state) reach the host. With the XTest extension a user clicks and
// types in the window while the host processes audio: page tabs, the footer keyboard, the
// preset browser and the zoom picker.
#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "clap/entry.h"
#include "clap/ext/gui.h"
#include "clap/ext/params.h"
#include "clap/ext/state.h"
#include "clap/ext/timer-support.h"
#include "clap/plugin-factory.h"
#include "module_library.h"
#include "wrapper/clap/clap_extensions.h"

#include "tests/editor_runtime/effects_page_places.h"
#include "tests/editor_runtime/main_page_places.h"
#include "tests/support/clap_memory_streams.h"
#include "tests/support/private_x_server.h"
#include "tests/support/x11_host_window.h"

namespace {

using tarnel_test::X11HostWindow;

const clap_plugin_entry_t* entry() {
    static const clap_plugin_entry_t* e = [] {
        const auto path = wrapper::testing::clap_module_path();
        auto* sym = static_cast<const clap_plugin_entry_t*>(wrapper::testing::module_symbol("clap_entry", path));
        return sym && sym->init(path.c_str()) ? sym : nullptr;
    }();
    return e;
}

// The host: gui (records resize requests), a timer and a descriptor watch list.
struct StubHost {
    clap_host_t host{};
    clap_host_gui_t gui{};
    clap_host_timer_support_t timers{};
    clap_host_posix_fd_support_t fds{};
    clap_host_params_t params{};
    std::vector<std::pair<clap_id, uint32_t>> timer_list;  // id, period
    std::vector<int> fd_list;
    std::vector<std::pair<uint32_t, uint32_t>> resize_requests;
    bool grant_resizes = true;
    clap_id next_timer = 7;
    const clap_plugin_t* plugin = nullptr;

    static StubHost& of(const clap_host_t* h) { return *static_cast<StubHost*>(h->host_data); }

    StubHost() {
        host.clap_version = CLAP_VERSION;
        host.host_data = this;
        host.name = "stub";
        host.vendor = "tests";
        host.url = "";
        host.version = "1";
        host.get_extension = [](const clap_host_t* h, const char* id) -> const void* {
            StubHost& self = of(h);
            if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &self.gui;
            if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &self.timers;
            if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &self.fds;
            if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &self.params;
            return nullptr;
        };
        host.request_restart = host.request_process = host.request_callback = [](const clap_host_t*) {};
        params.rescan = [](const clap_host_t*, clap_param_rescan_flags) {};
        params.clear = [](const clap_host_t*, clap_id, clap_param_clear_flags) {};
        params.request_flush = [](const clap_host_t*) {};
        gui.resize_hints_changed = [](const clap_host_t*) {};
        gui.request_resize = [](const clap_host_t* h, uint32_t w, uint32_t hh) {
            of(h).resize_requests.emplace_back(w, hh);
            return of(h).grant_resizes;
        };
        gui.request_show = gui.request_hide = [](const clap_host_t*) { return false; };
        gui.closed = [](const clap_host_t*, bool) {};
        timers.register_timer = [](const clap_host_t* h, uint32_t period, clap_id* id) {
            StubHost& self = of(h);
            *id = self.next_timer++;
            self.timer_list.emplace_back(*id, period);
            return true;
        };
        timers.unregister_timer = [](const clap_host_t* h, clap_id id) {
            auto& list = of(h).timer_list;
            const auto before = list.size();
            std::erase_if(list, [id](const auto& t) { return t.first == id; });
            return list.size() != before;
        };
        fds.register_fd = [](const clap_host_t* h, int fd, clap_posix_fd_flags_t) {
            of(h).fd_list.push_back(fd);
            return true;
        };
        fds.modify_fd = [](const clap_host_t*, int, clap_posix_fd_flags_t) { return true; };
        fds.unregister_fd = [](const clap_host_t* h, int fd) {
            auto& list = of(h).fd_list;
            const auto before = list.size();
            std::erase(list, fd);
            return list.size() != before;
        };
    }

    // The audio side: while `processing`, each turn of the loop renders one block and keeps the
    // loudest sample, every parameter value the editor's gestures sent and, in order, the
    // gestures' begin ('b'), value ('v') and end ('e') events.
    bool processing = false;
    float peak = 0.0f;
    std::vector<std::pair<clap_id, double>> values;
    std::vector<std::pair<char, clap_id>> gestures;
    // The newest value the editor sent for `id` since `values` was last cleared.
    std::optional<double> last_value(clap_id id) const {
        for (auto it = values.rbegin(); it != values.rend(); ++it)
            if (it->first == id) return it->second;
        return std::nullopt;
    }
    std::vector<float> left = std::vector<float>(512), right = std::vector<float>(512);
    // A key the host starts at the next block and holds from then on (-1 none).
    int note_on = -1;
    // The sum of |x| of the left channel since it was last cleared.
    double level = 0.0;

    void start_audio() {
        ASSERT_TRUE(plugin->activate(plugin, 48000.0, 1, 512));
        ASSERT_TRUE(plugin->start_processing(plugin));
        processing = true;
    }
    void stop_audio() {
        if (!processing) return;
        plugin->stop_processing(plugin);
        plugin->deactivate(plugin);
        processing = false;
    }
    void process_block() {
        clap_event_note_t note{};
        note.header.size = sizeof note;
        note.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
        note.header.type = CLAP_EVENT_NOTE_ON;
        note.note_id = -1;
        note.key = static_cast<int16_t>(note_on);
        note.velocity = 0.8;
        clap_input_events_t in{};
        in.ctx = note_on >= 0 ? &note : nullptr;
        in.size = [](const clap_input_events_t* e) -> uint32_t { return e->ctx ? 1 : 0; };
        in.get = [](const clap_input_events_t* e, uint32_t) -> const clap_event_header_t* {
            return e->ctx ? &static_cast<const clap_event_note_t*>(e->ctx)->header : nullptr;
        };
        note_on = -1;
        clap_output_events_t out{};
        out.ctx = this;
        out.try_push = [](const clap_output_events_t* o, const clap_event_header_t* h) {
            auto& self = *static_cast<StubHost*>(o->ctx);
            if (h->space_id == CLAP_CORE_EVENT_SPACE_ID && h->type == CLAP_EVENT_PARAM_VALUE) {
                const auto* v = reinterpret_cast<const clap_event_param_value_t*>(h);
                self.values.emplace_back(v->param_id, v->value);
                self.gestures.emplace_back('v', v->param_id);
            }
            if (h->space_id == CLAP_CORE_EVENT_SPACE_ID &&
                (h->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || h->type == CLAP_EVENT_PARAM_GESTURE_END)) {
                const auto* g = reinterpret_cast<const clap_event_param_gesture_t*>(h);
                self.gestures.emplace_back(h->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? 'b' : 'e', g->param_id);
            }
            return true;
        };
        float* channels[2] = {left.data(), right.data()};
        clap_audio_buffer_t output{};
        output.data32 = channels;
        output.channel_count = 2;
        clap_process_t p{};
        p.steady_time = -1;
        p.frames_count = static_cast<uint32_t>(left.size());
        p.audio_outputs = &output;
        p.audio_outputs_count = 1;
        p.in_events = &in;
        p.out_events = &out;
        plugin->process(plugin, &p);
        for (std::size_t i = 0; i < left.size(); ++i) {
            peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
            level += std::fabs(left[i]);
        }
    }

    // One turn of the host's loop: readable descriptors first, then the timers.
    void run(int turns) {
        const auto* timer_ext =
            static_cast<const clap_plugin_timer_support_t*>(plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
        const auto* fd_ext =
            static_cast<const clap_plugin_posix_fd_support_t*>(plugin->get_extension(plugin, CLAP_EXT_POSIX_FD_SUPPORT));
        for (int i = 0; i < turns; ++i) {
            std::vector<pollfd> polled;
            for (int fd : fd_list) polled.push_back({fd, POLLIN, 0});
            if (!polled.empty() && ::poll(polled.data(), polled.size(), 0) > 0)
                for (const auto& p : polled)
                    if ((p.revents & POLLIN) != 0 && fd_ext) fd_ext->on_fd(plugin, p.fd, CLAP_POSIX_FD_READ);
            const auto ids = timer_list;  // a callback may change the list
            for (const auto& t : ids)
                if (timer_ext) timer_ext->on_timer(plugin, t.first);
            if (processing) process_block();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};

// The instance's saved state; empty when it cannot save.
std::string save_state(const clap_plugin_t* p) {
    const auto* state = static_cast<const clap_plugin_state_t*>(p->get_extension(p, CLAP_EXT_STATE));
    tarnel_test::ClapMemoryStreams saved;
    return state && state->save(p, &saved.out) ? saved.bytes : std::string();
}

// A saved state with "ui-zoom" replaced (the stream is an 8-byte length and the JSON); empty
// when the field is not found.
std::string state_with_zoom(const clap_plugin_t* p, const char* zoom) {
    const std::string bytes = save_state(p);
    if (bytes.size() < 8) return {};
    // Each field is kept as the text of its JSON value.
    std::string json = std::regex_replace(bytes.substr(8), std::regex(R"("ui-zoom"\s*:\s*"[^"]*")"),
                                          std::string("\"ui-zoom\":\"") + zoom + "\"");
    if (json == bytes.substr(8)) return {};
    std::string stream(8, '\0');
    for (int i = 0; i < 8; ++i) stream[i] = static_cast<char>((json.size() >> (8 * i)) & 0xff);
    return stream + json;
}

// The "ui-zoom" text of a saved state; empty when there is none.
std::string saved_zoom(const clap_plugin_t* p) {
    const std::string bytes = save_state(p);
    std::smatch m;
    if (!std::regex_search(bytes, m, std::regex(R"re("ui-zoom"\s*:\s*"([^"]*)")re"))) return {};
    return m[1].str();
}

bool load_state(const clap_plugin_t* p, const std::string& bytes) {
    const auto* state = static_cast<const clap_plugin_state_t*>(p->get_extension(p, CLAP_EXT_STATE));
    tarnel_test::ClapMemoryStreams saved(bytes);
    return state && state->load(p, &saved.in);
}

class ModuleEditorClap : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (run the suite under xvfb-run)";
        window_ = std::make_unique<X11HostWindow>(1200, 800);
        if (!window_->display) GTEST_SKIP() << "cannot open the X display";
        ASSERT_NE(entry(), nullptr);
        factory_ = static_cast<const clap_plugin_factory_t*>(entry()->get_factory(CLAP_PLUGIN_FACTORY_ID));
        ASSERT_NE(factory_, nullptr);
        plugin_ = factory_->create_plugin(factory_, &host_.host, "quillaber-qv");
        ASSERT_NE(plugin_, nullptr);
        ASSERT_TRUE(plugin_->init(plugin_));
        host_.plugin = plugin_;
        gui_ = static_cast<const clap_plugin_gui_t*>(plugin_->get_extension(plugin_, CLAP_EXT_GUI));
        ASSERT_NE(gui_, nullptr);
    }
    void TearDown() override {
        host_.stop_audio();
        if (plugin_) plugin_->destroy(plugin_);
    }
    // The host's opening sequence; returns the size the gui asked for.
    std::pair<uint32_t, uint32_t> open() {
        EXPECT_TRUE(gui_->is_api_supported(plugin_, CLAP_WINDOW_API_X11, false));
        EXPECT_TRUE(gui_->create(plugin_, CLAP_WINDOW_API_X11, false));
        EXPECT_TRUE(gui_->set_scale(plugin_, 1.0));
        uint32_t w = 0, h = 0;
        EXPECT_TRUE(gui_->get_size(plugin_, &w, &h));
        clap_window_t parent{};
        parent.api = CLAP_WINDOW_API_X11;
        parent.x11 = window_->window;
        EXPECT_TRUE(gui_->set_parent(plugin_, &parent));
        EXPECT_TRUE(gui_->show(plugin_));
        return {w, h};
    }
    // Drives the loop until the host window shows the editor (a busy machine can take long).
    std::size_t run_until_drawn(int w, int h) {
        std::size_t colours = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            host_.run(20);
            colours = window_->colours_in(w, h);
        } while (colours <= 8u && std::chrono::steady_clock::now() < deadline);
        return colours;
    }

    std::unique_ptr<X11HostWindow> window_;
    StubHost host_;
    const clap_plugin_factory_t* factory_ = nullptr;
    const clap_plugin_t* plugin_ = nullptr;
    const clap_plugin_gui_t* gui_ = nullptr;
};

TEST_F(ModuleEditorClap, OpensInTheHostWindowDrawsAndUnregistersOnDestroy) {
    for (int round = 0; round < 2; ++round) {
        const auto [w, h] = open();
        EXPECT_EQ(w, 1100u);
        EXPECT_EQ(h, 700u);
        ASSERT_EQ(host_.timer_list.size(), 1u) << "the gui registers one frame timer";
        EXPECT_GT(host_.timer_list[0].second, 0u);
        EXPECT_FALSE(host_.fd_list.empty()) << "the gui hands the host its display descriptors";
        EXPECT_GT(run_until_drawn(1100, 700), 8u) << "the editor left the host window blank";
        EXPECT_TRUE(host_.resize_requests.empty());

        gui_->destroy(plugin_);
        EXPECT_TRUE(host_.timer_list.empty());
        EXPECT_TRUE(host_.fd_list.empty());
    }
}

TEST_F(ModuleEditorClap, HostResizesWithinTheEditorsRange) {
    EXPECT_TRUE(gui_->can_resize(plugin_));
    clap_gui_resize_hints_t hints{};
    ASSERT_TRUE(gui_->get_resize_hints(plugin_, &hints));
    EXPECT_TRUE(hints.can_resize_horizontally);
    EXPECT_TRUE(hints.can_resize_vertically);
    EXPECT_TRUE(hints.preserve_aspect_ratio);
    EXPECT_EQ(hints.aspect_ratio_width, 1100u);
    EXPECT_EQ(hints.aspect_ratio_height, 700u);

    // Dragged far out, or to nothing: the largest and the smallest size at this zoom.
    uint32_t w = 5000, h = 5000;
    ASSERT_TRUE(gui_->adjust_size(plugin_, &w, &h));
    EXPECT_EQ(w, 1925u);
    EXPECT_EQ(h, 1225u);
    w = h = 0;
    ASSERT_TRUE(gui_->adjust_size(plugin_, &w, &h));
    EXPECT_EQ(w, 1100u);
    EXPECT_EQ(h, 700u);

    // A size from the previous session, set before the window exists, is the one it opens at.
    ASSERT_TRUE(gui_->set_size(plugin_, 1320, 840));
    const auto [ow, oh] = open();
    EXPECT_EQ(ow, 1320u);
    EXPECT_EQ(oh, 840u);
    EXPECT_GT(run_until_drawn(1100, 700), 8u);  // the part of it a small screen shows
    ASSERT_TRUE(gui_->set_size(plugin_, 1210, 770));
    ASSERT_TRUE(gui_->get_size(plugin_, &w, &h));
    EXPECT_EQ(w, 1210u);
    EXPECT_EQ(h, 770u);
    EXPECT_TRUE(host_.resize_requests.empty()) << "a host-driven size is not asked back";
    // A host that sets sizes without adjusting them first gets the adjusted size.
    const std::pair<std::pair<uint32_t, uint32_t>, std::pair<uint32_t, uint32_t>> unadjusted[] = {
        {{16384, 16384}, {1925, 1225}}, {{4000, 100}, {1100, 700}}, {{0, 0}, {1100, 700}}, {{1650, 840}, {1320, 840}}};
    for (const auto& [given, kept] : unadjusted) {
        ASSERT_TRUE(gui_->set_size(plugin_, given.first, given.second));
        ASSERT_TRUE(gui_->get_size(plugin_, &w, &h));
        EXPECT_EQ(std::make_pair(w, h), kept) << given.first << " x " << given.second;
    }
    gui_->destroy(plugin_);
}

// A display scale of 8 would make the window 8800 x 5600: it is held to a 5K screen instead.
TEST_F(ModuleEditorClap, TheLargestDisplayScaleKeepsTheWindowWithinAFiveKScreen) {
    ASSERT_TRUE(gui_->create(plugin_, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE(gui_->set_scale(plugin_, 8.0));
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(gui_->get_size(plugin_, &w, &h));
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(4526u, 2880u));
    w = h = 16384;
    ASSERT_TRUE(gui_->adjust_size(plugin_, &w, &h));
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(4526u, 2880u));
    ASSERT_TRUE(gui_->set_size(plugin_, 16384, 16384));
    ASSERT_TRUE(gui_->get_size(plugin_, &w, &h));
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(4526u, 2880u));
    gui_->destroy(plugin_);
}

TEST_F(ModuleEditorClap, ANewZoomAsksTheHostForTheWindowSize) {
    open();
    host_.run(5);
    ASSERT_TRUE(host_.resize_requests.empty());
    // The host restores a project saved at 75 %: the open window follows at its next frame.
    const std::string saved = state_with_zoom(plugin_, "0.75");
    ASSERT_FALSE(saved.empty());
    ASSERT_TRUE(load_state(plugin_, saved));
    host_.run(5);
    ASSERT_EQ(host_.resize_requests.size(), 1u);
    EXPECT_EQ(host_.resize_requests[0], std::make_pair(825u, 525u));
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(gui_->get_size(plugin_, &w, &h));
    EXPECT_EQ(w, 825u);
    EXPECT_EQ(h, 525u);
    gui_->destroy(plugin_);
    // Reopened, the window takes the zoom at once, and nothing more is asked.
    const auto [ow, oh] = open();
    EXPECT_EQ(ow, 825u);
    EXPECT_EQ(oh, 525u);
    host_.run(5);
    EXPECT_EQ(host_.resize_requests.size(), 1u);
    gui_->destroy(plugin_);
    // A restored zoom of 0 or below leaves the window at the scale it has.
    for (const char* zoom : {"0", "-0.5"}) {
        ASSERT_TRUE(load_state(plugin_, state_with_zoom(plugin_, zoom))) << zoom;
        const auto [zw, zh] = open();
        EXPECT_EQ(zw, 825u) << zoom;
        EXPECT_EQ(zh, 525u) << zoom;
        host_.run(5);
        EXPECT_EQ(host_.resize_requests.size(), 1u) << zoom;
        gui_->destroy(plugin_);
    }
}

TEST_F(ModuleEditorClap, AHostThatRefusesTheSizeOfALargerZoomKeepsTheZoomThatFits) {
    host_.grant_resizes = false;
    open();
    host_.run(5);
    // A project saved at 125 % is restored into the open window; the host keeps its size.
    ASSERT_TRUE(load_state(plugin_, state_with_zoom(plugin_, "1.25")));
    host_.run(10);
    ASSERT_EQ(host_.resize_requests.size(), 1u);
    EXPECT_EQ(host_.resize_requests[0], std::make_pair(1375u, 875u));
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(gui_->get_size(plugin_, &w, &h));
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(1100u, 700u));
    EXPECT_EQ(saved_zoom(plugin_), "1.0") << "the zoom that fits is the one kept and saved";
    host_.run(10);
    EXPECT_EQ(host_.resize_requests.size(), 1u) << "asked once, not again every frame";
    gui_->destroy(plugin_);
}

}  // namespace

// Xlib's XTest after the code above: its macros clash with C++ names.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// A user at an X server of the test's own: pointer and keys through XTest, so the editor gets
// them as a host's window would pass them on.
class ModuleEditorClapUser : public ModuleEditorClap {
protected:
    void SetUp() override {
        if (!server_.start()) GTEST_SKIP() << "cannot start Xvfb";
        ModuleEditorClap::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        int ev = 0, err = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(window_->display, &ev, &err, &major, &minor)) GTEST_SKIP() << "no XTEST on this server";
    }
    void TearDown() override {
        ModuleEditorClap::TearDown();
        plugin_ = nullptr;
        window_.reset();  // its connection closes before the server stops
        server_.stop();
    }
    tarnel_test::PrivateXServer server_;
    void move(int x, int y) {
        XTestFakeMotionEvent(window_->display, -1, x, y, CurrentTime);
        XFlush(window_->display);
    }
    void button(bool down) {
        XTestFakeButtonEvent(window_->display, 1, down ? True : False, CurrentTime);
        XFlush(window_->display);
    }
    void click(int x, int y) {
        XRaiseWindow(window_->display, window_->window);
        move(x, y);
        host_.run(2);
        button(true);
        host_.run(2);
        button(false);
        host_.run(6);
    }
    // Audio running, the editor open and drawn, and the keyboard focus in it.
    void open_playing_with_focus() {
        host_.start_audio();
        open();
        ASSERT_GT(run_until_drawn(1100, 700), 8u);
        ASSERT_TRUE(take_focus()) << "the editor never got the keyboard focus";
    }
    // Presses at (x0, y0) and moves to (x1, y1) in ten steps; the button stays down.
    void press_and_drag(int x0, int y0, int x1, int y1) {
        XRaiseWindow(window_->display, window_->window);
        move(x0, y0);
        host_.run(2);
        button(true);
        for (int i = 1; i <= 10; ++i) {
            move(x0 + (x1 - x0) * i / 10, y0 + (y1 - y0) * i / 10);
            host_.run(2);
        }
    }
    void key(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(window_->display, sym);
        XTestFakeKeyEvent(window_->display, code, True, CurrentTime);
        XTestFakeKeyEvent(window_->display, code, False, CurrentTime);
        XFlush(window_->display);
        host_.run(3);
    }
    // The keyboard focus, taken by clicking an empty part of the page.
    bool take_focus() {
        return window_->click_until_focused([this] { click(600, 400); });
    }
    // A part of the window as the X server shows it.
    std::vector<unsigned long> pixels(int x, int y, int w, int h) {
        XRaiseWindow(window_->display, window_->window);
        XSync(window_->display, False);
        std::vector<unsigned long> out;
        XImage* img = XGetImage(window_->display, window_->window, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                AllPlanes, ZPixmap);
        if (!img) return out;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) out.push_back(XGetPixel(img, i, j));
        XDestroyImage(img);
        return out;
    }
    template <typename Done>
    bool run_until(Done done, int seconds = 15) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done() && std::chrono::steady_clock::now() < deadline) host_.run(4);
        return done();
    }
    // Clicks (x, y) until the w x h area at (ax, ay) changes: a page tab shows its page. A
    // loaded machine can handle a click too late to show within a few seconds; a tab clicked
    // twice is the same page.
    bool click_until_changed(int x, int y, int ax, int ay, int w, int h) {
        const auto before = pixels(ax, ay, w, h);
        return run_until([&] {
            click(x, y);
            return run_until([&] { return pixels(ax, ay, w, h) != before; }, 4);
        });
    }
    // Turns the host's loop until `turns` turns in a row processed silence, or `seconds` have
    // passed: a released note has faded, however late the release reached the editor.
    bool run_until_silent(int turns, int seconds = 15) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (int quiet = 0; quiet < turns;) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            host_.peak = 0.0f;
            host_.run(1);
            quiet = host_.peak < 0.01f ? quiet + 1 : 0;
        }
        return true;
    }
    const clap_plugin_params_t* params() const {
        return static_cast<const clap_plugin_params_t*>(plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
    }
    // The host's identifier of a parameter, by its name.
    clap_id param_id(const char* name) const {
        for (uint32_t i = 0; params() && i < params()->count(plugin_); ++i) {
            clap_param_info_t info{};
            if (params()->get_info(plugin_, i, &info) && std::strcmp(info.name, name) == 0) return info.id;
        }
        return CLAP_INVALID_ID;
    }
    std::string value_text(clap_id id, double value) const {
        char text[256] = {};
        if (!params() || !params()->value_to_text(plugin_, id, value, text, sizeof text)) return {};
        return text;
    }
    std::string saved_state() const { return save_state(plugin_); }
};

// Positions in the editor at 100 %, 1100 x 700 (the headless tests click the same places).
constexpr int k_fx_tab[2] = {855, 26};
constexpr int k_browse[2] = {300, 26};
constexpr int k_zoom[2] = {1055, 26};
constexpr int k_zoom_75[2] = {1055, 91};
constexpr int k_scope[4] = {906, 14, 100, 24};  // inside the oscilloscope's plot
// The keyboard spans x 3..1097 at y 641..697 with 50 white keys from C1: C4 is the 22nd.
constexpr int k_c4[2] = {473, 689};

TEST_F(ModuleEditorClapUser, TabsKeyboardBrowserAndZoomWorkWhileAudioRuns) {
    ASSERT_NO_FATAL_FAILURE(open_playing_with_focus());

    // A page tab: the page area changes.
    EXPECT_TRUE(click_until_changed(k_fx_tab[0], k_fx_tab[1], 3, 55, 400, 30)) << "the FX tab did not change the page";

    // A key of the footer keyboard while audio runs: the instrument sounds, and stops after the release.
    host_.run(20);
    host_.peak = 0.0f;
    const auto silent_scope = pixels(k_scope[0], k_scope[1], k_scope[2], k_scope[3]);
    // Pressed again only when nothing sounded at all: on a loaded machine XTest events can
    // arrive too late for the press; a press that sounded is checked as it stands.
    bool sounded = false;
    for (int attempt = 0; attempt < 3 && !sounded; ++attempt) {
        if (attempt > 0) {
            button(false);
            host_.run(20);
        }
        XRaiseWindow(window_->display, window_->window);
        move(k_c4[0], k_c4[1]);
        host_.run(2);
        button(true);
        sounded = run_until([&] { return host_.peak > 0.01f; }, 6);
    }
    EXPECT_TRUE(sounded) << "no sound from the on-screen key";
    // The header's oscilloscope shows the note.
    EXPECT_TRUE(run_until([&] { return pixels(k_scope[0], k_scope[1], k_scope[2], k_scope[3]) != silent_scope; }, 10))
        << "the oscilloscope stayed flat";
    button(false);
    EXPECT_TRUE(run_until_silent(20)) << "the note kept sounding after the release";

    // The browser: open it, type a search, Enter loads the first match; the host is told.
    const clap_id preset = param_id("Preset");
    ASSERT_NE(preset, CLAP_INVALID_ID);
    host_.values.clear();
    // Typed only once the browser shows: on a loaded machine the click can be handled after
    // keys sent right behind it, which then reach the page instead of the search field.
    const auto before_browser = pixels(3, 430, 170, 150);
    click(k_browse[0], k_browse[1]);
    ASSERT_TRUE(run_until([&] { return pixels(3, 430, 170, 150) != before_browser; }, 15)) << "the browser did not open";
    for (KeySym k : {XK_b, XK_a, XK_s, XK_s}) key(k);
    key(XK_Return);
    ASSERT_TRUE(run_until([&] { return host_.last_value(preset).has_value(); })) << "the host saw no preset change";
    EXPECT_NE(value_text(preset, *host_.last_value(preset)).find("Bass"), std::string::npos)
        << value_text(preset, *host_.last_value(preset));

    // The zoom picker: 75 % asks the host for the smaller window and is saved with the state.
    host_.resize_requests.clear();
    click(k_zoom[0], k_zoom[1]);
    click(k_zoom_75[0], k_zoom_75[1]);
    ASSERT_TRUE(run_until([&] { return !host_.resize_requests.empty(); })) << "no resize request";
    EXPECT_EQ(host_.resize_requests.back(), std::make_pair(825u, 525u));
    const std::string saved = saved_state();
    EXPECT_TRUE(std::regex_search(saved, std::regex(R"("ui-zoom"\s*:\s*"0\.75")")))
        << saved.substr(saved.size() > 80 ? saved.size() - 80 : 0);
    gui_->destroy(plugin_);
}

// Places of the modulation page at 100 % (the headless tests check the same places).
constexpr int k_mod_tab[2] = {788, 26};
constexpr int k_add_route[2] = {1064, 419};
constexpr int k_routing_head[2] = {3, 408};   // the routing list's header
constexpr int k_slot1_stripe[2] = {29, 452};  // slot 1's stripe and tag: bypass
constexpr int k_lfo1_chip[2] = {137, 623};    // the strip's LFO 1 chip

TEST_F(ModuleEditorClapUser, ModulationRoutedInTheEditorReachesTheHost) {
    ASSERT_NO_FATAL_FAILURE(open_playing_with_focus());
    // The page's own clicks go only once it shows: sent behind a tab click still on its way,
    // they would land on the main page.
    ASSERT_TRUE(click_until_changed(k_mod_tab[0], k_mod_tab[1], k_routing_head[0], k_routing_head[1], 300, 25))
        << "the Mod tab did not change the page";
    const clap_id src = param_id("Mod 2 Src"), dst = param_id("Mod 2 Dst"), bypass = param_id("Mod 1 Bypass");
    ASSERT_NE(dst, CLAP_INVALID_ID);

    // A source dragged across the page and let go over no target writes nothing.
    host_.values.clear();
    XRaiseWindow(window_->display, window_->window);
    move(k_lfo1_chip[0], k_lfo1_chip[1]);
    host_.run(2);
    button(true);
    for (int i = 1; i <= 8; ++i) {
        move(k_lfo1_chip[0] + 40 * i, k_lfo1_chip[1] - 30 * i);
        host_.run(2);
    }
    button(false);
    host_.run(10);
    EXPECT_TRUE(host_.values.empty());

    // "+ Add": slot 2 gets Env 1 to Pitch, and the host is told of each of its parameters.
    click(k_add_route[0], k_add_route[1]);
    ASSERT_TRUE(run_until([&] { return host_.last_value(dst).has_value(); })) << "the host saw no new route";
    EXPECT_EQ(value_text(dst, *host_.last_value(dst)), "Pitch");
    ASSERT_TRUE(host_.last_value(src));
    EXPECT_EQ(value_text(src, *host_.last_value(src)), "Env 1");

    // Slot 1's stripe bypasses it.
    click(k_slot1_stripe[0], k_slot1_stripe[1]);
    ASSERT_TRUE(run_until([&] { return host_.last_value(bypass).has_value(); })) << "the host saw no bypass";
    EXPECT_GT(*host_.last_value(bypass), 0.5);
    gui_->destroy(plugin_);
}

// The main page in the window while audio runs: knob drags, a segment, an envelope point
// dragged in two directions reach the host as values inside one begin and end per parameter,
// and a note held on the footer keyboard moves line 1's amplitude scope until it has faded.
TEST_F(ModuleEditorClapUser, MainPageDragsReachTheHostWithPairedGesturesAndANoteMovesTheScope) {
    namespace at = main_page_places;
    ASSERT_NO_FATAL_FAILURE(open_playing_with_focus());
    const clap_id rate = param_id("Vibrato Rate"), gain = param_id("Gain"), lines = param_id("Line Select"),
                  fine = param_id("Detune Fine"), step_rate = param_id("L1 DCW S1 Rate"),
                  step_level = param_id("L1 DCW S1 Level");
    for (clap_id id : {rate, gain, lines, fine, step_rate, step_level}) ASSERT_NE(id, CLAP_INVALID_ID);

    const auto drag = [&](at::Place from, int dx, int dy) {
        XRaiseWindow(window_->display, window_->window);
        move(from.x, from.y);
        host_.run(2);
        button(true);
        host_.run(2);
        for (int i = 1; i <= 3; ++i) {
            move(from.x + dx * i / 3, from.y + dy * i / 3);
            host_.run(2);
        }
        button(false);
        host_.run(6);
    };
    // On a loaded machine an XTest drag can reach the window before it is ready for it: a drag
    // that left no gesture at all is tried again; one that left any is checked as it stands.
    const auto drag_until = [&](at::Place from, int dx, int dy, auto done) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            drag(from, dx, dy);
            if (run_until(done, 10)) return true;
            if (!host_.gestures.empty()) return false;
        }
        return false;
    };
    const auto ends = [&](clap_id id) {
        return std::count(host_.gestures.begin(), host_.gestures.end(), std::make_pair('e', id));
    };
    // Every event names one of `ids`; per parameter: begin, one or more values, end.
    const auto expect_paired_on = [&](std::vector<clap_id> ids, const char* what) {
        SCOPED_TRACE(what);
        for (const auto& [kind, id] : host_.gestures)
            EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << kind << " " << id;
        for (clap_id id : ids) {
            std::string seen;
            for (const auto& [kind, event_id] : host_.gestures)
                if (event_id == id) seen.push_back(kind);
            EXPECT_TRUE(std::regex_match(seen, std::regex("bv+e"))) << id << ": " << seen;
        }
        host_.gestures.clear();
    };

    host_.gestures.clear();
    ASSERT_TRUE(drag_until(at::k_rate_knob, 0, -30, [&] { return ends(rate) > 0; })) << "no gesture on Vibrato Rate";
    expect_paired_on({rate}, "rate knob");

    click(at::k_lines_1p2.x, at::k_lines_1p2.y);
    ASSERT_TRUE(run_until([&] { return ends(lines) > 0; })) << "no gesture on Line Select";
    expect_paired_on({lines}, "lines");
    ASSERT_FALSE(host_.values.empty());
    EXPECT_EQ(value_text(lines, host_.values.back().second).substr(0, 4), "1+2'");

    // Two-line mode: the detune knobs take drags now.
    host_.run(10);
    ASSERT_TRUE(drag_until(at::k_fine_knob, 0, -30, [&] { return ends(fine) > 0; })) << "no gesture on Detune Fine";
    expect_paired_on({fine}, "fine knob");

    ASSERT_TRUE(drag_until(at::k_envelope_step2, 10, -20, [&] { return ends(step_rate) > 0 && ends(step_level) > 0; }))
        << "no gestures on step 2";
    expect_paired_on({step_rate, step_level}, "envelope point");

    ASSERT_TRUE(drag_until(at::k_gain_knob, 0, -30, [&] { return ends(gain) > 0; })) << "no gesture on Gain";
    expect_paired_on({gain}, "gain knob");

    // A note from the footer keyboard: line 1's amplitude scope shows the voice, then rests again.
    const auto& a = at::k_line1_amp_scope;
    const auto scope = [&] { return pixels(a.x, a.y, a.width, a.height); };
    host_.run(10);
    const auto resting = scope();
    XRaiseWindow(window_->display, window_->window);
    move(at::k_c4.x, at::k_c4.y);
    host_.run(2);
    button(true);
    EXPECT_TRUE(run_until([&] { return scope() != resting; }, 10)) << "the scope did not show the sounding voice";
    button(false);
    EXPECT_TRUE(run_until([&] { return scope() == resting; }, 15)) << "the scope kept a voice after it ended";
    gui_->destroy(plugin_);
}

// The effects page in the window while the host holds a note: the Filter row selects the
// filter, the wheel over the XY pad raises its mix, a press on the pad's lower left corner takes
// its cutoff down, and the switch in its card turns it on, which quietens the sound; the Reverb row dragged onto the Filter row reaches the host as new values
// of all eight order slots, each inside its own begin and end.
TEST_F(ModuleEditorClapUser, EffectsPageSwitchChangesTheSoundAndARowDragReordersTheChain) {
    namespace at = effects_page_places;
    ASSERT_NO_FATAL_FAILURE(open_playing_with_focus());
    const clap_id on = param_id("Filter On"), mix = param_id("Filter Mix"), cutoff = param_id("Filter Cutoff");
    for (clap_id id : {on, mix, cutoff}) ASSERT_NE(id, CLAP_INVALID_ID);
    std::vector<clap_id> slots;
    for (int i = 1; i <= 8; ++i) {
        slots.push_back(param_id(("FX Slot " + std::to_string(i)).c_str()));
        ASSERT_NE(slots.back(), CLAP_INVALID_ID) << i;
    }
    // The level of the next blocks.
    auto loudness = [&] {
        host_.level = 0.0;
        host_.run(30);
        return host_.level;
    };

    click(at::k_fx_tab.x, at::k_fx_tab.y);
    host_.note_on = 48;
    host_.run(40);  // into the note's sustain
    click(at::k_filter_row.x, at::k_filter_row.y);
    XRaiseWindow(window_->display, window_->window);
    move(at::k_xy_pad.x, at::k_xy_pad.y);
    host_.run(2);
    for (int i = 0; i < 200 && host_.last_value(mix).value_or(0.0) < 0.9; ++i) {
        XTestFakeButtonEvent(window_->display, 4, True, CurrentTime);
        XTestFakeButtonEvent(window_->display, 4, False, CurrentTime);
        XFlush(window_->display);
        host_.run(1);
    }
    // Notches still on their way when the loop ends raise it further (the mix stops at full).
    ASSERT_TRUE(run_until([&] { return host_.last_value(mix).value_or(0.0) >= 0.9; }))
        << "the wheel over the pad did not raise the filter's mix";
    // Each notch is one line: the pad's mix rises by 0.03 a notch, never by a fraction of it
    // (notches that reach the window within one block arrive as one value).
    {
        std::vector<double> seen;
        for (const auto& [id, v] : host_.values)
            if (id == mix && (seen.empty() || v != seen.back())) seen.push_back(v);
        ASSERT_GE(seen.size(), 3u);
        for (std::size_t i = 1; i < seen.size(); ++i) {
            if (seen[i] >= 1.0) continue;
            const double rise = seen[i] - seen[i - 1], notches = std::max(std::round(rise / 0.03), 1.0);
            EXPECT_NEAR(rise, 0.03 * notches, 1e-4) << "value " << i;
        }
    }
    click(at::k_xy_pad_low.x, at::k_xy_pad_low.y);
    ASSERT_TRUE(run_until([&] { return host_.last_value(cutoff).value_or(1.0) < 0.1; }))
        << "the pad did not take the cutoff down";
    ASSERT_FALSE(host_.last_value(on).has_value());
    host_.run(10);
    const double dry = loudness();
    ASSERT_GT(dry, 1.0) << "the held note does not sound";

    host_.gestures.clear();
    click(at::k_card_switch.x, at::k_card_switch.y);
    ASSERT_TRUE(run_until([&] { return host_.last_value(on).value_or(0.0) > 0.5; }))
        << "the card's switch did not turn the filter on";
    host_.run(10);
    const double filtered = loudness();
    EXPECT_LT(filtered, 0.5 * dry) << "level " << dry << " without the filter, " << filtered << " with it";

    // The Reverb row onto the Filter row: order Reverb, Filter, Distortion, Chorus, Flanger,
    // Delay, EQ, Rotary, slot values 6 1 2 3 4 5 7 8 of 0..15.
    host_.gestures.clear();
    XRaiseWindow(window_->display, window_->window);
    move(at::k_reverb_row.x, at::k_reverb_row.y);
    host_.run(2);
    button(true);
    host_.run(2);
    for (int i = 1; i <= 6; ++i) {
        move(at::k_reverb_row.x, at::k_reverb_row.y + (at::k_filter_row.y - at::k_reverb_row.y) * i / 6);
        host_.run(2);
    }
    button(false);
    ASSERT_TRUE(run_until([&] { return host_.last_value(slots[7]).has_value(); })) << "the host saw no new order";
    const int expected[] = {6, 1, 2, 3, 4, 5, 7, 8};
    for (std::size_t i = 0; i < slots.size(); ++i) {
        ASSERT_TRUE(host_.last_value(slots[i])) << "slot " << i + 1;
        EXPECT_NEAR(*host_.last_value(slots[i]), expected[i], 1e-3) << "slot " << i + 1;
        std::string seen;
        for (const auto& [kind, id] : host_.gestures)
            if (id == slots[i]) seen.push_back(kind);
        EXPECT_EQ(seen, "bve") << "slot " << i + 1;
    }
    gui_->destroy(plugin_);
}

// Another window takes the keyboard focus in the middle of a drag, with the button still down:
// a knob's gesture ends there (the host hears its End before the release), and a source
// dragged onto the knob routes nothing when the button then comes up over it.
TEST_F(ModuleEditorClapUser, AnotherWindowTakingTheFocusEndsAKnobDragAndASourceDrag) {
    namespace at = main_page_places;
    ASSERT_NO_FATAL_FAILURE(open_playing_with_focus());
    const clap_id rate = param_id("Vibrato Rate"), dst = param_id("Mod 2 Dst");
    ASSERT_NE(rate, CLAP_INVALID_ID);
    ASSERT_NE(dst, CLAP_INVALID_ID);
    Display* d = window_->display;
    const Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XMapWindow(d, other);
    XSync(d, False);
    const auto steal_focus = [&] {
        XSetInputFocus(d, other, RevertToParent, CurrentTime);
        XFlush(d);
    };
    const auto count = [&](char kind, clap_id id) {
        return std::count(host_.gestures.begin(), host_.gestures.end(), std::make_pair(kind, id));
    };

    // The knob: pressed, dragged up, then the focus goes while the button is held.
    host_.gestures.clear();
    bool began = false;
    for (int attempt = 0; attempt < 3 && !began; ++attempt) {
        XRaiseWindow(d, window_->window);
        move(at::k_rate_knob.x, at::k_rate_knob.y);
        host_.run(2);
        button(true);
        for (int i = 1; i <= 3; ++i) {
            move(at::k_rate_knob.x, at::k_rate_knob.y - 10 * i);
            host_.run(2);
        }
        began = run_until([&] { return count('v', rate) > 0; }, 6);
        if (!began) button(false);
    }
    ASSERT_TRUE(began) << "the knob drag never reached the host";
    steal_focus();
    EXPECT_TRUE(run_until([&] { return count('e', rate) > 0; }, 10)) << "the drag went on after the focus left";
    button(false);
    host_.run(10);
    EXPECT_EQ(count('b', rate), 1);
    EXPECT_EQ(count('e', rate), 1);

    // The source: LFO 1's chip dragged onto the knob, the focus lost, the button up over it.
    ASSERT_TRUE(take_focus()) << "the editor did not get the keyboard focus back";
    host_.values.clear();
    press_and_drag(k_lfo1_chip[0], k_lfo1_chip[1], at::k_rate_knob.x, at::k_rate_knob.y);
    steal_focus();
    host_.run(10);
    button(false);
    host_.run(10);
    EXPECT_FALSE(host_.last_value(dst).has_value()) << "a drag that lost the focus still routed";
    XDestroyWindow(d, other);
    gui_->destroy(plugin_);
}

// The source strip's LFO 1 chip dropped on the main page's Vibrato Rate knob, then a note held.
TEST_F(ModuleEditorClapUser, ASourceDroppedOnAMainPageKnobRoutesItAndTheRingFollowsTheLfo) {
    ASSERT_NO_FATAL_FAILURE(open_playing_with_focus());
    const clap_id src = param_id("Mod 2 Src"), dst = param_id("Mod 2 Dst"), amt = param_id("Mod 2 Amt");
    ASSERT_NE(dst, CLAP_INVALID_ID);

    // The strip's LFO 1 chip dragged onto the Rate knob: slot 2 (slot 1 holds the mod wheel)
    // routes LFO 1 to the vibrato rate at half amount, and the host hears of it.
    host_.values.clear();
    auto drag_chip_onto_rate = [&] {
        press_and_drag(k_lfo1_chip[0], k_lfo1_chip[1], main_page_places::k_rate_knob.x, main_page_places::k_rate_knob.y);
        button(false);
    };
    // Dragged again only when the host heard nothing at all: on a loaded machine XTest events
    // can arrive too late for the drag; a drop that routed is checked as it stands.
    bool routed = false;
    for (int attempt = 0; attempt < 3 && !routed; ++attempt) {
        drag_chip_onto_rate();
        routed = run_until([&] { return host_.last_value(dst).has_value(); }, 6);
    }
    ASSERT_TRUE(routed) << "the host saw no new route";
    EXPECT_EQ(value_text(dst, *host_.last_value(dst)), "VibratoRate");
    ASSERT_TRUE(host_.last_value(src) && host_.last_value(amt));
    EXPECT_EQ(value_text(src, *host_.last_value(src)), "LFO 1");
    EXPECT_EQ(value_text(amt, *host_.last_value(amt)), "0.50");

    // While a key is held the LFO swings the rate, and the knob's live dot moves with it.
    move(k_c4[0], k_c4[1]);
    host_.run(2);
    button(true);
    std::set<std::vector<unsigned long>> looks;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (looks.size() < 4 && std::chrono::steady_clock::now() < until) {
        host_.run(8);
        looks.insert(pixels(main_page_places::k_rate_knob.x - 16, main_page_places::k_rate_knob.y - 16, 32, 32));
    }
    button(false);
    host_.run(4);
    EXPECT_GE(looks.size(), 4u) << "the Rate knob did not follow the LFO";
    gui_->destroy(plugin_);
}

}  // namespace
