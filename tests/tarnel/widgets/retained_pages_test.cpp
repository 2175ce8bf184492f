// The editor's pages keep pictures of their cards, header and footer and of the whole window.
// After each of a sequence of changes (a host value, hover, a knob drag, a voice moving the
// envelope scopes, page switches, a new window size and device scale), the frame the long-lived
// window draws must match what a window opened afresh on the same state draws: a picture kept
// under a fingerprint that missed an input would show the old state.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "tests/editor_runtime/main_page_places.h"
#include "tests/tarnel/widgets/main_page_fixture.h"

namespace {

using namespace main_page_test;

juce::Image draw(const runtime::UserInterface& ui, runtime::Size window, float scale) {
    juce::Image image(juce::Image::ARGB, static_cast<int>(std::lround(window.width * scale)),
                      static_cast<int>(std::lround(window.height * scale)), true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    ui.draw(g);
    return image;
}

// How many pixels differ by more than two levels in some channel, and the largest difference.
std::pair<int, int> difference(const juce::Image& a, const juce::Image& b) {
    int count = 0, worst = 0;
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly), db(b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x) {
            const auto p = da.getPixelColour(x, y), q = db.getPixelColour(x, y);
            const int d = std::max({std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                                    std::abs(p.getBlue() - q.getBlue()), std::abs(p.getAlpha() - q.getAlpha())});
            worst = std::max(worst, d);
            count += d > 2 ? 1 : 0;
        }
    return {count, worst};
}

struct RetainedPages : MainPage {
    float scale = 1.75f;
    Point cursor_at{-1.0e9f, -1.0e9f};

    void hover(Point p) {
        cursor_at = p;
        ui->handle(Event::cursor_moved_to(p));
    }
    // A voice at `t` in the engine's feed, the editor not told yet.
    void voice_moves(float t) {
        std::array<tarnel::voice::EnvelopePosition, 6> feed{};
        for (std::size_t i = 0; i < feed.size(); ++i)
            feed[i] = {0.5f + 0.45f * std::sin(t + static_cast<float>(i)), static_cast<float>(i % 4)};
        handles.env_positions->store(feed);
    }
    void voice(float t) {
        voice_moves(t);
        refresh();
    }
    // Two frames of the long-lived window (the second copies what the first kept) against the
    // first frame of a fresh one on the same state, with the cursor at the same place.
    void expect_same_as_fresh(const std::string& step) {
        SCOPED_TRACE(step);
        draw(*ui, window, scale);
        const juce::Image kept = draw(*ui, window, scale);
        runtime::UserInterface fresh(*gui, window);
        if (cursor_at.x > -1.0e8f) fresh.handle(Event::cursor_moved_to(cursor_at));
        // A picture lands within two levels of painting straight onto the canvas, except where
        // a curve flattened at another offset moves an edge by a fraction of a pixel (a few
        // rim pixels of a round handle). Anything the fingerprint missed shows the old state:
        // a value, a hover look, a moved point, hundreds of pixels.
        const auto [count, worst] = difference(kept, draw(fresh, window, scale));
        EXPECT_LE(count, 12) << "pixels more than two levels off, the worst by " << worst;
    }
};

TEST_F(RetainedPages, EveryFrameMatchesAFreshWindowOnTheSameState) {
    expect_same_as_fresh("opened");
    host_sets_plain("vib_depth", 40.0f);
    host_sets_plain("l1_wbon", 1.0f);
    expect_same_as_fresh("host values");
    host_sets_plain("l2_wbon", 1.0f);
    expect_same_as_fresh("line 2's B waves on");
    host_sets_plain("line_sel", 2.0f);
    expect_same_as_fresh("both lines sounding");

    hover({static_cast<float>(main_page_places::k_lines_1p2.x), static_cast<float>(main_page_places::k_lines_1p2.y)});
    expect_same_as_fresh("hovering a segment");

    const auto rate = control("knob Rate");
    ASSERT_TRUE(rate);
    hover(knob_face(*rate));
    expect_same_as_fresh("hovering the Rate knob");
    drag_knob(*rate);
    expect_same_as_fresh("after dragging the Rate knob");
    hover({5.0f, 5.0f});
    expect_same_as_fresh("hover left");

    for (int note : {48, 60}) handles.params->note_queue->set_held(note);
    for (float t : {0.1f, 0.2f, 0.3f}) {
        voice(t);
        expect_same_as_fresh("a voice at " + std::to_string(t));
    }

    send(EditorMessage::from_page(2));
    expect_same_as_fresh("effects page");
    send(EditorMessage::from_page(1));
    expect_same_as_fresh("modulation page");
    send(EditorMessage::from_page(0));
    expect_same_as_fresh("main page again");

    window = {1375.0f, 875.0f};
    ui->resize(window);
    refresh();
    scale = 1.0f;
    expect_same_as_fresh("a larger window at device scale 1");
    scale = 1.25f;
    expect_same_as_fresh("device scale 1.25");
}

// A window that keeps its pixels: each frame it paints only the rectangles the runtime reports
// as changed (or all of it when the host asks), over the window's own fill, as the editor
// window does. After every frame its pixels must be those of the whole window drawn afresh.
struct DamagedFrames : RetainedPages {
    juce::Image screen;

