/*
 * Opens a plug-in's editor inside a real top-level window, several times in a row, and judges from
 * the pixels on screen whether it drew. HostWindow supplies the parent, pump keeps messages
 * flowing between steps, capture turns the embedded child window into a Picture, and report
 * compares that with the size the plug-in stated. A CLAP editor is scaled and measured before it
 * is embedded, a VST3 view is attached first and scaled afterwards. Each completed round ends by
 * tearing the editor down and confirming that the host window has no child left. Results go out
 * through the caller's CheckFn.
 */
#include "editor_check.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "clap/ext/gui.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "wrapper/vst3/vst3_util.h"

namespace smoke {

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Each opening at a display scale of its own (what the host reports for its monitor); the
// window's size must follow it (and fit the test's 1280 x 1024 screen).
constexpr double k_round_scales[] = {1.0, 1.1, 1.0};
// Must not exceed the number of entries in k_round_scales, which is indexed by round - 1. The last
// round goes back from 1.1 to 1.0, so a scale kept from the round before shows up as 1210 x 770
// where 1100 x 700 is due.
constexpr int k_rounds = 3;

// Runs the window messages of this thread for about `ms` milliseconds, as a host's loop would.
void pump(DWORD ms) {
    // The elapsed time is an unsigned difference, so it stays right when the tick counter wraps to
    // zero during the wait.
    const DWORD start = GetTickCount();
    do {
        MSG m;
        // The null window handle takes messages for every window of this thread, so the editor's
        // child window is served along with the host's.
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        // Sleeps until a message arrives or 5 ms pass, which keeps the loop from spinning and
        // bounds how late it notices that the time is up.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    } while (GetTickCount() - start < ms);
}

// The host's top-level window the editor is embedded in.
class HostWindow {
public:
    HostWindow() {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = instance;
        // White counts as light in capture, so host ground showing where the editor should be
        // lowers the dark share.
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = L"tarnel_smoke_host";
        RegisterClassW(&wc);  // fails harmlessly when already registered
        // WS_CLIPCHILDREN keeps the host's own background erase from painting over the editor. The
        // outer size leaves room for the largest editor of the rounds, 1210 x 770, plus title bar
        // and borders; a clipped editor could not be read back whole.
        hwnd_ = CreateWindowExW(0, L"tarnel_smoke_host", L"smoke host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 1260,
                                880, nullptr, nullptr, instance, nullptr);
        if (hwnd_) {
            ShowWindow(hwnd_, SW_SHOWNORMAL);
            pump(50);
        }
    }
    // DestroyWindow takes any remaining child windows with it, so editors must be closed before
    // the HostWindow goes out of scope. The short pump then handles the messages left behind.
    ~HostWindow() {
        if (hwnd_) DestroyWindow(hwnd_);
        pump(20);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    HWND hwnd() const { return hwnd_; }
    // Returns the topmost direct child, or null when there is none. The checks embed one editor at
    // a time, so this is the editor's window, and null after teardown means that it is gone.
    HWND child() const { return hwnd_ ? GetWindow(hwnd_, GW_CHILD) : nullptr; }

private:
    HWND hwnd_ = nullptr;
};

// What the editor's window shows, judged from its pixels.
struct Picture {
    int width = 0, height = 0;
    std::size_t colours = 0;  // distinct colours
    double commonest = 1.0;   // share of the most frequent colour
    double dark = 0.0;        // share of dark pixels (the editor's ground is near black)
    // No single measure is enough. A plain black window has a dark share of 1.0 but one colour
    // with a share of 1.0, so it fails; a white one fails on the dark share too. The defaults
    // describe an empty picture and fail as well.
    bool drawn() const { return width > 0 && colours >= 16 && commonest < 0.98 && dark > 0.3; }
};

// Invalidates the host window and its children, as a host does after an expose, lets the
// editor paint, and reads the editor window's pixels back from its device context.
Picture capture(const HostWindow& host) {
    Picture pic;
    // RDW_UPDATENOW has the paint messages handled before the call returns; the pump after it
    // gives time to drawing that is driven by timers or posted messages.
    RedrawWindow(host.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump(150);
    HWND child = host.child();
    RECT r{};
    // Each early return hands back the default Picture, whose width of 0 makes drawn() false, so a
    // missing or empty window ends as a failed check.
    if (!child || !GetClientRect(child, &r)) return pic;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return pic;

    HDC src = GetDC(child);
    HDC mem = CreateCompatibleDC(src);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bmp && bits) {
        HGDIOBJ old = SelectObject(mem, bmp);
        // The measurements are filled in only when the copy succeeds; otherwise the Picture keeps
        // its failing defaults.
        if (BitBlt(mem, 0, 0, w, h, src, 0, 0, SRCCOPY)) {
            // GDI may batch its calls, so the copy has to be flushed before the bitmap's memory is
            // read directly.
            GdiFlush();
            const auto* px = static_cast<const std::uint32_t*>(bits);
            // At 32 bits per pixel the rows have no padding, so the image can be walked as one
            // flat array of w * h values.
            const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
            std::unordered_map<std::uint32_t, std::size_t> counts;
            std::size_t dark = 0, top = 0;
            for (std::size_t i = 0; i < n; ++i) {
                // The high byte of a BI_RGB pixel carries no colour; left in, it could split one
                // colour into several.
                const std::uint32_t c = px[i] & 0xffffffu;
                const std::size_t k = ++counts[c];
                if (k > top) top = k;
                const unsigned sum = (c & 0xffu) + ((c >> 8) & 0xffu) + ((c >> 16) & 0xffu);
                // Dark means that the three channels average below 64. For example 0x202428 sums
                // to 32 + 36 + 40 = 108 and counts, while 0x404040 sums to exactly 192 and does
                // not.
                if (sum < 3u * 64u) ++dark;
            }
            pic.width = w;
            pic.height = h;
            pic.colours = counts.size();
            pic.commonest = static_cast<double>(top) / static_cast<double>(n);
            pic.dark = static_cast<double>(dark) / static_cast<double>(n);
        }
        // A bitmap cannot be deleted while it is selected into a device context, so the old one
        // goes back before DeleteObject.
        SelectObject(mem, old);
    }
    if (bmp) DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(child, src);
    return pic;
}

// The size the editor asks for at a display scale: 1100 x 700 logical pixels at zoom 1.
bool expected_size(double scale, std::uint32_t w, std::uint32_t h) {
    // Adding 0.5 before the cast rounds to the nearest pixel: at 1.1 this gives 1210 x 770. It
    // also absorbs the tiny error of a scale that was passed on as a float.
    return w == static_cast<std::uint32_t>(1100.0 * scale + 0.5) && h == static_cast<std::uint32_t>(700.0 * scale + 0.5);
}

void report(CheckFn check, const char* format, int round, std::uint32_t w, std::uint32_t h, const Picture& pic) {
    char what[200];
    std::snprintf(what, sizeof(what), "%s editor round %d draws at %ux%u (%dx%d, %zu colours, commonest %.2f, dark %.2f)",
                  format, round, w, h, pic.width, pic.height, pic.colours, pic.commonest, pic.dark);
    // Both the stated size and the real client area must agree, so an editor that reports a new
    // size without resizing its window fails here.
    check(pic.drawn() && pic.width == static_cast<int>(w) && pic.height == static_cast<int>(h), what);
}

// --- VST3 ---------------------------------------------------------------------------------

// The host's side of the plug view: takes resize requests as they come.
struct Frame : IPlugFrame {
    // Hands out this object for the two interfaces it implements and clears the result for others,
    // as COM-style callers expect.
    tresult PLUGIN_API queryInterface(const TUID id, void** obj) override {
        if (wrapper::vst3::iid_equal(id, FUnknown_iid) || wrapper::vst3::iid_equal(id, IPlugFrame_iid)) {
            *obj = static_cast<IPlugFrame*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // The frame lives on the stack of check_vst3_editor, so references are not counted and release
    // destroys nothing.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* size) override {
        // Grants the request by calling straight back into the view with the size it asked for.
        // The host window keeps its own size.
        return view && size ? view->onSize(size) : kInvalidArgument;
    }
};

}  // namespace

void check_clap_editor(const clap_plugin_t* plugin, CheckFn check) {
    const auto* gui = static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
    check(gui != nullptr && gui->is_api_supported(plugin, CLAP_WINDOW_API_WIN32, false), "CLAP editor offers win32");
    if (!gui) return;
    HostWindow host;
    check(host.hwnd() != nullptr, "host window created");
    if (!host.hwnd()) return;
    for (int round = 1; round <= k_rounds; ++round) {
        if (!gui->create(plugin, CLAP_WINDOW_API_WIN32, false)) {
            check(false, "CLAP editor created");
            return;
        }
        const double scale = k_round_scales[round - 1];
        std::uint32_t w = 0, h = 0;
        // The scale must be set before the size is read, since the size is expected to follow it.
        // The chain stops at the first refusal, leaving w and h at 0 for the report.
        const bool sized = gui->set_scale(plugin, scale) && gui->get_size(plugin, &w, &h) && expected_size(scale, w, h);
        check(sized, "CLAP editor size follows the display scale");
        clap_window_t window{};
        window.api = CLAP_WINDOW_API_WIN32;
        window.win32 = host.hwnd();
        const bool parented = sized && gui->set_parent(plugin, &window);
        check(parented && gui->show(plugin), "CLAP editor opens in the host window");
        if (parented) report(check, "CLAP", round, w, h, capture(host));
        // Runs even when embedding failed, so that each successful create is matched by a destroy
        // before the next round.
        gui->hide(plugin);
        gui->destroy(plugin);
        pump(20);
        check(host.child() == nullptr, "CLAP editor window gone after destroy");
    }
}

void check_vst3_editor(IComponent* component, CheckFn check) {
    void* obj = nullptr;
    // The controller is asked of the component itself, so this check needs a plug-in that
    // implements both in one object. The reference gained here is given back at the end.
    component->queryInterface(IEditController_iid, &obj);
    auto* controller = static_cast<IEditController*>(obj);
    check(controller != nullptr, "VST3 edit controller");
    if (!controller) return;
    HostWindow host;
    check(host.hwnd() != nullptr, "host window created");
    Frame frame;
    // The window is tested in the loop condition, and a failed view breaks out instead of
    // returning, so that the controller is released on these paths too.
    for (int round = 1; host.hwnd() && round <= k_rounds; ++round) {
        IPlugView* view = controller->createView(ViewType::kEditor);
        if (!view) {
            check(false, "VST3 view created");
            break;
        }
        // Set before attaching, so that a resize requested during the attachment already finds a
        // frame to answer it.
        view->setFrame(&frame);
        ViewRect rect{};
        const bool supported = view->isPlatformTypeSupported(kPlatformTypeHWND) == kResultTrue;
        const bool attached = supported && view->attached(host.hwnd(), kPlatformTypeHWND) == kResultOk;
        // As hosts do, the display scale follows the attachment.
        const double scale = k_round_scales[round - 1];
        void* scaling = nullptr;
        view->queryInterface(IPlugViewContentScaleSupport_iid, &scaling);
        if (scaling) {
            static_cast<IPlugViewContentScaleSupport*>(scaling)->setContentScaleFactor(static_cast<float>(scale));
            // The pointer is given up here; below it is only compared with null, to tell whether
            // the view supports scaling at all.
            static_cast<IPlugViewContentScaleSupport*>(scaling)->release();
        }
        check(attached && view->getSize(&rect) == kResultOk, "VST3 view attaches to the host window");
        check(scaling && expected_size(scale, static_cast<std::uint32_t>(rect.getWidth()),
                                       static_cast<std::uint32_t>(rect.getHeight())),
              "VST3 view size follows the display scale");
        if (attached) {
            report(check, "VST3", round, static_cast<std::uint32_t>(rect.getWidth()),
                   static_cast<std::uint32_t>(rect.getHeight()), capture(host));
            // Balances a successful attached() and has to come before the view's last reference is
            // released.
            view->removed();
        }
        // Detaches the frame so that the view holds no pointer to it while it is being released.
        view->setFrame(nullptr);
        view->release();
        pump(20);
        check(host.child() == nullptr, "VST3 editor window gone after removal");
    }
    controller->release();
}

}  // namespace smoke
