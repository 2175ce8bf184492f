// The main page inside the editor, headless: every control reaches its parameter through
// paired gestures, the envelope card and the line panels follow the line mode, a drag keeps
// its gestures paired when automation rebinds the control or reshapes the page, disabled
// controls stay silent, the tabs select the envelope, the summary strip of the other pages,
// and pages built from factory presets lay out and draw with finite geometry.
#include "tests/tarnel/widgets/main_page_fixture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>

#include <juce_graphics/juce_graphics.h>

#include "editor_runtime/src/platform/headless.h"
#include "editor_runtime/src/widgets/program_canvas.h"
#include "tarnel/src/presets/factory_bank.h"
#include "tarnel/src/presets/preset_param_changes.h"
#include "tarnel/src/widgets/editor/pages.h"
#include "tarnel/src/widgets/main_page/line_panel.h"
#include "tarnel/src/widgets/main_page/main_page.h"
#include "tests/editor_runtime/main_page_places.h"

namespace main_page_test {
namespace {

namespace mp = tarnel::widgets::main_page;

// The calls are begin, sets, end per parameter, only on the given identifiers (or on those
// starting with a prefix ending in '_'), with at least one set.
void expect_paired_on(const std::vector<std::string>& calls, const std::set<std::string>& ids, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_FALSE(calls.empty());
    std::map<std::string, int> open;
    int sets = 0;
    for (const auto& c : calls) {
        const auto space = c.find(' ');
        const std::string kind = c.substr(0, space), id = c.substr(space + 1);
        const bool allowed = std::any_of(ids.begin(), ids.end(), [&](const std::string& a) {
            return a == id || (a.back() == '_' && id.rfind(a, 0) == 0);
        });
        EXPECT_TRUE(allowed) << c;
        if (kind == "begin") {
            EXPECT_EQ(open[id]++, 0) << c;
        }
        if (kind == "set") {
            EXPECT_EQ(open[id], 1) << c;
            ++sets;
        }
        if (kind == "end") {
            EXPECT_EQ(open[id]--, 1) << c;
        }
    }
    for (const auto& [id, n] : open) EXPECT_EQ(n, 0) << id << " left open";
    EXPECT_GT(sets, 0);
}

TEST_F(MainPage, EveryControlReachesItsParameterWithPairedGestures) {
    // Both lines sounding, glide on and both B switches on: nothing on the page is disabled.
    host_sets_plain("line_sel", 2);
    host_sets_plain("porta_on", 1);
    host_sets_plain("l1_wbon", 1);
    host_sets_plain("l2_wbon", 1);

    struct Row {
        const char* what;
        const char* id;
    };
    const std::vector<Row> table = {
        {"segments", "l1_wave"},          {"toggle B", "l1_wbon"},       {"segments", "l1_waveb"},
        {"segments", "l2_wave"},          {"toggle B", "l2_wbon"},       {"segments", "l2_waveb"},
        {"segments", "line_sel"},         {"segments", "mod_sw"},        {"knob Octave", "det_oct"},
        {"knob Note", "det_note"},        {"knob Fine", "det_fine"},     {"envelope", "l1_dcw_env_r0"},
        {"knob Key follow", "l1_dcw_kf"}, {"knob Velocity", "l1_vel_w"}, {"segments", "vib_wave"},
        {"knob Rate", "vib_rate"},        {"knob Depth", "vib_depth"},   {"knob Delay", "vib_delay"},
        {"toggle On", "porta_on"},        {"knob Glide", "porta_t"},     {"knob Bend", "bend_rng"},
        {"knob Octave", "octave"},        {"knob Gain", "gain"},
    };
    const auto found = controls();
    ASSERT_EQ(found.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(found[i].what, table[i].what) << i;
        EXPECT_EQ(found[i].id, table[i].id) << i;
        EXPECT_FALSE(found[i].disabled) << table[i].id;
    }

    for (std::size_t i = 0; i < table.size(); ++i) {
        const Control c = controls()[i];
        const std::string what = c.what, id = c.id;
        host.take();
        if (what == "envelope") {
            auto* e = static_cast<wendral::widgets::QvEnvelopeEditor*>(c.widget);
            const Point p = e->points(c.bounds)[1];
            press(p);
            ui->handle(Event::cursor_moved_to({p.x + 6.0f, p.y - 12.0f}));
            release({p.x + 6.0f, p.y - 12.0f});
            expect_paired_on(host.take(), {"l1_dcw_env_r1", "l1_dcw_env_l1"}, what);
        } else if (what.rfind("knob", 0) == 0) {
            drag_knob(c);
            expect_paired_on(host.take(), {id}, what);
        } else if (what == "segments") {
            auto* s = static_cast<wendral::widgets::Segmented*>(c.widget);
            const auto rects = s->segment_rects(c.bounds);
            click(rects[(s->selected_index() + 1) % rects.size()].center());
            EXPECT_EQ(host.take(), (std::vector<std::string>{"begin " + id, "set " + id, "end " + id})) << id;
        } else {
            // A switch twice, so that it is left as it was.
            click(c.bounds.center());
            click(c.bounds.center());
            EXPECT_EQ(host.take(), (std::vector<std::string>{"begin " + id, "set " + id, "end " + id, "begin " + id,
                                                             "set " + id, "end " + id}))
                << id;
        }
    }
    EXPECT_EQ(cursor.fake.display, 0) << "every hidden cursor is shown again";
}

TEST_F(MainPage, TheEnvelopeCardEditsTheOwnerLineAndShowsTheSelectedLinesVoice) {
    struct Row {
        std::uint64_t line, envelope;
        float mode;
        const char* editor;
        const char* key_follow;  // "" for none
        const char* velocity;
        const char* title;
        bool inherited;
    };
    const Row table[] = {
        {0, 0, 0, "l1_dco_env_r0", "", "l1_vel_p", "LINE 1 \xC2\xB7 PITCH ENVELOPE \xC2\xB7 DCO", false},
        {0, 1, 2, "l1_dcw_env_r0", "l1_dcw_kf", "l1_vel_w", "LINE 1 \xC2\xB7 TIMBRE ENVELOPE \xC2\xB7 DCW", false},
        {1, 2, 2, "l2_dca_env_r0", "l2_dca_kf", "l2_vel_a", "LINE 2 \xC2\xB7 AMP ENVELOPE \xC2\xB7 DCA", false},
        {1, 0, 0, "l2_dco_env_r0", "", "l2_vel_p", "LINE 2 \xC2\xB7 PITCH ENVELOPE \xC2\xB7 DCO", false},
        {1, 1, 3, "l1_dcw_env_r0", "l1_dcw_kf", "l1_vel_w", "LINE 1\xE2\x80\xB2 \xC2\xB7 TIMBRE ENVELOPE \xC2\xB7 DCW",
         true},
        {1, 0, 3, "l1_dco_env_r0", "", "l1_vel_p", "LINE 1\xE2\x80\xB2 \xC2\xB7 PITCH ENVELOPE \xC2\xB7 DCO", true},
    };
    // Line 1's timbre voice is silent while line 2's sits in stage 2 at half height.
    std::array<tarnel::voice::EnvelopePosition, 6> feed{};
    for (auto& f : feed) f = {std::nanf(""), 0.0f};
    feed[4] = {0.5f, 2.0f};
    handles.env_positions->store(feed);

    for (const Row& r : table) {
        SCOPED_TRACE(r.title);
        host_sets_plain("line_sel", r.mode);
        send(EditorMessage{EditorMessage::SelectEnvelope{r.line, r.envelope}});
        EXPECT_EQ(control("envelope")->id, r.editor);
        EXPECT_EQ(control("knob Velocity")->id, r.velocity);
        const auto kf = control("knob Key follow");
        EXPECT_EQ(kf ? kf->id : "", r.key_follow);
        EXPECT_TRUE(shows(r.title));
        EXPECT_EQ(shows("inherited from line 1"), r.inherited);
        const auto live = static_cast<wendral::widgets::QvEnvelopeEditor*>(control("envelope")->widget)->live;
        if (r.line == 1 && r.envelope == 1) {
            ASSERT_TRUE(live);
            EXPECT_EQ(live->position, 2.0f);
            EXPECT_EQ(live->level, 0.5f);
        } else {
            EXPECT_FALSE(live);
        }
    }
}

// Automation switching the line mode mid-drag rebinds the envelope editor and the key-follow
// knob to line 2's parameters: the gestures end on line 1's, where they began.
TEST_F(MainPage, ALineModeSwitchMidDragEndsTheGesturesWhereTheyBegan) {
    host_sets_plain("line_sel", 3);
    send(EditorMessage{EditorMessage::SelectEnvelope{1, 1}});

    const Control e = *control("envelope");
    ASSERT_EQ(e.id, "l1_dcw_env_r0");
    const Point p = static_cast<wendral::widgets::QvEnvelopeEditor*>(e.widget)->points(e.bounds)[2];
    press(p);
    ui->handle(Event::cursor_moved_to({p.x + 4.0f, p.y - 10.0f}));
    host_sets_plain("line_sel", 2);
    EXPECT_EQ(control("envelope")->id, "l2_dcw_env_r0");
    ui->handle(Event::cursor_moved_to({p.x + 8.0f, p.y - 20.0f}));
    release({p.x + 8.0f, p.y - 20.0f});
    expect_paired_on(host.take(), {"l1_dcw_env_r2", "l1_dcw_env_l2"}, "envelope");

    host_sets_plain("line_sel", 3);
    const Control kf = *control("knob Key follow");
    ASSERT_EQ(kf.id, "l1_dcw_kf");
    const Point at = knob_face(kf);
    press(at);
    ui->handle(Event::cursor_moved_to({at.x, at.y - 30.0f}));
    host_sets_plain("line_sel", 2);
    EXPECT_EQ(control("knob Key follow")->id, "l2_dcw_kf");
    ui->handle(Event::cursor_moved_to({at.x, at.y - 30.0f}));
    release(at);
    expect_paired_on(host.take(), {"l1_dcw_kf"}, "key follow");
    EXPECT_EQ(cursor.fake.display, 0);
}

// A line mode change reshapes notes, titles and captions; a knob dragged meanwhile keeps its
// one gesture.
TEST_F(MainPage, ADragOutlivesALineModeChange) {
    const Control rate = *control("knob Rate");
    const Point at = knob_face(rate);
    press(at);
    ui->handle(Event::cursor_moved_to({at.x, at.y - 20.0f}));
    for (float mode : {2.0f, 3.0f, 1.0f, 0.0f}) {
        host_sets_plain("line_sel", mode);
        ui->handle(Event::cursor_moved_to({at.x, at.y - 20.0f}));
    }
    release(at);
    const auto calls = host.take();
    expect_paired_on(calls, {"vib_rate"}, "rate");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "begin vib_rate"), 1);
}

