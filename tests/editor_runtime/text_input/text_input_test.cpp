// Keyboard events, focus and the text input on a small fixture application.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor_runtime/src/core/user_interface.h"
#include "editor_runtime/src/layout/flex.h"
#include "editor_runtime/src/platform/clipboard.h"
#include "editor_runtime/src/platform/gui_session.h"
#include "editor_runtime/src/platform/headless.h"
#include "editor_runtime/src/platform/key_translation.h"
#include "editor_runtime/src/widgets/text.h"
#include "editor_runtime/src/widgets/text_input.h"

namespace {

using namespace runtime;

constexpr Modifiers shift{true, false, false, false};
constexpr Modifiers ctrl{false, true, false, true};

// The browser's shape in small: a search field that appears when the browser opens (its
// update answers the focus task), a second field, and a key listener that turns an Enter no
// widget captured into a submit of its own.
class SearchApp : public Application {
public:
    bool open = false;
    bool second_enabled = true;
    std::string search;
    std::string other;
    std::vector<std::string> log;
    std::vector<std::pair<Event::Kind, Status>> keys_heard;

    Element view(Size) override {
        auto col = column();
        if (open) {
            auto in = text_input("Search name, type or character\u2026", search);
            in->id("search").size(12).padding({8, 10, 8, 10});
            in->on_input([](std::string t) { return std::string("input:" + t); });
            in->on_submit(std::string("submit"));
            col->push(std::move(in));
        }
        auto second = text_input("", other);
        second->id("other").size(12).padding({8, 10, 8, 10});
        if (second_enabled) second->on_input([](std::string t) { return std::string("other:" + t); });
        col->push(std::move(second));
        return col;
    }
    void update(std::any) override {}
    Task update_with_task(std::any m) override {
        const auto s = std::any_cast<std::string>(m);
        log.push_back(s);
        if (s == "open") {
            open = true;
            return Task::focus("search");
        }
        if (s == "focus-other") return Task::focus("other");
        if (s.rfind("input:", 0) == 0) search = s.substr(6);
        if (s.rfind("other:", 0) == 0) other = s.substr(6);
        return Task::none();
    }
    std::vector<Listener> subscription() override {
        return {{[this](const Event& e, Status s) -> std::optional<std::any> {
            if (e.kind == Event::Kind::key_pressed || e.kind == Event::Kind::key_released)
                keys_heard.emplace_back(e.kind, s);
            if (e.kind == Event::Kind::data_changed) return std::any(std::string(open ? "focus-other" : "open"));
            if (e.kind == Event::Kind::key_pressed && e.key == NamedKey::enter && s == Status::ignored)
                return std::any(std::string("enter-listener"));
            return std::nullopt;
        }}};
    }
};

class MemoryClipboard : public clipboard::Backend {
public:
    std::string text;
    std::string read() override { return text; }
    void write(const std::string& t) override { text = t; }
};

class TextInputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { session_ = new GuiSession(); }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override { clipboard::set_backend(&clip); }
    void TearDown() override { clipboard::set_backend(nullptr); }

    // Opens the browser the way a message from elsewhere does: the update answers the task.
    void open_browser(UserInterface& ui) {
        std::atomic<bool> changed{true};
        ui.frame(&changed);
        ASSERT_TRUE(app.open);
        app.log.clear();
    }
    Status type(UserInterface& ui, const std::u32string& text) {
        Status last = Status::ignored;
        for (char32_t c : text) last = ui.handle(Event::character_down(c, std::u32string(1, c)));
        return last;
    }

    SearchApp app;
    MemoryClipboard clip;
    static GuiSession* session_;
};
GuiSession* TextInputTest::session_ = nullptr;

