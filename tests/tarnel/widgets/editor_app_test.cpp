// The editor application on the headless runtime with a recording host: preset loads, the
// pending load, the edited marker, the keyboard's notes, pages, zoom, the subscription's
// listeners, and the window drawn at two scales.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "editor_runtime/src/core/user_interface.h"
#include "editor_runtime/src/platform/headless.h"
#include "tarnel/src/engine/engine.h"
#include "tarnel/src/presets/factory_bank.h"
#include "tarnel/src/presets/preset_category.h"
#include "tarnel/src/presets/preset_param_changes.h"
#include "tarnel/src/widgets/editor/frame_view.h"
#include "tarnel/src/widgets/editor/qv_gui.h"
#include "tarnel/src/widgets/editor/subscription.h"
#include "tests/editor_runtime/gui_session_environment.h"
#include "tests/wendral/view_harness.h"
#include "wendral/src/widgets/controls/keyboard.h"

namespace {

using namespace tarnel::widgets::editor;
namespace msg = karvel::preset_browser::msg;
using karvel::params::ParamRef;
using runtime::Event;
using runtime::NamedKey;

// The host side of gestures: every call in order, and what the editor had done when the
// first call came.
struct RecordingHost : wendral::gestures::HostGui {
    // A parameter is recorded by its address, so a call can be matched to a parameter by identity
    // alone. The value means something only for 's'; begin and end store 0.
    struct Call {
        char kind;  // 'b', 's', 'e'
        const void* param;
        float value;
    };
    std::vector<Call> calls;
    std::shared_ptr<tarnel::params::SynthParams> params;
    // Latched: once a call sees the reset request up, this stays true for the rest of the test, so
    // a single check at the end covers every call made.
    bool reset_raised_during_edits = false;

    // Sampling the reset flag inside each call is what lets a test prove order: a request raised
    // before the last edit ended would be seen here. The check is skipped while params is null,
    // which holds until SetUp fills it in.
    void note(char kind, ParamRef p, float v) {
        calls.push_back({kind, p.address(), v});
        if (params && params->reset_request.load()) reset_raised_during_edits = true;
    }
    void begin_change(ParamRef p) override { note('b', p, 0.0f); }
    void set_normalized(ParamRef p, float v) override { note('s', p, v); }
    void end_change(ParamRef p) override { note('e', p, 0.0f); }
};

// Members are destroyed in reverse order, so gui goes before the host it points to and before the
// handles and engine it was built from. Keep gui declared after them.
struct Editor : ::testing::Test {
    tarnel::engine::Engine engine;
    tarnel::engine::EditorHandles handles = *engine.editor();
    RecordingHost host;
    std::unique_ptr<QvGui> gui;
    runtime::Size window_size{1100.0f, 700.0f};