    void paint(const std::vector<runtime::Rect>& rects, juce::Image& onto, const runtime::UserInterface& from,
               bool by_parts = true) const {
        juce::Graphics g(onto);
        juce::RectangleList<int> clip;
        for (const auto& r : rects)
            clip.add(juce::Rectangle<float>(r.x * scale, r.y * scale, r.width * scale, r.height * scale)
                         .getSmallestIntegerContainer());
        g.reduceClipRegion(clip);
        g.fillAll(juce::Colour(0xff0e0f11));
        g.addTransform(juce::AffineTransform::scale(scale));
        if (by_parts)
            from.draw(g, rects);
        else
            from.draw(g);
    }
    juce::Image blank() const {
        return juce::Image(juce::Image::ARGB, static_cast<int>(std::lround(window.width * scale)),
                           static_cast<int>(std::lround(window.height * scale)), true, juce::SoftwareImageType());
    }
    std::vector<runtime::Rect> whole() const { return {{0.0f, 0.0f, window.width, window.height}}; }
    // One frame tick: what changed is painted. `meanwhile` runs between the frame working out
    // its damage and the paint (an event that arrives before the system paints).
    // With `data`, the engine's data-changed flag is set, as the engine sets it after a block.
    // As the editor window does, the frame asks for the damage again with what is still owed,
    // and a paint can cover only what lies inside the window. Returns whether a paint came.
    runtime::DamageList requested;
    bool frame(const std::function<void()>& meanwhile = {}, bool data = false) {
        std::atomic<bool> data_changed{data};
        if (!ui->frame(&data_changed)) return false;
        const Rect inside{0.0f, 0.0f, window.width, window.height};
        requested.add(ui->damage(scale), inside);
        if (meanwhile) meanwhile();
        paint(requested.rects(), screen, *ui);
        ui->shown(scale, requested.take_covered([&](const Rect& r) { return runtime::rect_contains(inside, r); }));
        return true;
    }
    void host_repaints() {
        paint(whole(), screen, *ui, false);
        ui->shown(scale, whole());
        requested.clear();
    }
    void new_screen() {
        screen = blank();
        host_repaints();
    }
    // Each pixel as the whole window drawn now shows it, from the pictures kept or painted
    // straight by a window opened afresh (the two differ on a few rims of round shapes).
    void expect_as_drawn_afresh(const std::string& step) {
        SCOPED_TRACE(step);
        juce::Image kept = blank(), straight = blank();
        paint(whole(), kept, *ui, false);
        runtime::UserInterface fresh(*gui, window);
        if (cursor_at.x > -1.0e8f) fresh.handle(Event::cursor_moved_to(cursor_at));
        paint(whole(), straight, fresh, false);
        const juce::Image::BitmapData ds(screen, juce::Image::BitmapData::readOnly),
            dk(kept, juce::Image::BitmapData::readOnly), df(straight, juce::Image::BitmapData::readOnly);
        const auto off = [](juce::Colour p, juce::Colour q) {
            return std::max({std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                             std::abs(p.getBlue() - q.getBlue()), std::abs(p.getAlpha() - q.getAlpha())});
        };
        int count = 0, worst = 0;
        for (int y = 0; y < screen.getHeight(); ++y)
            for (int x = 0; x < screen.getWidth(); ++x) {
                const auto p = ds.getPixelColour(x, y);
                const int d = std::min(off(p, dk.getPixelColour(x, y)), off(p, df.getPixelColour(x, y)));
                worst = std::max(worst, d);
                count += d > 2 ? 1 : 0;
            }
        EXPECT_LE(count, 4) << "pixels more than two levels off, the worst by " << worst;
    }
    // The voice, the oscilloscope and the modulation sources move and the frame tick brings
    // them, as while the host plays: the view stands and only the moving parts follow.
    void play(float t, const std::string& step) {
        voice_moves(t);
        handles.scope->push(std::sin(7.0f * t));
        std::vector<float> sources(13);
        for (std::size_t i = 0; i < sources.size(); ++i) sources[i] = 0.5f * std::sin(3.0f * t + static_cast<float>(i));
        handles.source_values->store(sources);
        frame({}, true);
        expect_as_drawn_afresh(step + ", playing at " + std::to_string(t));
        // What stood kept up with the voice: the long-lived window draws each pixel as a fresh
        // one does, painted straight or from the pictures it keeps.
        SCOPED_TRACE(step + ", whole window playing at " + std::to_string(t));
        juce::Image mine = blank(), straight = blank(), kept = blank();
        paint(whole(), mine, *ui);
        runtime::UserInterface fresh(*gui, window);
        if (cursor_at.x > -1.0e8f) fresh.handle(Event::cursor_moved_to(cursor_at));
        paint(whole(), straight, fresh, false);
        paint(whole(), kept, fresh);
        int count = 0;
        const juce::Image::BitmapData dm(mine, juce::Image::BitmapData::readOnly),
            ds(straight, juce::Image::BitmapData::readOnly), dk(kept, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < mine.getHeight(); ++y)
            for (int x = 0; x < mine.getWidth(); ++x) {
                const auto off = [&](const juce::Image::BitmapData& d) {
                    const auto p = dm.getPixelColour(x, y), q = d.getPixelColour(x, y);
                    return std::max({std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                                     std::abs(p.getBlue() - q.getBlue()), std::abs(p.getAlpha() - q.getAlpha())});
                };
                count += std::min(off(ds), off(dk)) > 2 ? 1 : 0;
            }
        EXPECT_LE(count, 4) << "pixels more than two levels off";
    }
};

TEST_F(DamagedFrames, EveryFramePaintedByItsDamageEqualsTheWindowDrawnAfresh) {
    host_sets_plain("vib_depth", 40.0f);
    host_sets_plain("l1_wbon", 1.0f);
    host_sets_plain("line_sel", 2.0f);
    for (int note : {48, 55, 60, 64}) handles.params->note_queue->set_held(note);
    for (float s : {1.0f, 1.75f}) {
        scale = s;
        const std::string at = "scale " + std::to_string(s);
        new_screen();
        for (std::uint64_t page : {0u, 1u, 2u}) {
            const std::string on = at + ", page " + std::to_string(page);
            send(EditorMessage::from_page(page));
            frame();
            expect_as_drawn_afresh(on);
            for (float t : {0.1f, 0.2f, 0.3f}) play(t, on);
            hover(
                {static_cast<float>(main_page_places::k_lines_1p2.x), static_cast<float>(main_page_places::k_lines_1p2.y)});
            play(0.4f, on + ", hovering");
            hover({5.0f, 5.0f});
            play(0.5f, on + ", hover left");
            // An event between the frame's damage and its paint: what it changed comes next frame.
            voice(0.6f);
            frame([&] {
                hover({static_cast<float>(main_page_places::k_lines_1p2.x),
                       static_cast<float>(main_page_places::k_lines_1p2.y)});
            });
            frame();
            expect_as_drawn_afresh(on + ", hovered before the paint");
            hover({5.0f, 5.0f});
            host_repaints();
            play(0.7f, on + ", after the host repainted");
        }
        send(EditorMessage::from_page(0));
        frame();
        const auto rate = control("knob Rate");
        ASSERT_TRUE(rate);
        // Only the oscilloscope moved when the frame worked out its damage; the knob's hover
        // look came before the paint and is painted at the next frame.
        handles.scope->push(0.25f);
        refresh();
        frame([&] { hover(knob_face(*rate)); });
        frame();
        expect_as_drawn_afresh(at + ", the Rate knob hovered before the paint");
        play(0.8f, at + ", hovering the Rate knob");
        drag_knob(*rate);
        play(0.9f, at + ", after dragging the Rate knob");
        hover({5.0f, 5.0f});
        play(1.0f, at + ", hover left");
    }
    window = {1375.0f, 875.0f};
    ui->resize(window);
    refresh();
    screen = blank();
    frame();
    expect_as_drawn_afresh("a larger window");
    play(1.1f, "a larger window");
}

// While a voice plays, a frame repaints the displays' moving parts (the live levels, the
// envelope marker, the current waves, the oscilloscope's trace, the sources' bars), never
// whole cards, the header, the source strip or the window.
TEST_F(DamagedFrames, APlayingFrameRepaintsOnlyWhatMoves) {
    host_sets_plain("l1_wbon", 1.0f);
    host_sets_plain("line_sel", 2.0f);
    scale = 1.75f;
    const float window_area = window.width * window.height;
    for (std::uint64_t page : {0u, 1u, 2u}) {
        SCOPED_TRACE("page " + std::to_string(page));
        send(EditorMessage::from_page(page));
        new_screen();
        // The voice's envelopes, the oscilloscope and the modulation sources move.
        const auto sound = [&](float t) {
            std::vector<float> sources(13, 0.0f);
            for (std::size_t i = 0; i < sources.size(); ++i) sources[i] = 0.5f * std::sin(t + static_cast<float>(i));
            handles.source_values->store(sources);
            for (int i = 0; i < 64; ++i) handles.scope->push(std::sin(t * 40.0f + static_cast<float>(i) * 0.3f));
            voice(t);
        };
        for (float t : {0.1f, 0.2f}) sound(t), frame();  // the pictures settle
        sound(0.3f);
        std::atomic<bool> data_changed{false};
        ASSERT_TRUE(ui->frame(&data_changed));
        // (Rectangles close together are repainted as one.)
        float total = 0.0f, widest = 0.0f;
        for (const auto& r : ui->damage(scale)) {
            total += r.width * r.height;
            widest = std::max(widest, r.width);
        }
        EXPECT_GT(total, 0.0f);
        EXPECT_LE(widest, 0.7f * window.width) << "never a strip across the window";
        EXPECT_LE(total, 0.12f * window_area);
    }
}

// A quick drag of a source chip off an edge of the window, released outside, the pointer back
// inside: while the instrument plays, each frame repaints only what moves, and once it stops
// no frame is due. Damage left owed outside the window would keep every frame due.
TEST_F(DamagedFrames, ADragOffAnEdgeLeavesTheEditorQuiet) {
    scale = 1.0f;
    for (int note : {48, 55, 60, 64}) handles.params->note_queue->set_held(note);
    float t = 0.0f;
    const auto sound = [&] {
        t += 0.05f;
        std::vector<float> sources(13, 0.0f);
        for (std::size_t i = 0; i < sources.size(); ++i) sources[i] = 0.5f * std::sin(t + static_cast<float>(i));
        handles.source_values->store(sources);
        for (int i = 0; i < 64; ++i) handles.scope->push(std::sin(t * 40.0f + static_cast<float>(i) * 0.3f));
        voice_moves(t);
    };
    // The ghost chip is pinned right of and below the cursor: at the right and bottom edges it
    // is wholly outside while the cursor is still inside.
    struct Edge {
        const char* what;
        Point last_inside, past;
    };
    const std::vector<Edge> edges = {{"right", {window.width - 6.0f, 309.0f}, {window.width + 20.0f, 309.0f}},
                                     {"bottom", {500.0f, window.height - 3.0f}, {500.0f, window.height + 20.0f}},
                                     {"left", {3.0f, 309.0f}, {-20.0f, 309.0f}},
                                     {"top", {500.0f, 2.0f}, {500.0f, -20.0f}}};
    for (std::uint64_t page : {0u, 1u, 2u})
        for (const Edge& edge : edges) {
            SCOPED_TRACE("page " + std::to_string(page) + ", off the " + edge.what + " edge");
            send(EditorMessage::from_page(page));
            new_screen();
            laid = view_test::lay_out(*gui, window);
            const auto chip = view_test::text_bounds(laid, "L2");
            ASSERT_TRUE(chip);
            const Point from = chip->center(), to = edge.last_inside;
            press(from);
            // Eleven steps, the last one out of the window.
            for (int step = 1; step <= 11; ++step) {
                const float k = static_cast<float>(step) / 10.0f;
                ui->handle(Event::cursor_moved_to(
                    step == 11 ? edge.past : Point{from.x + k * (to.x - from.x), from.y + k * (to.y - from.y)}));
                sound();
                frame({}, true);
            }
            release(edge.past);
            hover({5.0f, 5.0f});
            for (int i = 0; i < 20; ++i) {
                sound();
                frame(
                    [&] {
                        if (i < 2) return;  // the frames that take the ghost away
                        float total = 0.0f, widest = 0.0f;
                        for (const auto& r : requested.rects()) {
                            total += r.width * r.height;
                            widest = std::max(widest, r.width);
                        }
                        EXPECT_LE(widest, 0.7f * window.width) << "frame " << i;
                        EXPECT_LE(total, 0.12f * window.width * window.height) << "frame " << i;
                    },
                    true);
            }
            expect_as_drawn_afresh("played on");
            // The instrument stops: at most the frame that shows its last block, then none.
            int due = 0;
            for (int i = 0; i < 60; ++i) due += frame() ? 1 : 0;
            EXPECT_LE(due, 1) << "frames due with nothing changed";
            EXPECT_EQ(gui->state().mod.dragged, wendral::modulation::k_none);
        }
}

// LFO 1 routed to Vibrato Depth (a knob on the main page and in the summary strip), to
// Line 1 Timbre (no knob) and to Distortion Drive (a knob and the distortion display of the
// effects page): the sums move with the LFO, and the Depth knobs' live dots follow them while
// the view stands; the distortion display follows them too. A dot or a display drawn from the
// sums the view was built with stays behind.
struct RoutedFrames : DamagedFrames {
    void SetUp() override {
        DamagedFrames::SetUp();
        for (std::size_t slot : {0u, 1u, 2u}) {
            auto& m = params.mod_slots[slot];
            m.source.set_normalized(m.source.to_normalized(2));
            m.destination.set_normalized(m.destination.to_normalized(slot == 0 ? 8 : slot == 1 ? 3 : 13));
            m.amount.set_normalized(m.amount.to_normalized(0.5f));
        }
        host_sets_plain("vib_depth", 40.0f);
    }
    // The engine's sums as the LFO stands at `t`, the editor not told yet; without the route
    // into the effects, Distortion Drive's sum stays 0.
    bool into_effects = true;
    void lfo_moves(float t) {
        std::vector<float> sums(64, 0.0f);
        sums[3] = sums[8] = 0.5f * std::sin(3.0f * t);
        if (into_effects) sums[13] = sums[3];
        handles.destination_sums->store(sums);
    }
};

TEST_F(RoutedFrames, TheLiveDotsFollowTheRouteFrameByFrame) {
    for (float s : {1.0f, 1.75f}) {
        scale = s;
        new_screen();
        for (std::uint64_t page : {0u, 1u, 2u}) {
            const std::string on = "scale " + std::to_string(s) + ", page " + std::to_string(page);
            send(EditorMessage::from_page(page));
            frame();
            for (float t : {0.1f, 0.3f, 0.5f, 0.7f}) {
                lfo_moves(t);
                play(t, on + ", routed");
            }
            const auto depth = control("knob Depth");
            ASSERT_TRUE(depth);
            hover(knob_face(*depth));
            lfo_moves(0.9f);
            play(0.9f, on + ", hovering the Depth knob");
            hover({5.0f, 5.0f});
            host_repaints();
            lfo_moves(1.1f);
            play(1.1f, on + ", after the host repainted");
        }
    }
}

// A refresh that moves only sums no display draws leaves the view standing and repaints the
// live dots' places, nothing larger, on every page.
TEST_F(RoutedFrames, ARefreshMovingOnlyTheSumsRepaintsOnlyTheDots) {
    scale = 1.75f;
    params.mod_slots[2].destination.set_normalized(0.0f);  // no route into the effects
    into_effects = false;
    for (std::uint64_t page : {0u, 1u, 2u}) {
        SCOPED_TRACE("page " + std::to_string(page));
        send(EditorMessage::from_page(page));
        new_screen();
        for (float t : {0.1f, 0.3f}) lfo_moves(t), refresh(), frame();  // the pictures settle
        lfo_moves(0.5f);
        EXPECT_TRUE(gui->update_message_with_task(EditorMessage::from_app(AppMsg{AppMsg::Refresh{}})).redraws_moving());
        lfo_moves(0.7f);
        refresh();
        std::atomic<bool> data_changed{false};
        ASSERT_TRUE(ui->frame(&data_changed));
        const auto rects = ui->damage(scale);
        EXPECT_FALSE(rects.empty());
        for (const auto& r : rects) {
            EXPECT_LE(r.width, 12.0f);
            EXPECT_LE(r.height, 12.0f);
        }
    }
}

}  // namespace