TEST_F(TextInputTest, FocusTaskReachesTheInputItsUpdateBroughtIntoTheView) {
    UserInterface ui(app, {400, 200});
    EXPECT_EQ(type(ui, U"x"), Status::ignored);  // nothing has focus yet: the key goes back to the host
    EXPECT_TRUE(app.log.empty());
    open_browser(ui);
    EXPECT_EQ(type(ui, U"br"), Status::captured);
    EXPECT_EQ(app.log, (std::vector<std::string>{"input:b", "input:br"}));  // focus kept across rebuilds
    EXPECT_EQ(app.search, "br");
    EXPECT_TRUE(app.other.empty());
    // A second task moves the focus; only one input has it.
    std::atomic<bool> changed{true};
    ui.frame(&changed);
    type(ui, U"k");
    EXPECT_EQ(app.log, (std::vector<std::string>{"input:b", "input:br", "focus-other", "other:k"}));
    EXPECT_EQ(app.search, "br");
}

TEST_F(TextInputTest, EnterSubmitsOnceThroughTheFocusedInputAndOtherwiseThroughTheListener) {
    UserInterface ui(app, {400, 200});
    open_browser(ui);
    EXPECT_EQ(ui.handle(Event::key_down(NamedKey::enter)), Status::captured);
    EXPECT_EQ(app.log, (std::vector<std::string>{"submit"}));
    ASSERT_FALSE(app.keys_heard.empty());
    EXPECT_EQ(app.keys_heard.back(), std::make_pair(Event::Kind::key_pressed, Status::captured));
    // A press outside every input takes the focus away; Enter then reaches the listener only.
    ui.handle(Event::pressed(MouseButton::left, {200, 190}));
    ui.handle(Event::released(MouseButton::left, {200, 190}));
    app.log.clear();
    EXPECT_EQ(ui.handle(Event::key_down(NamedKey::enter)), Status::captured);  // the listener used it
    EXPECT_EQ(app.log, (std::vector<std::string>{"enter-listener"}));
    EXPECT_EQ(app.keys_heard.back(), std::make_pair(Event::Kind::key_pressed, Status::ignored));
    // The field without a submit message leaves Enter to the window.
    ui.handle(Event::pressed(MouseButton::left, {20, 45}));  // the second field
    app.log.clear();
    ui.handle(Event::key_down(NamedKey::enter));
    EXPECT_EQ(app.log, (std::vector<std::string>{"enter-listener"}));
}

TEST_F(TextInputTest, KeysReachListenersWithTheirCaptureStatus) {
    UserInterface ui(app, {400, 200});
    open_browser(ui);
    app.keys_heard.clear();
    ui.handle(Event::key_down(NamedKey::arrow_down));  // not a line editor's key
    ui.handle(Event::key_down(NamedKey::arrow_left));  // the field's
    ui.handle(Event::key_up(NamedKey::arrow_left));
    ui.handle(Event::key_down(NamedKey::escape));      // leaves the field, still seen by the listener
    ui.handle(Event::key_down(NamedKey::arrow_left));  // no focus any more
    using K = Event::Kind;
    EXPECT_EQ(app.keys_heard, (std::vector<std::pair<K, Status>>{{K::key_pressed, Status::ignored},
                                                                 {K::key_pressed, Status::captured},
                                                                 {K::key_released, Status::ignored},
                                                                 {K::key_pressed, Status::captured},
                                                                 {K::key_pressed, Status::ignored}}));
    EXPECT_EQ(type(ui, U"a"), Status::ignored);
    EXPECT_TRUE(app.search.empty());
}

TEST_F(TextInputTest, EditingKeysWorkOnWholeCodePointsAndTheSelection) {
    UserInterface ui(app, {400, 200});
    open_browser(ui);
    type(ui, U"s\u00e9\U0001F3B9");
    EXPECT_EQ(app.search, "s\xC3\xA9\xF0\x9F\x8E\xB9");
    ui.handle(Event::key_down(NamedKey::backspace));
    EXPECT_EQ(app.search, "s\xC3\xA9");
    ui.handle(Event::key_down(NamedKey::home));
    ui.handle(Event::key_down(NamedKey::del));
    EXPECT_EQ(app.search, "\xC3\xA9");
    // Shift+End selects to the end; typing replaces the selection.
    ui.handle(Event::key_down(NamedKey::end, shift));
    type(ui, U"b");
    EXPECT_EQ(app.search, "b");
    type(ui, U"rass");
    ui.handle(Event::key_down(NamedKey::arrow_left, shift));
    ui.handle(Event::key_down(NamedKey::arrow_left, shift));
    ui.handle(Event::key_down(NamedKey::backspace));
    EXPECT_EQ(app.search, "bra");
    // Keys with nothing to do publish nothing but are still the field's.
    app.log.clear();
    ui.handle(Event::key_down(NamedKey::end));
    EXPECT_EQ(ui.handle(Event::key_down(NamedKey::del)), Status::captured);
    EXPECT_TRUE(app.log.empty());
    // Control characters are not typed; Ctrl+letter is a shortcut, not text.
    ui.handle(Event::character_down(U'\t', U"\t"));
    EXPECT_EQ(ui.handle(Event::character_down(U'q', U"", ctrl)), Status::ignored);
    EXPECT_TRUE(app.log.empty());
}