    // The variable is removed first so that a value inherited from the shell cannot change the
    // page a test starts on. The host gets its parameters before the editor opens, so even calls
    // made while opening would be checked.
    void SetUp() override {
        ::unsetenv("SYNTH_PAGE");
        host.params = handles.params;
        open();
    }
    // May be called again within a test: the new editor is built completely before the assignment
    // destroys the old one, and both use the same handles and host.
    void open() {
        EditorContext context;
        context.host_gui = &host;
        // Reads the member at the time of the call, so a test can change window_size later and the
        // editor sees the new size when it next asks.
        context.window_size = [this] { return window_size; };
        gui = std::make_unique<QvGui>(handles, context);
    }
    void send(AppMsg m) { gui->update(EditorMessage::from_app(std::move(m))); }
    void browse(karvel::preset_browser::PresetBrowserMsg m) { send(AppMsg::browser(std::move(m))); }
    void refresh() { send(AppMsg{AppMsg::Refresh{}}); }
    const QvGuiState& state() const { return gui->state(); }
    // What the host does with the editor's gestures: the values reach the parameters.
    void host_applies_values() {
        // Replays the recorded calls in order, so the last value set for a parameter wins. The
        // record is not consumed: clear it first to apply only a later load.
        for (const auto& c : host.calls)
            if (c.kind == 's')
                for (const auto& e : handles.params->list_params())
                    if (e.param.address() == c.param) e.param.visit([&](const auto& p) { p.set_normalized(c.value); });
    }
    // Takes the notes out of the queue, so a second call returns only those queued since the
    // first.
    std::vector<tarnel::notes::GuiNoteEvent> drain_notes() {
        std::vector<tarnel::notes::GuiNoteEvent> out;
        handles.params->note_queue->try_drain([&](const tarnel::notes::GuiNoteEvent& e) { out.push_back(e); });
        return out;
    }
};

TEST_F(Editor, ABrowserLoadIsPendingThenEachEditWholeInListOrderThenTheReset) {
    browse(msg::Load{5});
    ASSERT_TRUE(state().app.pending_load);
    EXPECT_EQ(state().app.pending_load->index, 5u);
    EXPECT_EQ(state().app.pending_load->countdown, 30);

    // The expected list can be computed after the load because the recording host only notes the
    // values; the parameters still stand as they did before it.
    const auto edits = tarnel::presets::preset_param_changes(*handles.params, 5);
    // Each edit takes three consecutive calls, so edit i sits at 3i to 3i + 2: edit 2 is calls 6,
    // 7 and 8. An extra or missing call would shift all that follow.
    ASSERT_EQ(host.calls.size(), 3 * edits.size());
    for (std::size_t i = 0; i < edits.size(); ++i) {
        const auto* p = edits[i].param.address();
        EXPECT_EQ(host.calls[3 * i].kind, 'b') << i;
        EXPECT_EQ(host.calls[3 * i + 1].kind, 's') << i;
        EXPECT_EQ(host.calls[3 * i + 2].kind, 'e') << i;
        EXPECT_EQ(host.calls[3 * i].param, p);
        EXPECT_EQ(host.calls[3 * i + 1].param, p);
        // Compared exactly, without a tolerance: the value has to reach the host as the preset
        // computed it.
        EXPECT_EQ(host.calls[3 * i + 1].value, edits[i].normalized);
        EXPECT_EQ(host.calls[3 * i + 2].param, p);
    }
    // Together with the next check this fixes the order: the request was down at every recorded
    // call and is up once the load has returned.
    EXPECT_FALSE(host.reset_raised_during_edits);
    EXPECT_TRUE(handles.params->reset_request.load()) << "the reset follows the edits";
    EXPECT_TRUE(state().app.browser.open == false);
}

TEST_F(Editor, PendingLoadCountsDownUntilThePresetParameterShowsIt) {
    browse(msg::Load{5});
    // The host has not passed the change back: refreshes count down, the browser steps from 5.
    refresh();
    refresh();
    ASSERT_TRUE(state().app.pending_load);
    EXPECT_EQ(state().app.pending_load->countdown, 28);
    const auto& all = state().app.browser.all_presets;
    // A position in the list is not a preset index, so the neighbour of preset 5 has to be looked
    // up. The checks below read the following entry, which requires that 5 is not the last one.
    const auto at5 = std::find(all.begin(), all.end(), std::size_t{5}) - all.begin();
    // Drops the first load's calls, so that applying the host's values below replays the second
    // load alone.
    host.calls.clear();
    // The preset parameter still holds its old value here, so stepping from it would land beside
    // the wrong preset; the pending index has to be the starting point.
    browse(msg::Step{true});
    ASSERT_TRUE(state().app.pending_load);
    EXPECT_EQ(state().app.pending_load->index, all[static_cast<std::size_t>(at5) + 1]);
    EXPECT_EQ(state().app.pending_load->countdown, 30) << "a second load replaces the first";
    // Now the host reflects it: the next refresh drops the pending load.
    host_applies_values();
    // The preset parameter is itself among the edits, so replaying the set calls is enough to make
    // it show the new index.
    EXPECT_EQ(static_cast<std::size_t>(handles.params->preset.value()), all[static_cast<std::size_t>(at5) + 1]);
    // The countdown was still at 30, so it is the matching parameter and not the timeout that ends
    // the pending load here.
    refresh();
    EXPECT_FALSE(state().app.pending_load);
}

TEST_F(Editor, PendingLoadEndsAtTheRefreshAfterItsCountdownRanOut) {
    browse(msg::Load{7});
    // Thirty refreshes take the countdown from 30 to 0 and the load is still pending at 0. Only
    // the 31st, below, drops it.
    for (int i = 0; i < 30; ++i) refresh();
    ASSERT_TRUE(state().app.pending_load);
    EXPECT_EQ(state().app.pending_load->countdown, 0);
    refresh();
    EXPECT_FALSE(state().app.pending_load);
    // Without refreshes (the host not processing) a load stays pending.
    browse(msg::Load{9});
    EXPECT_TRUE(state().app.pending_load);
}

TEST_F(Editor, EditedMarkerFollowsTheParametersAtRefreshes) {
    refresh();
    EXPECT_FALSE(state().edited) << "a new instance holds the first preset";
    const auto& gain = handles.params->gain;
    const float base = gain.unmodulated_normalized_value();
    // The first offset lies within the comparison's tolerance and the second beyond it. The last
    // returns to the starting value and clears the marker, so the marker compares values and does
    // not remember that an edit took place.
    struct Step {
        float offset;
        bool edited;
    } steps[] = {{0.00005f, false}, {0.01f, true}, {0.0f, false}};
    // The marker expected before each refresh is the one the previous step left behind, which
    // shows that setting the parameter alone does not move it.
    bool before = false;
    for (const auto& s : steps) {
        gain.set_normalized(base + s.offset);
        EXPECT_EQ(state().edited, before) << "changes only at the next refresh (" << s.offset << ")";
        refresh();
        EXPECT_EQ(state().edited, s.edited) << s.offset;
        before = s.edited;
    }
}

TEST_F(Editor, OpeningTheBrowserOverUnrefreshedEditsDoesNotOfferToGoBack) {
    // The host processes no audio, so no refresh comes after this edit.
    handles.params->gain.set_normalized(0.9f);
    ASSERT_FALSE(state().edited);
    browse(msg::Toggle{0});  // the header still believes the sound unedited
    EXPECT_TRUE(state().edited);
    EXPECT_TRUE(state().app.browser.open);
    // No index is saved when the sound is already edited, since loading that preset again would
    // not bring the edits back.
    EXPECT_FALSE(state().app.browser.saved_index);
    // Loads another preset so that closing has something it could wrongly undo. Its calls are
    // cleared next, leaving only what GoBack sends.
    browse(msg::Step{true});
    host.calls.clear();
    browse(msg::GoBack{});  // only closes: nothing is loaded over the edits
    EXPECT_TRUE(host.calls.empty());
    EXPECT_FALSE(state().app.browser.open);
}

TEST_F(Editor, OpeningTheBrowserFocusesTheSearchField) {
    // The focus request comes back as a task, which the fixture's send would discard, so the
    // update is called directly.
    const runtime::Task t = gui->update_with_task(EditorMessage::from_app(AppMsg::browser(msg::Toggle{0})));
    ASSERT_TRUE(t.focus_target());
    EXPECT_EQ(*t.focus_target(), "preset-browser-search");
    // With an unedited sound the current preset, 0, is remembered as the one to go back to.
    // Compare the edited case above, where nothing is saved.
    EXPECT_EQ(state().app.browser.saved_index, std::optional<std::size_t>(0));
}

TEST_F(Editor, StartPageComesFromTheEnvironment) {
    // The whole text must be decimal digits with at most one leading plus. Spaces, a minus, a
    // fraction or trailing letters give page 0 rather than a partly read number: "2a" is 0, not 2.
    // A null text stands for an unset variable.
    const struct {
        const char* text;
        std::uint64_t page;
    } cases[] = {
        {nullptr, 0},
        {"", 0},
        {"0", 0},
        {"1", 1},
        {"2", 2},
        {"+2", 2},
        {"7", 7},
        {"001", 1},
        {"x", 0},
        {"1.0", 0},
        {" 1", 0},
        {"2 ", 0},
        {"2a", 0},
        {"-1", 0},
        {"-0", 0},
        {"++2", 0},
        {"+", 0},
        {"18446744073709551615", UINT64_MAX},  // the largest 64-bit value: the effects page
        {"18446744073709551616", 0},           // one more does not fit: the main page
    };
    for (const auto& c : cases) {
        EXPECT_EQ(start_page_from(c.text), c.page) << (c.text ? c.text : "(unset)");
        if (c.text)
            ::setenv("SYNTH_PAGE", c.text, 1);
        else
            ::unsetenv("SYNTH_PAGE");
        EXPECT_EQ(initial_page_from_env(), c.page) << (c.text ? c.text : "(unset)");
        // The page is read when an editor is built, so each case needs a new one. The three checks
        // cover the parser, the environment lookup and the editor's use of it.
        open();
        EXPECT_EQ(state().page, c.page) << (c.text ? c.text : "(unset)");
    }
    ::unsetenv("SYNTH_PAGE");
}

// The browser's "Clear" is disabled while no filter is set, and looks it: its label is faint
// beside the enabled one's.
TEST_F(Editor, ClearLooksDisabledUntilAFilterIsSet) {
    browse(msg::Toggle{0});
    ASSERT_TRUE(state().app.browser.open);
    // Takes the brightest pixel inside the label's bounds because the edges of glyphs are blended
    // with the background; the maximum comes closest to the text's own colour. Drawing at scale 1
    // lets layout coordinates serve as pixel coordinates.
    const auto brightest_label_pixel = [&] {
        auto l = view_test::lay_out(*gui, window_size);
        const auto r = view_test::text_bounds(l, "Clear");
        EXPECT_TRUE(r);
        // The missing label has already been recorded as a failure. A lambda that returns a value
        // cannot use ASSERT_TRUE, so it leaves by hand before r is dereferenced.
        if (!r) return 0.0f;
        const auto img = runtime::render_view(*gui, window_size, 1.0f);
        float most = 0.0f;
        for (int y = static_cast<int>(r->y); y < static_cast<int>(r->y + r->height); ++y)
            for (int x = static_cast<int>(r->x); x < static_cast<int>(r->x + r->width); ++x)
                most = std::max(most, img.getPixelAt(x, y).getBrightness());
        return most;
    };
    ASSERT_TRUE(state().app.browser.no_filter());
    const float disabled = brightest_label_pixel();
    browse(msg::SetType{0});
    ASSERT_FALSE(state().app.browser.no_filter());
    const float enabled = brightest_label_pixel();
    // Brightness is the largest channel over 255: 0xa8 gives about 0.66 for the enabled label and
    // 0x68 about 0.41 for the disabled one. The limits lie between the two, with room for glyph
    // blending.
    EXPECT_GT(enabled, 0.55f);   // the tab's muted text, #9aa0a8
    EXPECT_LT(disabled, 0.45f);  // faint, #5a6068
    EXPECT_GT(enabled - disabled, 0.15f);
}

TEST_F(Editor, PageChangesClearTheModulationHover) {
    // The editor exposes its state read-only, so the cast is how the test plants hover values
    // without sending messages. The reference stays bound to the live state and shows what later
    // updates do to it.
    auto& mod = const_cast<wendral::modulation::ModUiState&>(state().mod);
    auto dirty = [&] {
        mod.hovered_slot = 3;
        mod.hovered_dest = 7;
        mod.flash = wendral::modulation::ModUiState::Flash{7, {}};
        mod.armed = 2;
    };
    // 255 stands for no hovered destination. The armed slot must survive: a page change ends what
    // depends on the pointer, not a choice the user has made.
    auto clear = [&] { return !mod.hovered_slot && mod.hovered_dest == 255 && !mod.flash && mod.armed == 2; };
    dirty();
    gui->update(EditorMessage::from_page(2));
    EXPECT_EQ(state().page, 2u);
    EXPECT_TRUE(clear());
    dirty();
    // The panel's own request to open its page takes a different message from a tab, yet must do
    // the same clearing.
    gui->update(EditorMessage::from_mod({wendral::modulation::ModMsg::OpenModPage{}}));
    EXPECT_EQ(state().page, 1u);
    EXPECT_TRUE(clear());
    gui->update(EditorMessage::from_page(7));
    EXPECT_EQ(state().page, 7u) << "any page above 1 is the effects page, kept as it is";
}

TEST_F(Editor, PanelMessagesReachTheHostOnlyWhenTheirUpdateAsks) {
    gui->update(EditorMessage::from_mod({wendral::modulation::ModMsg::HoverDest{3}}));
    gui->update(EditorMessage::from_mod({wendral::modulation::ModMsg::Escape{}}));
    gui->update(EditorMessage::from_fx_rack({wendral::fx_rack::FxRackMsg::Release{}}));
    gui->update(EditorMessage::from_fx_rack({wendral::fx_rack::FxRackMsg::Press{4}}));
    EXPECT_TRUE(host.calls.empty());
    const ParamRef p = handles.params->mod_slots[0].amount;
    gui->update(
        EditorMessage::from_mod({wendral::modulation::ModMsg::Param{wendral::gestures::ParamGesture::one_shot(p, 0.25f)}}));
    gui->update(
        EditorMessage::from_fx_rack({wendral::fx_rack::FxRackMsg::Param{wendral::gestures::ParamGesture::begin(p)}}));
    // The one-shot gesture makes three calls (begin, set, end) and the begin gesture one. So the
    // value 0.25 is at index 1 and the rack's begin at index 3.
    ASSERT_EQ(host.calls.size(), 4u);
    EXPECT_EQ(host.calls[1].value, 0.25f);
    EXPECT_EQ(host.calls[3].kind, 'b');
}

TEST_F(Editor, SelectEnvelopeKeepsItsIndicesInRange) {
    // Lines run from 0 to 1 and envelopes from 0 to 2; larger values stop at the upper end, so {5,
    // 9} becomes {1, 2}. The 64-bit maximum shows that no narrowing or wrapping happens before the
    // limit.
    const struct {
        std::uint64_t line, envelope, want_line, want_envelope;
    } cases[] = {{1, 2, 1, 2}, {0, 0, 0, 0}, {5, 9, 1, 2}, {UINT64_MAX, UINT64_MAX, 1, 2}};
    for (const auto& c : cases) {
        gui->update(EditorMessage{EditorMessage::SelectEnvelope{c.line, c.envelope}});
        EXPECT_EQ(state().selected_line, c.want_line);
        EXPECT_EQ(state().selected_envelope, c.want_envelope);
    }
}

TEST_F(Editor, ZoomChoiceSetsTheWindowScaleAndThePersistedZoom) {
    const struct {
        float option;
        const char* label;
    } options[] = {{0.5f, "50%"}, {0.75f, "75%"}, {0.9f, "90%"}, {1.0f, "100%"}, {1.25f, "125%"}};
    for (const auto& o : options) EXPECT_EQ(zoom_label(o.option), o.label);
    // One message has to reach three places, checked below: the scale the editor reports, the
    // shared editor state and the saved zoom.
    send(zoom_message(1.25f));
    EXPECT_EQ(gui->scale_factor(), 1.25f);
    EXPECT_EQ(handles.editor_state->scale_factor.load(), 1.25f);
    EXPECT_EQ(handles.params->zoom->load(), 1.25f) << "saved as ui-zoom";
    // Each of these is ignored and the earlier zoom kept. NaN needs its own case because every
    // ordered comparison with it is false.
    for (float bad : {0.0f, -1.0f, std::nanf("")}) {
        send(zoom_message(bad));
        EXPECT_EQ(handles.params->zoom->load(), 1.25f);
    }
    // The resize message carries no size. The editor asks the window_size callback, so the member
    // has to change before the message is sent.
    window_size = {1320.0f, 840.0f};
    send(AppMsg{AppMsg::WindowResized{}});
    EXPECT_EQ(handles.editor_state->width.load(), 1320.0);
    EXPECT_EQ(handles.editor_state->height.load(), 840.0);
}

// Bright pixels of the zoom picker's field drawn alone: its text (the arrow is dimmer).
int zoom_picker_text_pixels(float scale_factor) {
    // Drawn at twice the size, giving 240 by 80 pixels, so that thin glyph strokes cover enough
    // whole pixels to count.
    const auto img = runtime::render_element(zoom_picker(scale_factor), {120.0f, 40.0f}, 2.0f);
    int bright = 0;
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x) {
            const auto c = img.getPixelAt(x, y);
            if (c.getRed() > 0xc8 && c.getGreen() > 0xc8 && c.getBlue() > 0xc8) ++bright;
        }
    return bright;
}