TEST_F(MainPage, TheLineModeSetsTitlesNotesAndWhatIsDisabled) {
    struct Row {
        float mode;
        std::vector<std::string> shown;
        bool line1_waves_off, line2_waves_off, mix_off;
    };
    const std::string d = "Detune \xC2\xB7 ";
    const std::vector<Row> table = {
        {0, {"LINE 1", "LINE 2", "not playing in mode 1", d + "two-line modes only"}, false, true, true},
        {1, {"LINE 1", "LINE 2", "not playing in mode 2", d + "two-line modes only"}, true, false, true},
        {2, {"LINE 2", "own envelopes, detuned", d + "line 2", "Envelopes"}, false, false, false},
        {3,
         {"LINE 1\xE2\x80\xB2", "copies line 1 \xC2\xB7 own wave, detuned", d + "line 1\xE2\x80\xB2",
          "Envelopes \xC2\xB7 from line 1"},
         false,
         false,
         false},
    };
    host_sets_plain("l1_wbon", 1);
    host_sets_plain("l2_wbon", 1);
    for (const Row& r : table) {
        SCOPED_TRACE(r.mode);
        host_sets_plain("line_sel", r.mode);
        for (const auto& t : r.shown) EXPECT_TRUE(shows(t)) << t;
        std::map<std::string, bool> off;
        for (const auto& c : controls()) off[c.id] = c.disabled;
        EXPECT_EQ(off["l1_wave"], r.line1_waves_off);
        EXPECT_EQ(off["l1_waveb"], r.line1_waves_off);
        EXPECT_EQ(off["l2_wave"], r.line2_waves_off);
        EXPECT_EQ(off["l2_waveb"], r.line2_waves_off);
        for (const char* id : {"mod_sw", "det_oct", "det_note", "det_fine"}) EXPECT_EQ(off[id], r.mix_off) << id;
        EXPECT_FALSE(off["line_sel"]);
    }
    // The B switch off disables its selector only.
    host_sets_plain("line_sel", 2);
    host_sets_plain("l2_wbon", 0);
    std::map<std::string, bool> off;
    for (const auto& c : controls()) off[c.id] = c.disabled;
    EXPECT_TRUE(off["l2_waveb"]);
    EXPECT_FALSE(off["l2_wave"]);
}