TEST_F(TextInputTest, ShortcutsSelectAllCopyCutAndPasteOneLine) {
    UserInterface ui(app, {400, 200});
    open_browser(ui);
    type(ui, U"pad");
    ui.handle(Event::character_down(U'a', U"", ctrl));
    ui.handle(Event::character_down(U'c', U"", ctrl));
    EXPECT_EQ(clip.text, "pad");
    ui.handle(Event::character_down(U'x', U"", ctrl));
    EXPECT_EQ(app.search, "");
    clip.text = "warm \xC3\xA9\r\nsecond line";
    ui.handle(Event::character_down(U'v', U"", ctrl));
    EXPECT_EQ(app.search, "warm \xC3\xA9");
}

TEST_F(TextInputTest, PressPlacesTheCaretDragSelectsAndAPressElsewhereUnfocuses) {
    app.open = true;
    app.search = "bass";
    UserInterface ui(app, {400, 200});
    // Press left of the text's first letter, drag far right: everything selected.
    ui.handle(Event::cursor_moved_to({11, 15}));
    EXPECT_EQ(ui.handle(Event::pressed(MouseButton::left, {11, 15})), Status::captured);
    ui.handle(Event::cursor_moved_to({390, 15}));
    ui.handle(Event::released(MouseButton::left, {390, 15}));
    type(ui, U"keys");
    EXPECT_EQ(app.search, "keys");
    // A press past the text's end puts the caret at the end; Home then goes to the start.
    ui.handle(Event::pressed(MouseButton::left, {390, 15}));
    ui.handle(Event::released(MouseButton::left, {390, 15}));
    ui.handle(Event::key_down(NamedKey::home));
    type(ui, U"!");
    EXPECT_EQ(app.search, "!keys");
    // A press between two letters puts the caret between them.
    const float between = 10.0f + measure_text("!k", FontSpec{}, 12.0f) + 0.4f;
    ui.handle(Event::pressed(MouseButton::left, {between, 15}));
    ui.handle(Event::released(MouseButton::left, {between, 15}));
    type(ui, U"é");
    EXPECT_EQ(app.search,
              "!k\xC3\xA9"
              "eys");
    // A press in the other field moves the focus there.
    ui.handle(Event::pressed(MouseButton::left, {20, 45}));
    ui.handle(Event::released(MouseButton::left, {20, 45}));
    type(ui, U"z");
    EXPECT_EQ(app.search,
              "!k\xC3\xA9"
              "eys");
    EXPECT_EQ(app.other, "z");
}

// Another window took the focus while the button was down: the release never comes, and the
// moves after it select nothing; the caret stays where the press put it.
TEST_F(TextInputTest, FocusLossEndsASelectionDrag) {
    app.open = true;
    app.search = "bass";
    UserInterface ui(app, {400, 200});
    ui.handle(Event::cursor_moved_to({11, 15}));
    ui.handle(Event::pressed(MouseButton::left, {11, 15}));
    ui.handle(Event::focus_lost_now());
    ui.handle(Event::cursor_moved_to({390, 15}));
    type(ui, U"k");
    EXPECT_EQ(app.search, "kbass");
}