TEST(ZoomPickerField, ShowsTheZoomAsAPercentageAlsoWhenItIsNoneOfTheChoices) {
    const int shown_100 = zoom_picker_text_pixels(1.0f);
    // Guards the comparisons below: with no visible text in the reference, half of it would be a
    // limit that an empty field nearly meets.
    ASSERT_GT(shown_100, 20);
    // None of these is among the five choices, so the field cannot take its text from the matching
    // option. 1.18 has no exact binary form and must still read 118%.
    const struct {
        float zoom;
        const char* label;
    } stored[] = {{0.6f, "60%"}, {1.1f, "110%"}, {0.8f, "80%"}, {1.18f, "118%"}};
    for (const auto& z : stored) {
        EXPECT_EQ(zoom_label(z.zoom), z.label);
        // As much text as a chosen zoom's label of the same length, give or take the glyphs.
        const int n = zoom_picker_text_pixels(z.zoom);
        EXPECT_GT(n, shown_100 / 2) << z.label;
    }
    EXPECT_NE(zoom_picker_text_pixels(0.6f), zoom_picker_text_pixels(1.1f)) << "each shows its own percentage";
}

TEST_F(Editor, NotesGoToTheQueueAtVelocity07) {
    send(AppMsg{AppMsg::NoteOn{60}});
    send(AppMsg{AppMsg::NoteOff{60}});
    send(AppMsg{AppMsg::NoteOn{200}});  // no such note: ignored
    const auto notes = drain_notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_FALSE(notes[0].is_note_off());
    EXPECT_EQ(notes[0].note, 60);
    EXPECT_FLOAT_EQ(notes[0].velocity, 0.7f);
    EXPECT_TRUE(notes[1].is_note_off());
    EXPECT_EQ(notes[1].note, 60);
}