TEST_F(MainPage, DisabledControlsPublishNothing) {
    host_sets_plain("line_sel", 1);
    drag_knob(*control("knob Octave", "det_oct"));
    drag_knob(*control("knob Fine"));
    const Control mod = *control("segments", "mod_sw");
    click(static_cast<wendral::widgets::Segmented*>(mod.widget)->segment_rects(mod.bounds)[1].center());
    EXPECT_TRUE(host.take().empty());

    host_sets_plain("porta_on", 0);
    drag_knob(*control("knob Glide"));
    EXPECT_TRUE(host.take().empty());
    click(control("toggle On")->bounds.center());
    EXPECT_EQ(host.take(), (std::vector<std::string>{"begin porta_on", "set porta_on", "end porta_on"}));
    EXPECT_FALSE(control("knob Glide")->disabled);
}

TEST_F(MainPage, ATabSelectsItsLineAndEnvelope) {
    laid = view_test::lay_out(*gui, window);
    // The "DCA" chips of the two panels' amplitude tabs, line 1's first.
    std::vector<Rect> chips;
    std::function<void(runtime::Widget&, const runtime::LayoutNode&)> walk = [&](runtime::Widget& w,
                                                                                 const runtime::LayoutNode& n) {
        if (auto* t = dynamic_cast<runtime::Text*>(&w); t && t->content() == "DCA") chips.push_back(n.bounds);
        auto kids = w.children();
        for (std::size_t i = 0; i < kids.size() && i < n.children.size(); ++i) walk(*kids[i], n.children[i]);
    };
    walk(*laid.root, laid.layout);
    ASSERT_EQ(chips.size(), 2u);
    click(chips[1].center());
    EXPECT_EQ(gui->state().selected_line, 1u);
    EXPECT_EQ(gui->state().selected_envelope, 2u);
    EXPECT_TRUE(shows("LINE 2 \xC2\xB7 AMP ENVELOPE \xC2\xB7 DCA"));
    EXPECT_EQ(control("envelope")->id, "l2_dca_env_r0");
    EXPECT_TRUE(host.take().empty());
}