TEST_F(TextInputTest, ADisabledInputTakesNoFocusAndNoText) {
    app.second_enabled = false;
    UserInterface ui(app, {400, 200});
    EXPECT_EQ(ui.handle(Event::pressed(MouseButton::left, {20, 15})), Status::ignored);
    EXPECT_EQ(type(ui, U"a"), Status::ignored);
    EXPECT_TRUE(app.log.empty());
}

TEST_F(TextInputTest, TheInputDrawsItsStatusSelectionAndCaret) {
    const auto accent = Color::hex(0xff8a3d);
    auto style = [&](TextInputStatus st) {
        TextInputStyle s;
        s.background = Background::solid(Color::hex(0x0a0b0d));
        s.border_width = 1.0f;
        s.border_color = st.kind == TextInputStatus::Kind::focused ? accent : Color::hex(0x050506);
        s.placeholder = Color::hex(0x7e848c);
        s.value = Color::hex(0xe9ebee);
        s.selection = Color::hex(0x00ff00);
        return s;
    };
    class One : public Application {
    public:
        std::function<void(TextInput&)> setup;
        bool focus = false;
        Element view(Size) override {
            auto in = text_input("placeholder", "selected");
            in->id("f").on_input([](std::string t) { return t; }).size(12).padding({8, 10, 8, 10});
            setup(*in);
            return in;
        }
        void update(std::any) override {}
    };
    One app1;
    app1.setup = [&](TextInput& in) { in.style(style); };
    const juce::Image unfocused = render_view(app1, {200, 32}, 2.0f);
    EXPECT_EQ(unfocused.getPixelAt(0, 20).getARGB(), juce::Colour(0xff050506).getARGB());

    // Focused with everything selected: accent border, selection colour behind the text.
    GuiSession session;
    juce::Image image(juce::Image::ARGB, 400, 64, true, juce::SoftwareImageType());
    UserInterface ui(app1, {200, 32});
    ui.handle(Event::pressed(MouseButton::left, {100, 16}));
    ui.handle(Event::released(MouseButton::left, {100, 16}));
    ui.handle(Event::character_down(U'a', U"", ctrl));
    {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(2.0f));
        ui.draw(g);
    }
    EXPECT_EQ(image.getPixelAt(0, 20).getARGB(), to_juce(accent).getARGB());
    int green = 0;
    for (int x = 0; x < 400; ++x)
        if (image.getPixelAt(x, 32).getARGB() == 0xff00ff00u) ++green;
    EXPECT_GT(green, 20);
}

TEST_F(TextInputTest, JuceKeyPressesBecomeNamedKeysCharactersAndText) {
    using KP = juce::KeyPress;
    const Event home = key_pressed_event(KP(KP::homeKey, juce::ModifierKeys::shiftModifier, 0), false);
    EXPECT_EQ(home.key, NamedKey::home);
    EXPECT_TRUE(home.modifiers.shift);
    EXPECT_TRUE(home.text.empty());
    EXPECT_EQ(key_pressed_event(KP(KP::endKey), false).key, NamedKey::end);
    EXPECT_EQ(key_pressed_event(KP(KP::returnKey), true).key, NamedKey::enter);
    EXPECT_TRUE(key_pressed_event(KP(KP::returnKey), true).repeat);
    // A letter: upper-case code (Windows) and the typed character.
    const Event a = key_pressed_event(KP('A', juce::ModifierKeys::shiftModifier, 'A'), false);
    EXPECT_EQ(a.character, U'a');
    EXPECT_EQ(a.text, U"A");
    // Ctrl+letter types nothing; Ctrl+Alt (AltGr) still types.
    const Event ctrl_v = key_pressed_event(KP('V', juce::ModifierKeys::ctrlModifier, 0x16), false);
    EXPECT_EQ(ctrl_v.character, U'v');
    EXPECT_TRUE(ctrl_v.text.empty());
    const Event altgr =
        key_pressed_event(KP('Q', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier, '@'), false);
    EXPECT_EQ(altgr.text, U"@");
    const Event euro = key_pressed_event(KP(0x20ac, 0, 0x20ac), false);
    EXPECT_EQ(euro.text, U"\u20ac");
    EXPECT_EQ(euro.character, U'\u20ac');
}

}  // namespace