// --- Through the runtime: events in, host calls and note events out. ---

struct EditorWindow : Editor {
    // Refers to the base fixture's gui, so it must be created after it and destroyed before it.
    std::unique_ptr<runtime::UserInterface> ui;
    void SetUp() override {
        // The base builds gui, which the next line dereferences.
        Editor::SetUp();
        ui = std::make_unique<runtime::UserInterface>(*gui, window_size);
    }
    void TearDown() override { ui.reset(); }
    // Centre of a white key of the footer keyboard.
    runtime::Point key(std::uint8_t note) const {
        // The rectangle repeats the place the footer keyboard has in the 1100 by 700 window: 3 in
        // from the left, right and bottom edges. If the layout moves, these numbers have to
        // follow.
        const auto k = wendral::widgets::KeyboardLayout::of({3.0f, 641.0f, 1094.0f, 56.0f});
        // The height is 689, 8 above the keyboard's lower edge at 697, in the low part of the key.
        // The half-width offset is that of a white key, so pass only white notes, as the tests do
        // with 60, 62, 64, 65, 67 and 72.
        return {k.left(note) + k.white_width * 0.5f, 641.0f + 48.0f};
    }
    void press(runtime::Point p) {
        // The pointer is moved there first, so that the runtime knows its position before the
        // button goes down.
        ui->handle(Event::cursor_moved_to(p));
        ui->handle(Event::pressed(runtime::MouseButton::left, p));
    }
    void release(runtime::Point p) { ui->handle(Event::released(runtime::MouseButton::left, p)); }
    void click(runtime::Point p) {
        press(p);
        release(p);
    }
    std::vector<std::pair<bool, int>> notes() {
        std::vector<std::pair<bool, int>> out;
        for (const auto& e : drain_notes()) out.emplace_back(e.is_note_off(), e.note);
        return out;
    }
};