TEST_F(MainPage, TheVibratoHintFollowsTheDepth) {
    EXPECT_TRUE(shows("off \xC2\xB7 depth 0"));
    host_sets_plain("vib_depth", 20);
    EXPECT_TRUE(shows("on pitch"));
}

TEST_F(MainPage, TheOtherPagesShowTheSummaryStripAboveThemselves) {
    host_sets_plain("line_sel", 2);
    for (std::uint64_t page : {1u, 2u}) {
        send(EditorMessage::from_page(page));
        for (const char* t : {"LINE 1", "LINE 2", "MIX", "VIBRATO", "OUT"}) EXPECT_TRUE(shows(t)) << t;
        // Laid out last: the controls point into this layout's widgets.
        const auto all = controls();
        ASSERT_GE(all.size(), 4u);
        std::vector<std::string> first;
        for (std::size_t i = 0; i < 4; ++i) first.push_back(all[i].what + " " + all[i].id);
        EXPECT_EQ(first, (std::vector<std::string>{"knob Rate vib_rate", "knob Depth vib_depth", "knob Fine det_fine",
                                                   "knob Gain gain"}));
        EXPECT_LT(all[0].bounds.y + all[0].bounds.height, 52.0f + 150.0f + 3.0f);
        drag_knob(all[2]);
        expect_paired_on(host.take(), {"det_fine"}, "summary fine");
    }
    send(EditorMessage::from_page(0));
    EXPECT_EQ(summary_strip(gui->state()), nullptr);
}

