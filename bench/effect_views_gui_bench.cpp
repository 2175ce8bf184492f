// Cost of drawing the effect displays at device scale 1.75 in a 520 x 300 view: a redraw whose
// inputs did not change (the still part copied from the display's picture cache, the handles
// and moving parts drawn on top), a redraw on every step of a drag (the inputs change every
// frame, so the picture is painted anew), and the reverb's echo profile, worked out offline.
// The panel background alone over the same area is the floor: covering that many device pixels
// once costs about as much as any still redraw.
#include <benchmark/benchmark.h>

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>

#include "editor_runtime/src/core/shell.h"
#include "editor_runtime/src/core/widget.h"
#include "editor_runtime/src/platform/gui_session.h"
#include "karvel/src/effects/reverb/echo_profile.h"
#include "karvel/src/params/fx/fx_params.h"
#include "wendral/src/widgets/drawing/draw.h"
#include "wendral/src/widgets/effect_views/chorus_view.h"
#include "wendral/src/widgets/effect_views/comb_view.h"
#include "wendral/src/widgets/effect_views/delay_taps.h"
#include "wendral/src/widgets/effect_views/distortion_view.h"
#include "wendral/src/widgets/effect_views/eq_curve.h"
#include "wendral/src/widgets/effect_views/filter_curve.h"
#include "wendral/src/widgets/effect_views/reverb_echo.h"
#include "wendral/src/widgets/effect_views/rotary_view.h"
#include "wendral/src/widgets/effect_views/xy_pad.h"

namespace {

using namespace wendral::widgets;
using karvel::params::fx::FxParams;
using runtime::Length;

constexpr float k_scale = 1.75f;
constexpr float k_w = 520.0f, k_h = 300.0f;

// One display laid out at (10, 10) on a canvas at device scale 1.75, its state kept between
// draws as the widget tree keeps it.
struct Stage {
    runtime::GuiSession session;
    FxParams fx;
    juce::Image image{juce::Image::ARGB, static_cast<int>((k_w + 20) * k_scale), static_cast<int>((k_h + 20) * k_scale),
                      true, juce::SoftwareImageType()};
    runtime::Tree tree;
    runtime::Shell shell;
    runtime::Element element;
    runtime::LayoutNode node;

    void show(runtime::Element e) {
        element = std::move(e);
        element->diff(tree, shell);
        node = element->layout(tree, {{k_w, k_h}, {k_w, k_h}});
        node.translate(10.0f, 10.0f);
    }
    void draw() {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(k_scale));
        element->draw(tree, g, node,
                      runtime::DrawContext{runtime::no_cursor, {0.0f, 0.0f, 1e4f, 1e4f}, std::nullopt, nullptr});
    }
};

template <typename View>
View sized(View v) {
    v.width = Length::fixed(k_w);
    v.height = Length::fixed(k_h);
    return v;
}