using Notes = std::vector<std::pair<bool, int>>;  // (note-off, note)

TEST_F(EditorWindow, KeyboardPlaysAndGlides) {
    press(key(60));
    // The button is still down, so crossing to another key must end 60 before starting 62; the
    // expected list fixes that order.
    ui->handle(Event::cursor_moved_to(key(62)));
    release(key(62));
    EXPECT_EQ(notes(), (Notes{{false, 60}, {true, 60}, {false, 62}, {true, 62}}));
}

TEST_F(EditorWindow, AHeldKeyIsReleasedWhenTheBrowserOpensOrClosesMeanwhile) {
    // The first pass starts closed and opens the browser under the held key. The toggle at its end
    // closes it again, so the second pass can open it beforehand and close it under the key.
    for (bool open_first : {true, false}) {
        if (!open_first) browse(msg::Toggle{0});
        press(key(64));
        browse(msg::Toggle{0});                 // the browser opens or closes while the key is held
        ui->handle(Event::data_changed_now());  // a refresh rebuilds the view
        EXPECT_EQ(state().app.browser.open, open_first);
        release(key(64));
        // Exactly one note-off: the key must neither hang when the view is rebuilt nor be released
        // twice by the mouse release that follows.
        EXPECT_EQ(notes(), (Notes{{false, 64}, {true, 64}})) << open_first;
        if (open_first) browse(msg::Toggle{0});
    }
}

