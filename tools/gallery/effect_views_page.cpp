// The effect displays, each at two or three settings, and the effects rack's rows.
#include <memory>
#include <string>
#include <vector>

#include "editor_runtime/src/layout/container.h"
#include "editor_runtime/src/layout/flex.h"
#include "editor_runtime/src/widgets/text.h"
#include "karvel/src/params/fx/fx_params.h"
#include "tools/gallery/gallery_page.h"
#include "tools/gallery/staged.h"
#include "wendral/src/fx_rack/fx_rack_view.h"
#include "wendral/src/widgets/effect_views/chorus_view.h"
#include "wendral/src/widgets/effect_views/comb_view.h"
#include "wendral/src/widgets/effect_views/delay_taps.h"
#include "wendral/src/widgets/effect_views/distortion_view.h"
#include "wendral/src/widgets/effect_views/eq_curve.h"
#include "wendral/src/widgets/effect_views/filter_curve.h"
#include "wendral/src/widgets/effect_views/reverb_echo.h"
#include "wendral/src/widgets/effect_views/rotary_view.h"
#include "wendral/src/widgets/effect_views/xy_pad.h"

namespace gallery {

namespace {

using karvel::params::fx::FxParams;
using namespace wendral::widgets;
using runtime::Length;
using runtime::Point;
using runtime::Rect;

// Both cell sizes also go into k_cell, from which the pointer positions of the hovered and dragged
// views are worked out. A view given another size through `sized` needs its own rectangle for
// that, or the pointer misses the handle.
constexpr float k_cell_w = 400.0f;
constexpr float k_cell_h = 240.0f;
constexpr float k_wide_w = 520.0f;  // the distortion's four panes need more room
constexpr float k_wide_h = 300.0f;
constexpr float k_panel_w = 452.0f;  // the distortion display in the effect panel at UI scale 1
constexpr float k_panel_h = 268.0f;
constexpr float k_rack_w = 320.0f;
constexpr float k_gap = 12.0f;
constexpr runtime::Color k_cyan = runtime::Color::hex(0x22c9dc);

// Parameter trees for the settings shown; they outlive the render.
struct Storage {
    // Each tree sits behind its own unique_ptr, so when the vector grows only the pointers move.
    // The page builder relies on this: it calls fresh() eight times and keeps using every
    // reference it got.
    std::vector<std::unique_ptr<FxParams>> trees;
    // The vector owns the new tree, which starts at its default values; callers get a plain
    // reference and must not outlive the Storage.
    FxParams& fresh() { return *trees.emplace_back(std::make_unique<FxParams>()); }
};

runtime::Element caption(std::string s) {
    auto t = runtime::text(std::move(s));
    t->font({runtime::FontFamily::geist_mono, runtime::FontWeight::medium}).size(11).color(runtime::Color::hex(0x7e848c));
    return t;
}

// Puts the title above a row of cells. The cells are moved out of the vector from left to right,
// so their order in the vector is the order named in the title.
runtime::Element section(std::string title, std::vector<runtime::Element> cells) {
    auto r = runtime::row();
    r->spacing(k_gap);
    for (auto& c : cells) r->push(std::move(c));
    auto col = runtime::column();
    col->spacing(6);
    col->push(caption(std::move(title)));
    col->push(std::move(r));
    return col;
}

template <typename View>
View sized(View v, float w = k_cell_w, float h = k_cell_h) {
    // The view is a by-value copy, so one written inline with designated initialisers can be sized
    // and passed straight on to the function that builds its element.
    v.width = Length::fixed(w);
    v.height = Length::fixed(h);
    return v;
}

// Takes the value in the parameter's own units, not as a 0 to 1 fraction: 900 for eq.mfreq, -12
// for eq.mgain.
void set(const karvel::params::FloatParameter& p, float plain) { p.set_plain(plain); }

// A view shown hovering (the pointer moved to `at`) or dragging (pressed there), in its own
// coordinates.
runtime::Element hovering(runtime::Element view, Point at) {
    // The point is passed twice, once in the move event and once as the cursor position; both must
    // be the same place.
    return std::make_unique<Staged>(std::move(view), std::vector<runtime::Event>{runtime::Event::cursor_moved_to(at)}, at);
}
runtime::Element dragging(runtime::Element view, Point at) {
    // The move comes before the press, so the pointer is already over the handle when the button
    // goes down. No release follows, which leaves the drag in progress when the view is drawn.
    return std::make_unique<Staged>(std::move(view),
                                    std::vector<runtime::Event>{runtime::Event::cursor_moved_to(at),
                                                                runtime::Event::pressed(runtime::MouseButton::left, at)},
                                    at);
}
// The origin is 0, 0 because Staged is given points in the view's own coordinates, not the page's.
const Rect k_cell{0, 0, k_cell_w, k_cell_h};

runtime::Element eq_row(FxParams& eq_flat, FxParams& eq_some, FxParams& eq_all) {
    std::vector<runtime::Element> eq;
    for (FxParams* p : {&eq_flat, &eq_some}) eq.push_back(eq_curve(sized(EqCurve{.eq = &p->eq})));
    // The mid handle is found from the tree's current values, so the hover follows when eq_all's
    // settings change. It lands only while this box and the inset of 8 match the area where the
    // curve is plotted.
    const Point mid = eq_handle_points(eq_current_values(eq_all.eq), plot_inset(k_cell, 8.0f))[2];
    eq.push_back(hovering(eq_curve(sized(EqCurve{.eq = &eq_all.eq})), mid));
    return section("EQ curve: flat / low cut, shelf and narrow cut / every band, mid hovered", std::move(eq));
}

runtime::Element distortion_row() {
    std::vector<runtime::Element> dist;
    // The fields a caller does not name keep DistortionView's own defaults, so the empty
    // initialiser below shows the display exactly as it starts out.
    auto wide = [](DistortionView v) { return distortion_view(sized(v, k_wide_w, k_wide_h)); };
    dist.push_back(wide(DistortionView{}));
    dist.push_back(wide(
        DistortionView{.drive = 8, .tone = 0.3f, .bias = 0.3f, .low_cut = 120, .presence = 6, .keep = 0.5f, .shape = 1}));
    dist.push_back(
        wide(DistortionView{.drive = 14, .tone = 0.8f, .crossover = 300, .keep = 1, .shape = 2, .colour = k_cyan}));
    return section("Distortion: clean soft / hard with bias and clean lows / fold", std::move(dist));
}

runtime::Element distortion_panel_row() {
    std::vector<runtime::Element> biased;
    // The same display as in the row above, but at 452 by 268 instead of 520 by 300, and with a
    // bias set in all three: 0.5, 1 and -0.6, so both directions can be compared.
    auto panel_sized = [](DistortionView v) { return distortion_view(sized(v, k_panel_w, k_panel_h)); };
    biased.push_back(panel_sized(DistortionView{.drive = 10, .bias = 0.5f, .keep = 0.5f}));
    biased.push_back(panel_sized(DistortionView{.drive = 8, .bias = 1.0f, .shape = 1}));
    biased.push_back(panel_sized(DistortionView{.drive = 20, .bias = -0.6f, .keep = 1, .shape = 2, .colour = k_cyan}));
    return section("Distortion at the panel's size: soft, bias 0.5, clean lows / hard, bias 1 / fold, bias -0.6",
                   std::move(biased));
}

runtime::Element delay_row(FxParams& d_open, FxParams& d_narrow, FxParams& d_synced) {
    // Wraps the two parameters that one handle of the display moves: time with feedback for the
    // echo, low cut with high cut for the loop filter.
    auto pair = [](const karvel::params::FloatParameter& a, const karvel::params::FloatParameter& b) {
        return DelayTaps::ParamPair{ParamRef(a), ParamRef(b)};
    };
    std::vector<runtime::Element> delay;
    delay.push_back(delay_taps(sized(DelayTaps{.echo_params = pair(d_open.delay.time, d_open.delay.fb),
                                               .loop_params = pair(d_open.delay.lcut, d_open.delay.hcut)})));
    // Kept in a variable because it is needed twice, to build the view and to ask where its
    // handles are. Its time and feedback repeat the 0.12 and 0.8 put into d_narrow by the page
    // builder; change both places together.
    const DelayTaps narrow = sized(DelayTaps{.echo_params = pair(d_narrow.delay.time, d_narrow.delay.fb),
                                             .loop_params = pair(d_narrow.delay.lcut, d_narrow.delay.hcut),
                                             .time = 0.12f,
                                             .feedback = 0.8f});
    // Handle 0 is the echo's. `handles` takes the whole cell here, whereas the `handle` calls of
    // the filter and reverb rows take the plot area inset by 8.
    delay.push_back(dragging(delay_taps(narrow), narrow.handles(k_cell)[0]));
    // Leaving out echo_params is what gives the synced case without an echo point; the loop
    // filter's parameters are still passed.
    delay.push_back(delay_taps(
        sized(DelayTaps{.loop_params = pair(d_synced.delay.lcut, d_synced.delay.hcut), .time = 0.375f, .feedback = 0.0f})));
    return section("Delay taps: free / narrow loop, short time, echo dragged / synced, feedback 0", std::move(delay));
}

runtime::Element filter_row(FxParams& fx) {
    // All three curves name the same two parameters, yet each draws its own fields. The second
    // shows 600 and 0.9 while the tree holds 800 and 0.3.
    const ParamRef cutoff(fx.filter.cutoff), res(fx.filter.res);
    std::vector<runtime::Element> filter;
    const FilterCurve lowpass = sized(FilterCurve{.cutoff_param = cutoff, .resonance_param = res});
    // The handle is computed from the same struct that is drawn, so the pointer stays on it if the
    // defaults of FilterCurve change.
    filter.push_back(hovering(filter_curve(lowpass), lowpass.handle(plot_inset(k_cell, 8.0f))));
    filter.push_back(filter_curve(
        sized(FilterCurve{.cutoff_param = cutoff, .resonance_param = res, .cutoff = 600, .resonance = 0.9f, .mode = 1})));
    filter.push_back(filter_curve(
        sized(FilterCurve{.cutoff_param = cutoff, .resonance_param = res, .cutoff = 5000, .resonance = 0.5f, .mode = 3})));
    return section("Filter: lowpass, hovered / highpass, resonance 0.9 / notch", std::move(filter));
}

runtime::Element comb_row() {
    std::vector<runtime::Element> comb;
    comb.push_back(comb_view(sized(CombView{})));
    // With the next view this covers both ends of mix and both signs of feedback: mix 1 at -0.9,
    // then mix 0 at 0.3.
    comb.push_back(comb_view(sized(CombView{.depth = 5, .delay = 6, .feedback = -0.9f, .mix = 1, .damp = 3000})));
    comb.push_back(comb_view(sized(CombView{.feedback = 0.3f, .mix = 0})));
    return section("Comb: default / negative feedback, damped / mix 0", std::move(comb));
}

runtime::Element chorus_row() {
    std::vector<runtime::Element> chorus;
    chorus.push_back(chorus_view(sized(ChorusView{})));
    chorus.push_back(chorus_view(
        sized(ChorusView{.rate = 1.5f, .depth = 6, .delay = 20, .phase = 0.5f, .tone = 4000, .drift = 1, .voices = 4})));
    // Here the depth of 4 is larger than the delay of 1, unlike the view above, where 6 stays well
    // within 20. It shows how the display copes at that limit.
    chorus.push_back(chorus_view(sized(ChorusView{.depth = 4, .delay = 1, .spread = 0, .voices = 1, .triangle = true})));
    return section("Chorus: default / four voices, drift and tone / one triangle voice, 1 ms, depth 4", std::move(chorus));
}

runtime::Element rotary_row(FxParams& fx) {
    const ParamRef mic_dist(fx.rotary.dist), spread(fx.rotary.spread);
    std::vector<runtime::Element> rotary;
    // The rotor phases are fixed numbers, so the rotors stand at the same angles in each render.
    const RotaryView rotors =
        sized(RotaryView{.distance_param = mic_dist, .spread_param = spread, .rotor_phases = std::pair{0.1f, 0.6f}});
    // The microphones depend on the fitted layout, so `fit` runs first and its result goes in with
    // the same cell. Entry 1 is the upper microphone.
    rotary.push_back(hovering(rotary_view(rotors), rotors.microphones(rotors.fit(k_cell), k_cell)[1]));
    rotary.push_back(rotary_view(
        sized(RotaryView{.distance_param = mic_dist, .spread_param = spread, .distance = 1.8f, .spread = 0.0f})));
    // Without distance_param and spread_param there is nothing for a handle to change, hence
    // "display only" in the title.
    rotary.push_back(rotary_view(sized(RotaryView{.distance = 0.4f, .spread = 180.0f})));
    return section("Rotary: with rotors, upper microphone hovered / far, no spread / display only", std::move(rotary));
}

runtime::Element reverb_row(FxParams& fx) {
    const ParamRef pre(fx.reverb.pre);
    std::vector<runtime::Element> reverb;
    reverb.push_back(reverb_echo(sized(ReverbEcho{.predelay_param = pre})));
    // The pre-delay is in seconds: 0.08 is the 80 ms in the title. The struct is kept so that the
    // drag below can start on its handle.
    const ReverbEcho hall =
        sized(ReverbEcho{.predelay_param = pre, .size = 0.9f, .damping = 0.2f, .predelay = 0.08f, .reverb_type = 1});
    reverb.push_back(dragging(reverb_echo(hall), hall.handle(plot_inset(k_cell, 8.0f))));
    reverb.push_back(reverb_echo(sized(ReverbEcho{.size = 0.4f, .stereo_width = 0.0f, .reverb_type = 2})));
    return section("Reverb echo: room / hall, pre-delay 80 ms dragged / plate, width 0", std::move(reverb));
}

runtime::Element xy_pad_row(FxParams& fx) {
    const ParamRef cutoff(fx.filter.cutoff), res(fx.filter.res);
    // Builds the pad shared by the first four cells. An empty optional means no live position;
    // only the second cell passes one, 0.8 and 0.35, to show modulation.
    auto pad = [&](std::optional<float> lx, std::optional<float> ly) {
        return XyPad{.live_x = lx,
                     .live_y = ly,
                     .x_param = cutoff,
                     .y_param = res,
                     .x_name = "Cutoff",
                     .y_name = "Resonance",
                     .wheel_param = ParamRef(fx.filter.mix)};
    };
    // The pads are not passed through `sized`, so this box has to match the size XyPad takes by
    // itself. The height of 280 is also counted in page.size.
    const Rect pad_box{0, 0, 280, 280};
    // Turns a position given as fractions of the plot into view coordinates, so the drag presses
    // inside the plot rather than at a raw pixel like the hovered pad's 230, 40.
    const Point at = XyPad::point_of({0.62f, 0.7f}, XyPad::plot(pad_box));
    std::vector<runtime::Element> pads;
    pads.push_back(xy_pad(pad(std::nullopt, std::nullopt)));
    pads.push_back(xy_pad(pad(0.8f, 0.35f)));
    pads.push_back(hovering(xy_pad(pad(std::nullopt, std::nullopt)), {230, 40}));
    pads.push_back(dragging(xy_pad(pad(std::nullopt, std::nullopt)), at));
    pads.push_back(xy_pad(
        XyPad{.x_param = ParamRef(fx.eq.mfreq), .y_param = ParamRef(fx.eq.mgain), .x_name = "Mid", .y_name = "Mid gain"}));
    return section("XY pad: set / modulated / hovered with its value box / dragged / level axis", std::move(pads));
}

runtime::Element rack_row(FxParams& rack) {
    // Rack rows, the middle one selected; its mix set a little so the arc shows over the
    // track. The last effect is off.
    using karvel::params::fx::EffectKind;
    // These writes run each time the page is built, and main builds it twice; setting the same
    // values again changes nothing. Chorus is not switched on here, so its row relies on being off
    // by default.
    rack.distortion.mix.set_plain(0.3f);
    rack.on_switch(EffectKind::Filter).set_plain(true);
    rack.on_switch(EffectKind::Distortion).set_plain(true);
    const wendral::fx_rack::FxRackState rack_state;
    auto rows = runtime::column();
    rows->spacing(4).width(Length::fixed(k_rack_w));
    // Counts 0, 1, 2 along the list below. The selected row comes from the default rack state, so
    // Distortion has to stay in the middle for the title to hold.
    std::size_t position = 0;
    for (const EffectKind kind : {EffectKind::Filter, EffectKind::Distortion, EffectKind::Chorus})
        rows->push(wendral::fx_rack::fx_rack_row(rack_state, position++, kind, rack));
    std::vector<runtime::Element> rack_cells;
    rack_cells.push_back(std::move(rows));
    return section("Effects rack rows: Distortion selected, Chorus off", std::move(rack_cells));
}

}  // namespace

// Creates the trees and sets their values once, then returns a page whose view builds the eleven
// rows from them on every call. Only the rack's values are written later, inside rack_row.
Page effect_views_page() {
    auto storage = std::make_shared<Storage>();
    // EQ: flat; a low cut, a boosted low shelf and a narrow mid cut; every band busy.
    FxParams& eq_flat = storage->fresh();
    FxParams& eq_some = storage->fresh();
    set(eq_some.eq.lcut, 60.0f);
    set(eq_some.eq.lgain, 9.0f);
    set(eq_some.eq.mfreq, 900.0f);
    set(eq_some.eq.mgain, -12.0f);
    set(eq_some.eq.mq, 4.0f);
    FxParams& eq_all = storage->fresh();
    set(eq_all.eq.lcut, 40.0f);
    set(eq_all.eq.lfreq, 200.0f);
    set(eq_all.eq.lgain, -6.0f);
    set(eq_all.eq.mfreq, 2500.0f);
    set(eq_all.eq.mgain, 18.0f);
    set(eq_all.eq.mq, 0.7f);
    set(eq_all.eq.hfreq, 8000.0f);
    set(eq_all.eq.hgain, 6.0f);
    set(eq_all.eq.hcut, 12000.0f);
    // Delay: free time with the loop filter open; a narrow loop band; synced (no echo point).
    FxParams& d_open = storage->fresh();
    FxParams& d_narrow = storage->fresh();
    set(d_narrow.delay.lcut, 400.0f);
    set(d_narrow.delay.hcut, 2500.0f);
    set(d_narrow.delay.time, 0.12f);
    set(d_narrow.delay.fb, 0.8f);
    FxParams& d_synced = storage->fresh();
    // A tree of its own, because rack_row writes to it; sharing `fx` would let those writes reach
    // the other rows.
    FxParams& rack = storage->fresh();

    Page page;
    FxParams& fx = storage->fresh();  // the parameters the handles of the other views name
    set(fx.filter.cutoff, 800.0f);
    set(fx.filter.res, 0.3f);
    // The width is 3 * 520 + 2 * 12 + 32 = 1616, the last 32 being the padding of 16 on both
    // sides. The height is summed by hand: seven rows of normal cells, the two distortion rows,
    // the pads and the rack, each with 24 for its caption, then ten gaps of 20 and the padding,
    // 3140 in all. A new row needs its own height and another gap here.
    page.size = {3 * k_wide_w + 2 * k_gap + 32,
                 7 * (k_cell_h + 24) + (k_wide_h + 24) + (k_panel_h + 24) + (280 + 24) + (3 * 36 + 8 + 24) + 10 * 20 + 32};
    page.storage = storage;
    // The captured references lead to the trees on the heap, not to this function's locals, so the
    // view may run after the return. It is valid only while page.storage or another owner keeps
    // the Storage alive.
    page.view = [&eq_flat, &eq_some, &eq_all, &d_open, &d_narrow, &d_synced, &rack, &fx] {
        auto page_col = runtime::column();
        page_col->spacing(20).padding(runtime::Padding::all(16));

        page_col->push(eq_row(eq_flat, eq_some, eq_all));
        page_col->push(distortion_row());
        page_col->push(distortion_panel_row());
        page_col->push(delay_row(d_open, d_narrow, d_synced));
        page_col->push(filter_row(fx));
        page_col->push(comb_row());
        page_col->push(chorus_row());
        page_col->push(rotary_row(fx));
        page_col->push(reverb_row(fx));
        page_col->push(xy_pad_row(fx));
        page_col->push(rack_row(rack));
        return page_col;
    };
    return page;
}

}  // namespace gallery