// A redraw with nothing changed: `make` builds the display once.
void still(benchmark::State& state, const std::function<runtime::Element(FxParams&)>& make) {
    Stage s;
    s.show(make(s.fx));
    s.draw();
    for (auto _ : state) s.draw();
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A drag step every frame: `step` changes the display's inputs (frame number given) and
// returns the display rebuilt with them, as the next view pass would.
void moving(benchmark::State& state, const std::function<runtime::Element(FxParams&, int)>& step) {
    Stage s;
    int frame = 0;
    s.show(step(s.fx, frame++));
    s.draw();
    for (auto _ : state) {
        s.show(step(s.fx, frame++));
        s.draw();
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

float wobble(int frame, float lo, float hi) { return lo + (hi - lo) * static_cast<float>(frame % 97) / 96.0f; }

runtime::Element eq(FxParams& fx) {
    fx.eq.lcut.set_plain(40.0f);
    fx.eq.lgain.set_plain(5.0f);
    fx.eq.mgain.set_plain(-7.0f);
    fx.eq.hgain.set_plain(3.0f);
    fx.eq.hcut.set_plain(14000.0f);
    return eq_curve(sized(EqCurve{.eq = &fx.eq}));
}
runtime::Element delay(FxParams& fx, float time) {
    return delay_taps(sized(DelayTaps{.echo_params = DelayTaps::ParamPair{fx.delay.time, fx.delay.fb},
                                      .loop_params = DelayTaps::ParamPair{fx.delay.lcut, fx.delay.hcut},
                                      .time = time,
                                      .feedback = 0.7f}));
}
runtime::Element filter(FxParams& fx, float cutoff) {
    return filter_curve(sized(FilterCurve{.cutoff_param = ParamRef(fx.filter.cutoff),
                                          .resonance_param = ParamRef(fx.filter.res),
                                          .cutoff = cutoff,
                                          .resonance = 0.6f}));
}
runtime::Element rotary(FxParams& fx, float distance) {
    return rotary_view(sized(RotaryView{.distance_param = ParamRef(fx.rotary.dist),
                                        .spread_param = ParamRef(fx.rotary.spread),
                                        .distance = distance,
                                        .rotor_phases = std::pair{0.3f, 0.8f}}));
}
runtime::Element pad(FxParams& fx) {
    XyPad p{.live_x = 0.7f,
            .live_y = 0.4f,
            .x_param = fx.filter.cutoff,
            .y_param = fx.filter.res,
            .x_name = "Cutoff",
            .y_name = "Resonance",
            .wheel_param = ParamRef(fx.filter.mix)};
    p.width = Length::fixed(280.0f);
    p.height = Length::fixed(280.0f);
    return xy_pad(p);
}

// The floor: the panel background alone over the same area, painted every frame.
void BM_EffectView_PanelBackgroundOnly(benchmark::State& state) {
    Stage s;
    for (auto _ : state) {
        juce::Graphics g(s.image);
        g.addTransform(juce::AffineTransform::scale(k_scale));
        wendral::draw::draw_panel_background(g, {10.0f, 10.0f, k_w, k_h});
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_EffectView_Eq_Still(benchmark::State& s) { still(s, eq); }
void BM_EffectView_Eq_DragStep(benchmark::State& s) {
    moving(s, [](FxParams& fx, int f) {
        fx.eq.mgain.set_plain(wobble(f, -12.0f, 12.0f));
        return eq_curve(sized(EqCurve{.eq = &fx.eq}));
    });
}
void BM_EffectView_Distortion_Still(benchmark::State& s) {
    still(s, [](FxParams&) { return distortion_view(sized(DistortionView{.drive = 6, .bias = 0.2f, .keep = 0.4f})); });
}
void BM_EffectView_Distortion_DriveMoves(benchmark::State& s) {
    moving(s,
           [](FxParams&, int f) { return distortion_view(sized(DistortionView{.drive = wobble(f, 1, 20), .keep = 0.4f})); });
}
void BM_EffectView_DelayTaps_Still(benchmark::State& s) {
    still(s, [](FxParams& fx) { return delay(fx, 0.25f); });
}
void BM_EffectView_DelayTaps_DragStep(benchmark::State& s) {
    moving(s, [](FxParams& fx, int f) { return delay(fx, wobble(f, 0.05f, 1.0f)); });
}
void BM_EffectView_Filter_Still(benchmark::State& s) {
    still(s, [](FxParams& fx) { return filter(fx, 1500.0f); });
}
void BM_EffectView_Filter_DragStep(benchmark::State& s) {
    moving(s, [](FxParams& fx, int f) { return filter(fx, wobble(f, 100.0f, 8000.0f)); });
}
void BM_EffectView_Comb_Animating(benchmark::State& s) {
    still(s, [](FxParams&) { return comb_view(sized(CombView{.feedback = 0.7f, .mix = 0.6f, .damp = 6000.0f})); });
}
void BM_EffectView_Chorus_Animating(benchmark::State& s) {
    still(s, [](FxParams&) { return chorus_view(sized(ChorusView{.tone = 5000.0f, .drift = 0.5f, .voices = 4})); });
}
void BM_EffectView_Rotary_Still(benchmark::State& s) {
    still(s, [](FxParams& fx) { return rotary(fx, 0.8f); });
}
void BM_EffectView_Rotary_DragStep(benchmark::State& s) {
    moving(s, [](FxParams& fx, int f) { return rotary(fx, wobble(f, 0.4f, 2.0f)); });
}
void BM_EffectView_ReverbEcho_Still(benchmark::State& s) {
    still(s, [](FxParams& fx) {
        return reverb_echo(
            sized(ReverbEcho{.predelay_param = ParamRef(fx.reverb.pre), .predelay = 0.03f, .reverb_type = 1}));
    });
}
void BM_EffectView_XyPad_Still(benchmark::State& s) { still(s, pad); }

// One echo profile: 48000 samples of the reverb at 24 kHz and their peaks; Room, Hall, Plate.
void BM_EffectView_ReverbEchoProfile(benchmark::State& state) {
    const auto type = static_cast<std::uint8_t>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(karvel::effects::reverb_echo_profile(0.6f, 0.5f, 0.8f, 0.02f, type));
    state.SetLabel(type == 0 ? "room" : type == 1 ? "hall" : "plate");
}

BENCHMARK(BM_EffectView_PanelBackgroundOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EffectView_Eq_Still)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EffectView_Eq_DragStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EffectView_Distortion_Still)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EffectView_Distortion_DriveMoves)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EffectView_DelayTaps_Still)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EffectView_DelayTaps_DragStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EffectView_Filter_Still)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EffectView_Filter_DragStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EffectView_Comb_Animating)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EffectView_Chorus_Animating)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EffectView_Rotary_Still)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EffectView_Rotary_DragStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EffectView_ReverbEcho_Still)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EffectView_XyPad_Still)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EffectView_ReverbEchoProfile)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