// Every node of a laid-out tree has finite bounds.
void expect_finite(const runtime::LayoutNode& n) {
    const Rect& b = n.bounds;
    ASSERT_TRUE(std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.width) && std::isfinite(b.height));
    for (const auto& c : n.children) expect_finite(c);
}

TEST_F(MainPage, PagesBuiltFromFactoryPresetsHaveFiniteGeometry) {
    const std::size_t count = tarnel::presets::factory_preset_count();
    // A voice sounding in some envelopes, with a stage index past the last.
    std::array<tarnel::voice::EnvelopePosition, 6> feed{};
    for (std::size_t i = 0; i < feed.size(); ++i) feed[i] = {i % 2 ? 0.7f : std::nanf(""), static_cast<float>(i * 3)};
    handles.env_positions->store(feed);
    for (std::size_t preset : {std::size_t{0}, std::size_t{7}, count / 2, count - 1}) {
        SCOPED_TRACE(preset);
        for (const auto& e : tarnel::presets::preset_param_changes(params, preset)) e.param.set_normalized(e.normalized);
        for (std::uint64_t line : {0u, 1u}) {
            for (std::uint64_t env : {0u, 1u, 2u}) {
                send(EditorMessage{EditorMessage::SelectEnvelope{line, env}});
                expect_finite(view_test::lay_out(*gui, window).layout);
                const mp::EnvScope scope =
                    mp::env_scope_record(params, handles.env_positions.get(), static_cast<int>(line), env);
                for (const auto& q : scope.points()) ASSERT_TRUE(std::isfinite(q.time) && std::isfinite(q.level));
                const Rect box{0, 0, 80, 60};
                const auto plot = scope.plot(box);
                ASSERT_TRUE(std::isfinite(plot.duration) && std::isfinite(plot.scale) && plot.duration > 0 &&
                            plot.scale >= 1);
                if (auto y = scope.live_y(box)) {
                    EXPECT_TRUE(*y >= 5.0f && *y <= 55.0f);
                }
            }
            const mp::WaveShapePreview w =
                mp::wave_preview_record(params, handles.env_positions.get(), static_cast<int>(line));
            const auto plot = mp::WaveShapePreview::Plot::of({0, 0, 200, 80});
            for (int i = 0; i < mp::k_preview_points; ++i) {
                const Point q = w.point(plot, i, w.amount);
                ASSERT_TRUE(std::abs(q.y - plot.centre) <= plot.half_height + 1e-3f) << i;
            }
        }
        for (float v : mp::vibrato_preview_samples(mp::collect_vibrato_preview(params))) ASSERT_TRUE(std::isfinite(v));
        const juce::Image picture = runtime::render_view(*gui, window, 1.0f);
        EXPECT_EQ(picture.getWidth(), 1100);
    }
}