TEST_F(EditorWindow, AHeldKeyIsReleasedWhenThePageChanges) {
    press(key(65));
    gui->update(EditorMessage::from_page(2));
    ui->handle(Event::data_changed_now());
    release(key(65));
    EXPECT_EQ(notes(), (Notes{{false, 65}, {true, 65}}));
}

TEST_F(EditorWindow, AHeldKeyIsReleasedWhenTheEditorCloses) {
    press(key(67));
    // No release event is sent, so the note-off has to come from destroying the interface. The
    // queue belongs to the engine's handles and can still be read afterwards.
    ui.reset();  // the window closes mid-press
    EXPECT_EQ(notes(), (Notes{{false, 67}, {true, 67}}));
}

TEST_F(EditorWindow, HostNotesLightTheirKeysAfterTheNextRefresh) {
    handles.params->note_queue->set_held(72);
    EXPECT_FALSE(state().app.held_notes[72]);
    // With the flag set, the frame performs a refresh, and that is when the editor copies the held
    // notes into its state.
    std::atomic<bool> data_changed{true};
    ui->frame(&data_changed);
    EXPECT_TRUE(state().app.held_notes[72]);
    // The lit key is drawn in the accent colour.
    const auto img = runtime::render_view(*gui, window_size, 1.0f);
    const auto p = key(72);
    const juce::Colour c = img.getPixelAt(static_cast<int>(p.x), static_cast<int>(p.y));
    // High red with low blue tells the accent from an unlit white key, whose channels would all be
    // high.
    EXPECT_GT(c.getRed(), 200);
    EXPECT_LT(c.getBlue(), 120);
}

