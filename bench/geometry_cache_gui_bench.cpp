// Cost of drawing one knob-sized face (stroked arcs with round caps, a gradient disc, a
// gradient rim, a pointer) at 1.5x device scale, three ways: recorded every frame, the recorded
// outlines filled again, and the geometry cache's device-aligned raster copied.
#include <benchmark/benchmark.h>

#include <juce_graphics/juce_graphics.h>

#include "editor_runtime/src/platform/gui_session.h"
#include "editor_runtime/src/widgets/geometry_cache.h"

namespace {

using namespace runtime;

constexpr float k_scale = 1.5f;
// The fractional origin lands between device pixels: 100.3 * 1.5 = 150.45 and 40.6 * 1.5 = 60.9.
// The side is a whole 72 device pixels.
const Rect k_square{100.3f, 40.6f, 48.0f, 48.0f};

// Sizes follow from the frame's width. For k_square r is 24, so the arcs have radius 21, the dark
// disc 17, the face 15.5 and the rim 15.
void knob_face(Frame& f) {
    const Point c = f.center();
    const float r = f.bounds().width * 0.5f;
    const StrokeStyle round3{3.0f, LineCap::round, LineJoin::round, {}};
    juce::Path track, value;
    // JUCE measures these angles in radians clockwise from twelve o'clock, so the track runs from
    // -135 to 135 degrees with a gap at the bottom. The value arc stops at 0.8, about 46 degrees.
    track.addCentredArc(c.x, c.y, r - 3, r - 3, 0.0f, -2.356f, 2.356f, true);
    value.addCentredArc(c.x, c.y, r - 3, r - 3, 0.0f, -2.356f, 0.8f, true);
    f.stroke(track, round3, Color::hex(0x24282d));
    f.stroke(value, round3, Color::hex(0xff8a3d));
    f.fill_circle(c, r - 7, Color::hex(0x0e0f11));
    f.fill_circle(
        c, r - 7,
        LinearGradient{
            {c.x, c.y - (r - 7)}, {c.x, c.y + (r - 7)}, {{0.0f, Color::hex(0, 0.55f)}, {0.3f, Color::hex(0, 0.0f)}}});
    f.fill_circle({c.x, c.y + 1}, r - 8.5f, Color::hex(0, 0.45f));
    const LinearGradient face{
        {c.x, c.y - (r - 8.5f)}, {c.x, c.y + (r - 8.5f)}, {{0.0f, Color::hex(0x262a30)}, {1.0f, Color::hex(0x1b1e22)}}};
    f.fill_circle(c, r - 8.5f, face);
    juce::Path rim;
    rim.addEllipse(c.x - (r - 9), c.y - (r - 9), 2 * (r - 9), 2 * (r - 9));
    f.stroke(
        rim, {1.0f, LineCap::butt, LineJoin::miter, {}},
        LinearGradient{face.start,
                       face.end,
                       {{0.0f, Color::hex(0xffffff, 0.07f)}, {0.5f, Color::hex(0, 0.0f)}, {1.0f, Color::hex(0, 0.28f)}}});
    juce::Path pointer;
    pointer.startNewSubPath(c.x, c.y);
    // (0.72, -0.69) is close to the unit vector at 0.8 radians, so the pointer aims at the end of
    // the value arc. Its length is 70% of the face radius, about 10.85.
    pointer.lineTo(c.x + 0.7f * (r - 8.5f) * 0.72f, c.y - 0.7f * (r - 8.5f) * 0.69f);
    f.stroke(pointer, {2.0f, LineCap::round, LineJoin::round, {}}, Color::hex(0xe9ebee));
}

struct Canvas {
    // Declared first, so it is constructed before the image and destroyed after it.
    GuiSession session;
    juce::Image image{juce::Image::ARGB, 400, 200, true, juce::SoftwareImageType()};
};

template <typename Draw>
void run(benchmark::State& state, Draw draw) {
    Canvas canvas;
    juce::Graphics g(canvas.image);
    g.addTransform(juce::AffineTransform::scale(k_scale));
    // The image is not cleared between iterations; each face is drawn over the last one.
    for (auto _ : state) draw(g);
    state.counters["faces/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_KnobFaceRecordedEveryFrame(benchmark::State& state) {
    run(state, [](juce::Graphics& g) {
        Frame f(k_square);
        knob_face(f);
        // into_geometry is called on an rvalue and uses up the frame, so each iteration needs a
        // new one.
        std::move(f).into_geometry().draw(g);
    });
}

void BM_KnobFaceOutlinesFilledAgain(benchmark::State& state) {
    Frame f(k_square);
    knob_face(f);
    // Recording happens once, outside the timed loop, which leaves only the drawing to be
    // measured.
    const Geometry geometry = std::move(f).into_geometry();
    run(state, [&](juce::Graphics& g) { geometry.draw(g); });
}

void BM_KnobFaceFromGeometryCache(benchmark::State& state) {
    // The cache lives outside the timed lambda so that its contents carry over from one iteration
    // to the next.
    GeometryCache cache;
    run(state, [&](juce::Graphics& g) { cache.draw(g, k_square, knob_face); });
}

BENCHMARK(BM_KnobFaceRecordedEveryFrame);
BENCHMARK(BM_KnobFaceOutlinesFilledAgain);
BENCHMARK(BM_KnobFaceFromGeometryCache);

}  // namespace