// The engine's refresh comes after every block while the host processes: on the main page it
// redraws only when something the page shows has moved.
TEST_F(MainPage, ARefreshRedrawsOnlyWhenSomethingShownMoved) {
    std::atomic<bool> data_changed{false};
    ui->frame(&data_changed);  // the first picture
    const auto refresh_draws = [&] {
        data_changed = true;
        return ui->frame(&data_changed);
    };
    EXPECT_FALSE(refresh_draws());
    EXPECT_FALSE(refresh_draws());

    params.find_param("vib_rate")->set_normalized(0.3f);  // the host automates a parameter
    EXPECT_TRUE(refresh_draws());
    EXPECT_FALSE(refresh_draws());

    std::array<tarnel::voice::EnvelopePosition, 6> feed{};
    for (auto& f : feed) f = {0.4f, 1.0f};  // a voice sounds
    handles.env_positions->store(feed);
    EXPECT_TRUE(refresh_draws());
    EXPECT_FALSE(refresh_draws());

    handles.scope->push(0.5f);  // the oscilloscope moves
    EXPECT_TRUE(refresh_draws());

    handles.params->note_queue->set_held(60);  // a host note lights its key
    EXPECT_TRUE(refresh_draws());
    EXPECT_FALSE(refresh_draws());

    // The chain's rotors turn: only the effects page's rotary card shows them.
    params.fx.rotary_feed.publish(0.1f, 0.2f);
    EXPECT_FALSE(refresh_draws());

    // The modulation page's displays take their feeds when the view is built: the same rule.
    send(EditorMessage::from_page(1));
    ui->frame(&data_changed);
    EXPECT_FALSE(refresh_draws());
    std::vector<float> sums(64, 0.0f);
    sums[8] = 0.2f;  // a route moves the vibrato depth
    handles.destination_sums->store(sums);
    EXPECT_TRUE(refresh_draws());
    EXPECT_FALSE(refresh_draws());

    // The effects page: the same rule for the distortion card and the rotors; the chorus and
    // flanger displays move by the clock, so while one shows every refresh draws.
    send(EditorMessage::from_page(2));
    ui->frame(&data_changed);
    EXPECT_FALSE(refresh_draws());
    using wendral::fx_rack::FxRackMsg;
    const auto select = [&](karvel::effects::EffectKind kind) {
        for (FxRackMsg::Variant m : {FxRackMsg::Variant{FxRackMsg::Press{static_cast<std::uint8_t>(kind)}},
                                     FxRackMsg::Variant{FxRackMsg::Release{}}})
            send(EditorMessage::from_fx_rack(FxRackMsg{m}));
        ui->frame(&data_changed);
    };
    select(karvel::effects::EffectKind::Rotary);
    EXPECT_FALSE(refresh_draws());
    params.fx.rotary_feed.publish(0.25f, 0.5f);  // the rotors turn
    EXPECT_TRUE(refresh_draws());
    EXPECT_FALSE(refresh_draws());
    for (auto kind : {karvel::effects::EffectKind::Chorus, karvel::effects::EffectKind::Flanger}) {
        select(kind);
        EXPECT_TRUE(refresh_draws()) << static_cast<int>(kind);
        EXPECT_TRUE(refresh_draws()) << static_cast<int>(kind);
    }
}