TEST_F(EditorWindow, ManyBlocksWithinOneFrameMakeOneRefresh) {
    browse(msg::Load{3});
    std::atomic<bool> data_changed{false};
    // The flag holds one bit and no count, so ten stores leave the same trace as one.
    for (int i = 0; i < 10; ++i) data_changed.store(true);  // ten blocks
    ui->frame(&data_changed);
    ui->frame(&data_changed);  // nothing processed since
    ASSERT_TRUE(state().app.pending_load);
    // One refresh took 30 to 29. A value of 28 would mean that the second frame had refreshed
    // again, so the first must have cleared the flag.
    EXPECT_EQ(state().app.pending_load->countdown, 29);
}

TEST_F(EditorWindow, BrowserKeysActOnlyWhileTheBrowserIsOpen) {
    EXPECT_EQ(ui->handle(Event::key_down(NamedKey::arrow_down)), runtime::Status::ignored) << "left to the host";
    EXPECT_TRUE(host.calls.empty());
    browse(msg::Toggle{0});
    // The refresh rebuilds the view with the browser open before any key is sent.
    ui->handle(Event::data_changed_now());
    EXPECT_EQ(ui->handle(Event::key_down(NamedKey::arrow_down)), runtime::Status::captured);
    const auto& all = state().app.browser.all_presets;
    ASSERT_TRUE(state().app.pending_load);
    EXPECT_EQ(state().app.pending_load->index, all[1]);
    // Held down: auto-repeats load once per refresh, not once per repeat.
    Event repeat = Event::key_down(NamedKey::arrow_down);
    repeat.repeat = true;
    host.calls.clear();
    // The press above has loaded a preset and no refresh has come since, so all five repeats are
    // held back. After the refresh below, the first of the next five steps to all[2] and the other
    // four do nothing.
    for (int i = 0; i < 5; ++i) ui->handle(repeat);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(state().app.pending_load->index, all[1]);
    ui->handle(Event::data_changed_now());
    for (int i = 0; i < 5; ++i) ui->handle(repeat);
    EXPECT_EQ(state().app.pending_load->index, all[2]);
    // A fresh press always steps.
    ui->handle(Event::key_down(NamedKey::arrow_up));
    EXPECT_EQ(state().app.pending_load->index, all[1]);
    // Escape goes back to the preset of the opening and closes.
    ui->handle(Event::key_down(NamedKey::escape));
    EXPECT_FALSE(state().app.browser.open);
    EXPECT_EQ(state().app.pending_load->index, 0u);
    EXPECT_EQ(ui->handle(Event::key_down(NamedKey::arrow_up)), runtime::Status::ignored);
}

TEST_F(EditorWindow, PageTabsSwitchPages) {
    // Listed from right to left because the editor starts on page 0: each click then changes the
    // page, and the last one proves the way back to the main page.
    const struct {
        float x;
        std::uint64_t page;
    } tabs[] = {{855.0f, 2}, {789.0f, 1}, {723.0f, 0}};  // "FX", "Mod", "Main"
    for (const auto& t : tabs) {
        click({t.x, 26.0f});
        EXPECT_EQ(state().page, t.page) << t.x;
    }
}

TEST_F(EditorWindow, TheZoomPickerOffersTheFiveZoomsAndChoosingOneKeepsIt) {
    click({1055.0f, 26.0f});  // opens the menu under the picker: rows 31 high from y 44.5
    // The middle of the second row: 44.5 + 46.5 = 91, the 75% entry. The later click at 44.5 +
    // 139.5 = 184 is the middle of the fifth, 125%.
    click({1055.0f, 44.5f + 31.0f * 1.5f});
    EXPECT_EQ(handles.params->zoom->load(), 0.75f);
    EXPECT_EQ(gui->scale_factor(), 0.75f);
    click({1055.0f, 26.0f});
    click({1055.0f, 44.5f + 31.0f * 4.5f});
    EXPECT_EQ(handles.params->zoom->load(), 1.25f);
}

TEST_F(EditorWindow, TheBrowseButtonOpensTheBrowserWithTheSearchFieldFocused) {
    click({300.0f, 26.0f});  // the preset header's browse button
    ASSERT_TRUE(state().app.browser.open);
    // Typed without clicking the field first, so the text arrives only if opening the browser gave
    // it the focus.
    for (char32_t c : std::u32string(U"bass")) ui->handle(Event::character_down(c, std::u32string(1, c)));
    EXPECT_EQ(state().app.browser.search, "bass");
    // Enter in the field submits once, through the field: the first Bass preset loads.
    EXPECT_EQ(ui->handle(Event::key_down(NamedKey::enter)), runtime::Status::captured);
    EXPECT_FALSE(state().app.browser.open);
    ASSERT_TRUE(state().app.pending_load);
    EXPECT_EQ(tarnel::presets::preset_category(state().app.pending_load->index), tarnel::presets::PresetCategory::Bass);
    // The calls of exactly one load. If the key listener had also acted on the Enter that the
    // field captured, there would be twice as many.
    EXPECT_EQ(host.calls.size(), 3 * tarnel::presets::k_preset_edit_count);
    // Reopened with the focus elsewhere, Enter reaches the key listener: the current preset
    // (the loaded Bass preset, still pending) is in the list, so it closes without a load.
    click({300.0f, 26.0f});
    ASSERT_TRUE(state().app.browser.open);
    click({600.0f, 400.0f});  // a press outside the field takes its focus
    // Removes the first load's calls, so that an empty list below means this Enter loaded nothing.
    host.calls.clear();
    EXPECT_EQ(ui->handle(Event::key_down(NamedKey::enter)), runtime::Status::captured);
    EXPECT_FALSE(state().app.browser.open);
    EXPECT_TRUE(host.calls.empty());
}

TEST(EditorFilters, SubscriptionFiltersAnswerTheirEventsOnly) {
    using runtime::Status;
    EXPECT_TRUE(refresh_event_filter(Event::data_changed_now()));
    EXPECT_FALSE(refresh_event_filter(Event::window_moved_to({0.0f, 1.0f})));
    EXPECT_FALSE(refresh_event_filter(Event::window_moved_to({0.0f, 0.0f}))) << "a window moved to the origin is no refresh";
    EXPECT_TRUE(resize_event_filter(Event::resized({800.0f, 600.0f})));
    EXPECT_FALSE(resize_event_filter(Event::data_changed_now()));
    // Enter yields a message only if no widget captured it, since the search field submits for
    // itself; the arrows and Escape count either way. The wanted numbers are positions in the
    // message variant, so reordering its alternatives changes them. Both arrows share 5, as the
    // direction is inside the message.
    const struct {
        NamedKey key;
        Status status;
        int want;  // variant index of the browser message, -1 none
    } keys[] = {
        {NamedKey::enter, Status::ignored, 3},       {NamedKey::enter, Status::captured, -1},
        {NamedKey::arrow_down, Status::captured, 5}, {NamedKey::arrow_up, Status::ignored, 5},
        {NamedKey::escape, Status::captured, 1},     {NamedKey::arrow_left, Status::ignored, -1},
    };
    for (const auto& k : keys) {
        const auto m = browser_key_filter(Event::key_down(k.key, {true, false, false, false}), k.status);
        if (k.want < 0) {
            EXPECT_FALSE(m);
            continue;
        }
        ASSERT_TRUE(m);
        const auto& b = std::get<AppMsg::PresetBrowser>(m->value);
        EXPECT_EQ(static_cast<int>(b.message.index()), k.want);
    }
    // Releasing a key must give nothing, or each press would act twice.
    EXPECT_FALSE(browser_key_filter(Event::key_up(NamedKey::enter), Status::ignored));
    Event held = Event::key_down(NamedKey::arrow_up);
    held.repeat = true;
    // The repeat flag has to travel with the message, because it is the editor that limits held
    // keys to one load per refresh.
    EXPECT_TRUE(std::get<AppMsg::PresetBrowser>(browser_key_filter(held, Status::ignored)->value).key_repeat);
}

TEST_F(Editor, DrawsHeadlessAtAnyScale) {
    for (float scale : {1.0f, 1.75f}) {
        const auto img = runtime::render_view(*gui, {1100, 700}, scale);
        EXPECT_EQ(img.getWidth(), static_cast<int>(std::lround(1100 * scale)));
        std::set<juce::uint32> colours;
        // Every seventh pixel both ways is enough to count colours, 158 by 100 samples at scale 1.
        // More than ten distinct ones rule out a blank or single-coloured image.
        for (int y = 0; y < img.getHeight(); y += 7)
            for (int x = 0; x < img.getWidth(); x += 7) colours.insert(img.getPixelAt(x, y).getARGB());
        EXPECT_GT(colours.size(), 10u) << "scale " << scale;
        // The window background.
        EXPECT_EQ(img.getPixelAt(1, 1).getARGB(), juce::Colour(0xff08090a).getARGB());
    }
}

}  // namespace