// The strip's notice that all slots are in use shows on the main page too: while it shows,
// every refresh builds the view again, so that it goes when its time is up.
TEST_F(MainPage, ARefreshDrawsWhileTheFullMatrixNoticeShows) {
    for (auto& slot : params.mod_slots) {
        slot.source.set_plain(1);
        slot.destination.set_plain(12);
    }
    std::atomic<bool> data_changed{false};
    ui->frame(&data_changed);
    const auto refresh_draws = [&] {
        data_changed = true;
        return ui->frame(&data_changed);
    };
    EXPECT_TRUE(refresh_draws());  // the slots the host filled
    EXPECT_FALSE(refresh_draws());
    // LFO 1 armed (a press and release on its chip), the Pitch chip clicked (no slot is free),
    // then Escape: the strip shows the notice in place of the armed source.
    using wendral::modulation::ModMsg;
    for (ModMsg::Variant m : {ModMsg::Variant{ModMsg::CursorMoved{{137, 623}}}, ModMsg::Variant{ModMsg::StartDrag{2}},
                              ModMsg::Variant{ModMsg::PointerReleased{}}, ModMsg::Variant{ModMsg::ClickDest{1}},
                              ModMsg::Variant{ModMsg::Escape{}}})
        send(EditorMessage::from_mod(ModMsg{m}));
    ASSERT_TRUE(gui->state().mod.current_notice());
    EXPECT_TRUE(shows("All 8 slots are in use: clear one first"));
    EXPECT_TRUE(refresh_draws());
    EXPECT_TRUE(refresh_draws());
}

// What the window tests of both formats find where they press, drag and look.
TEST_F(MainPage, ThePlacesTheWindowTestsUseShowWhatTheyExpect) {
    namespace at = main_page_places;
    const auto knob_at = [&](at::Place p) -> std::string {
        for (const auto& c : controls())
            if (c.what.rfind("knob", 0) == 0) {
                const Point f = knob_face(c);
                if (std::hypot(f.x - static_cast<float>(p.x), f.y - static_cast<float>(p.y)) < 4.0f) return c.id;
            }
        return "";
    };
    EXPECT_EQ(knob_at(at::k_rate_knob), "vib_rate");
    EXPECT_EQ(knob_at(at::k_gain_knob), "gain");
    EXPECT_EQ(knob_at(at::k_fine_knob), "det_fine");

    const Control lines = *control("segments", "line_sel");
    auto* seg = static_cast<wendral::widgets::Segmented*>(lines.widget);
    EXPECT_EQ(seg->segment_at(lines.bounds, {static_cast<float>(at::k_lines_1p2.x), static_cast<float>(at::k_lines_1p2.y)}),
              std::optional<std::size_t>(2));

    const Control env = *control("envelope");
    EXPECT_EQ(env.id, "l1_dcw_env_r0");
    const Point step2 = static_cast<wendral::widgets::QvEnvelopeEditor*>(env.widget)->points(env.bounds)[1];
    EXPECT_LT(std::hypot(step2.x - static_cast<float>(at::k_envelope_step2.x),
                         step2.y - static_cast<float>(at::k_envelope_step2.y)),
              3.0f);

    // The scope area lies inside line 1's amplitude scope, below its tab's name row.
    laid = view_test::lay_out(*gui, window);
    std::vector<Rect> scopes;
    std::function<void(runtime::Widget&, const runtime::LayoutNode&)> walk = [&](runtime::Widget& w,
                                                                                 const runtime::LayoutNode& n) {
        if (auto* s = dynamic_cast<runtime::ProgramCanvas<mp::EnvScope>*>(&w);
            s && s->program().kind == mp::EnvKind::amplitude)
            scopes.push_back(n.bounds);
        auto kids = w.children();
        for (std::size_t i = 0; i < kids.size() && i < n.children.size(); ++i) walk(*kids[i], n.children[i]);
    };
    walk(*laid.root, laid.layout);
    ASSERT_FALSE(scopes.empty());
    const Rect& s = scopes.front();
    const auto& a = at::k_line1_amp_scope;
    EXPECT_TRUE(s.x <= a.x && s.y <= a.y && a.x + a.width <= s.x + s.width && a.y + a.height <= s.y + s.height)
        << s.x << " " << s.y << " " << s.width << " " << s.height;
}

}  // namespace
}  // namespace main_page_test
