// Every effect display keeps pictures of what it draws under a key of its inputs. On a
// long-lived window, each input of each display is changed in turn (as a knob turn or the
// host's automation would), and the frame drawn afterwards must match a window opened afresh
// on the same inputs: a key that left an input out shows the old picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "karvel/src/params/fx/fx_params.h"
#include "tests/wendral/effect_views/view_harness.h"
#include "wendral/src/widgets/effect_views/chorus_view.h"
#include "wendral/src/widgets/effect_views/comb_view.h"
#include "wendral/src/widgets/effect_views/delay_taps.h"
#include "wendral/src/widgets/effect_views/distortion_view.h"
#include "wendral/src/widgets/effect_views/eq_curve.h"
#include "wendral/src/widgets/effect_views/filter_curve.h"
#include "wendral/src/widgets/effect_views/reverb_echo.h"
#include "wendral/src/widgets/effect_views/rotary_view.h"
#include "wendral/src/widgets/effect_views/xy_pad.h"

namespace kept_pictures_test {

using namespace wendral::widgets;
using runtime::Color;

// A fractional scale puts many logical edges between pixels, while the 420 x 260 window still
// comes to a whole 735 x 455 pixels.
constexpr float k_device_scale = 1.75f;
// A colour used for a change must differ from the one it replaces by more than two levels in some
// channel, or pixels_apart will not count it.
constexpr Color k_other_colour = Color::hex(0x22c9dc);
constexpr Color k_third_colour = Color::hex(0x9b7bff);

// One step in a display's list of changes. It is not undone afterwards, so the next step starts
// from the inputs this one leaves.
template <typename View>
struct InputChange {
    // Shown with any failure, to tell which step of the list went wrong.
    std::string input;
    // Edits the view's own fields, or ignores the view and sets a parameter that the view refers
    // to. Either way the change takes effect at the next build.
    std::function<void(View&)> apply;
    // How long the display takes to follow this change on purpose (waited before the frame).
    std::chrono::milliseconds settle{0};
};

// A window on one display that builds its view again on a refresh, as the editor does when the
// host has changed a value (the data-changed flag of a frame).
class RefreshedDisplay : public runtime::Application {
public:
    std::function<runtime::Element()> build;
    runtime::Element view(runtime::Size) override { return build(); }
    // There is nothing to store, because the inputs live outside in what `build` reads. The
    // message matters only for making the window build its view again.
    void update(std::any) override {}
    std::vector<runtime::Listener> subscription() override {
        return {{[](const runtime::Event& e, runtime::Status) -> std::optional<std::any> {
            // The data-changed event becomes an empty message, and other events give none, so the
            // view is built again for a refresh and not for unrelated events.
            if (e.kind == runtime::Event::Kind::data_changed) return std::any{};
            return std::nullopt;
        }}};
    }
};

// Draws the window as it stands into a new image, without building the view again. Pictures kept
// in the window's state therefore carry over from one call to the next.
juce::Image kept_frame(const runtime::UserInterface& ui) {
    const runtime::Size s = ui.window_size();
    // The image starts out transparent and is held in ordinary memory, so its pixels can be read
    // back directly and do not depend on a platform's own drawing surface.
    juce::Image image(juce::Image::ARGB, static_cast<int>(std::lround(s.width * k_device_scale)),
                      static_cast<int>(std::lround(s.height * k_device_scale)), true, juce::SoftwareImageType());
    juce::Graphics g(image);
    // The window draws in logical units, so the scale is set on the graphics and the larger image
    // is filled.
    g.addTransform(juce::AffineTransform::scale(k_device_scale));
    ui.draw(g);
    return image;
}

// Pixels that differ by more than two levels in some channel.
int pixels_apart(const juce::Image& a, const juce::Image& b) {
    // Both images must be the same size, since `b` is read at the coordinates of `a`. Here they
    // come from windows of one size.
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x) {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            // The comparison adds 0 or 1 per pixel. A channel that is off by 2 is let through and
            // one off by 3 counts, however many channels differ.
            count += std::max({std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                               std::abs(p.getBlue() - q.getBlue()), std::abs(p.getAlpha() - q.getAlpha())}) > 2;
        }
    return count;
}

// `view` on a long-lived window; each change is applied in turn (they add up) and the window
// builds its view again, as after a host value change. Each change must show, and the kept
// window must show it as a fresh one does.
template <typename View, typename Make>
void expect_every_change_drawn(View view, Make make, const std::vector<InputChange<View>>& changes) {
    // `view` is this function's own copy, so the size set here and the changes below do not reach
    // the caller's object. Parameters it refers to are shared and do change.
    view.width = runtime::Length::fixed(420.0f);
    view.height = runtime::Length::fixed(260.0f);
    const runtime::Size window{420.0f, 260.0f};
    RefreshedDisplay host;
    // Captures the view by reference, so each build sees the changes applied so far. Both the kept
    // window and the fresh ones build through it.
    host.build = [&] { return make(view); };
    runtime::UserInterface kept(host, window);
    juce::Image before = kept_frame(kept);
    for (const auto& change : changes) {
        SCOPED_TRACE(change.input);
        change.apply(view);
        // Raised anew for each change. This flag is how the window learns that values have moved;
        // without it the kept window would go on showing the view it built before.
        std::atomic<bool> changed{true};
        kept.frame(&changed);
        // The display has to see the new input before its delay can run out, so one frame is drawn
        // first and the wait comes after it.
        if (change.settle.count() > 0) {
            kept_frame(kept);
            std::this_thread::sleep_for(change.settle);
        }
        // This frame may make the pictures anew. The one compared is the next, so it also shows
        // what the display draws once they are kept.
        kept_frame(kept);
        const juce::Image shown = kept_frame(kept);
        // Opened after the change and the wait, with no pictures from earlier inputs, so its frame
        // is the reference.
        runtime::UserInterface fresh(host, window);
        const juce::Image wanted = kept_frame(fresh);
        // Guards the check below: if a change altered nothing on screen, a stale picture would
        // match as well and the step would prove nothing.
        EXPECT_GT(pixels_apart(before, wanted), 20) << "the change does not show";
        // A stale picture is hundreds of pixels off; a kept picture lands within two levels.
        EXPECT_LE(pixels_apart(shown, wanted), 4);
        // Takes the fresh frame and not the kept one, so a stale picture in one step does not
        // spoil the comparison in the next.
        before = wanted;
    }
}

TEST(KeptPictures, FilterDisplayDrawsEveryInput) {
    karvel::params::fx::FxParams fx;
    // The parameters are given so that the handle is drawn. The values shown come from the view's
    // own fields, which is what the changes below edit.
    FilterCurve v{.cutoff_param = ParamRef(fx.filter.cutoff),
                  .resonance_param = ParamRef(fx.filter.res),
                  .cutoff = 800.0f,
                  .resonance = 0.3f};
    // Removing the cutoff parameter comes last because it takes the handle away, and the earlier
    // steps should be compared with the handle in the picture.
    expect_every_change_drawn(v, filter_curve,
                              {{"cutoff", [](FilterCurve& f) { f.cutoff = 3000.0f; }},
                               {"resonance", [](FilterCurve& f) { f.resonance = 0.8f; }},
                               {"high-pass", [](FilterCurve& f) { f.mode = 1; }},
                               {"band-pass", [](FilterCurve& f) { f.mode = 2; }},
                               {"notch", [](FilterCurve& f) { f.mode = 3; }},
                               {"colour", [](FilterCurve& f) { f.colour = k_other_colour; }},
                               {"display only", [](FilterCurve& f) { f.cutoff_param.reset(); }}});
}

TEST(KeptPictures, DistortionDisplayDrawsEveryInput) {
    // The changes add up, so the crossover is moved while keep stands at 0.6, and the two other
    // shapes are drawn with the drive already at 8.
    expect_every_change_drawn(DistortionView{}, distortion_view,
                              {{"drive", [](DistortionView& d) { d.drive = 8.0f; }},
                               {"tone", [](DistortionView& d) { d.tone = 0.9f; }},
                               {"bias", [](DistortionView& d) { d.bias = 0.4f; }},
                               {"low cut", [](DistortionView& d) { d.low_cut = 300.0f; }},
                               {"presence", [](DistortionView& d) { d.presence = 9.0f; }},
                               {"keep", [](DistortionView& d) { d.keep = 0.6f; }},
                               {"crossover", [](DistortionView& d) { d.crossover = 400.0f; }},
                               {"hard", [](DistortionView& d) { d.shape = 1; }},
                               {"fold", [](DistortionView& d) { d.shape = 2; }},
                               {"colour", [](DistortionView& d) { d.colour = k_other_colour; }}});
}

TEST(KeptPictures, ChorusDisplayDrawsEveryInput) {
    // At rate 0 the voices stand still, so windows opened at different times draw the same.
    expect_every_change_drawn(ChorusView{.rate = 0.0f}, chorus_view,
                              {{"depth", [](ChorusView& c) { c.depth = 10.0f; }},
                               {"delay", [](ChorusView& c) { c.delay = 20.0f; }},
                               {"spread", [](ChorusView& c) { c.spread = 0.3f; }},
                               {"phase", [](ChorusView& c) { c.phase = 0.4f; }},
                               {"tone on", [](ChorusView& c) { c.tone = 3000.0f; }},
                               {"tone", [](ChorusView& c) { c.tone = 9000.0f; }},
                               {"drift", [](ChorusView& c) { c.drift = 0.8f; }},
                               {"voices", [](ChorusView& c) { c.voices = 4; }},
                               {"triangle", [](ChorusView& c) { c.triangle = true; }},
                               {"first colour", [](ChorusView& c) { c.first_colour = k_third_colour; }},
                               {"second colour", [](ChorusView& c) { c.second_colour = k_third_colour; }}});
}

TEST(KeptPictures, FlangerDisplayDrawsEveryInput) {
    // Rate 0 holds the picture still here as well, so the kept and fresh windows can be compared
    // although they were opened at different moments.
    expect_every_change_drawn(CombView{.rate = 0.0f}, comb_view,
                              {{"depth", [](CombView& c) { c.depth = 5.0f; }},
                               {"delay", [](CombView& c) { c.delay = 6.0f; }},
                               {"feedback", [](CombView& c) { c.feedback = -0.8f; }},
                               {"mix", [](CombView& c) { c.mix = 0.9f; }},
                               {"phase", [](CombView& c) { c.phase = 0.1f; }},
                               {"damping", [](CombView& c) { c.damp = 3000.0f; }},
                               {"triangle", [](CombView& c) { c.triangle = true; }},
                               {"left colour", [](CombView& c) { c.left_colour = k_third_colour; }},
                               {"right colour", [](CombView& c) { c.right_colour = k_third_colour; }}});
}

TEST(KeptPictures, DelayDisplayDrawsEveryInput) {
    karvel::params::fx::FxParams fx;
    // A reference to the parameters inside `fx`, not a copy, so setting a value through it is seen
    // by the view, which refers to the same ones.
    const auto& d = fx.delay;
    DelayTaps v{.echo_params = DelayTaps::ParamPair{ParamRef(d.time), ParamRef(d.fb)},
                .loop_params = DelayTaps::ParamPair{ParamRef(d.lcut), ParamRef(d.hcut)}};
    // The two loop cuts are set on the parameters and leave the view's fields as they were, so the
    // key has to include the values behind the references. The loop filter is removed last, as the
    // cut steps need it present.
    expect_every_change_drawn(v, delay_taps,
                              {{"time", [](DelayTaps& t) { t.time = 0.7f; }},
                               {"feedback", [](DelayTaps& t) { t.feedback = 0.7f; }},
                               {"loop low cut", [&](DelayTaps&) { d.lcut.set_plain(300.0f); }},
                               {"loop high cut", [&](DelayTaps&) { d.hcut.set_plain(3000.0f); }},
                               {"colour", [](DelayTaps& t) { t.colour = k_other_colour; }},
                               {"synced", [](DelayTaps& t) { t.echo_params.reset(); }},
                               {"no loop filter", [](DelayTaps& t) { t.loop_params.reset(); }}});
}

TEST(KeptPictures, ReverbDisplayDrawsEveryInput) {
    karvel::params::fx::FxParams fx;
    // The echo profile follows a change at most every quarter second: wait that out.
    const auto profile = EchoProfileCache::k_min_interval + std::chrono::milliseconds{20};
    // Only the inputs that shape the echo profile carry the wait. The colours and the loss of the
    // parameter must show at once, so they have none.
    expect_every_change_drawn(ReverbEcho{.predelay_param = ParamRef(fx.reverb.pre)}, reverb_echo,
                              {{"size", [](ReverbEcho& r) { r.size = 0.9f; }, profile},
                               {"damping", [](ReverbEcho& r) { r.damping = 0.1f; }, profile},
                               {"width", [](ReverbEcho& r) { r.stereo_width = 0.0f; }, profile},
                               {"pre-delay", [](ReverbEcho& r) { r.predelay = 0.08f; }, profile},
                               {"hall", [](ReverbEcho& r) { r.reverb_type = 1; }, profile},
                               {"left colour", [](ReverbEcho& r) { r.left_color = k_third_colour; }},
                               {"right colour", [](ReverbEcho& r) { r.right_color = k_third_colour; }},
                               {"display only", [](ReverbEcho& r) { r.predelay_param.reset(); }}});
}

TEST(KeptPictures, RotaryDisplayDrawsEveryInput) {
    karvel::params::fx::FxParams fx;
    // The rotor phases are given as fixed numbers, so the picture does not turn between the kept
    // frame and the fresh one.
    RotaryView v{.distance_param = ParamRef(fx.rotary.dist),
                 .spread_param = ParamRef(fx.rotary.spread),
                 .rotor_phases = std::pair{0.1f, 0.6f}};
    // Rotors are tried at a second pair of phases and then with none, so the key must tell a
    // missing pair from a given one. The last step removes only the distance parameter; the spread
    // keeps its own.
    expect_every_change_drawn(v, rotary_view,
                              {{"distance", [](RotaryView& r) { r.distance = 1.6f; }},
                               {"spread", [](RotaryView& r) { r.spread = 40.0f; }},
                               {"rotors",
                                [](RotaryView& r) {
                                    // Both phases move in one step, so this shows that the pair is
                                    // followed but not each phase by itself.
                                    r.rotor_phases = std::pair{0.35f, 0.9f};
                                }},
                               {"no rotors", [](RotaryView& r) { r.rotor_phases.reset(); }},
                               {"colour", [](RotaryView& r) { r.color = k_other_colour; }},
                               {"display only", [](RotaryView& r) { r.distance_param.reset(); }}});
}

TEST(KeptPictures, EqDisplayDrawsEveryInput) {
    karvel::params::fx::FxParams fx;
    const auto& e = fx.eq;
    // Makes a change that sets one parameter and ignores the view. The inner function refers to
    // the parameter inside `fx`, which outlives the whole run, so it stays valid after `set` has
    // returned.
    auto set = [](const karvel::params::FloatParameter& p, float plain) {
        return [&p, plain](EqCurve&) { p.set_plain(plain); };
    };
    // The view holds only a pointer to the equaliser's parameters, and that pointer stays the same
    // throughout. A key made from the pointer would never change, so it has to be made from the
    // values.
    expect_every_change_drawn(EqCurve{.eq = &e}, eq_curve,
                              {{"low cut", set(e.lcut, 80.0f)},
                               {"low frequency", set(e.lfreq, 250.0f)},
                               {"low gain", set(e.lgain, 9.0f)},
                               {"mid frequency", set(e.mfreq, 2500.0f)},
                               {"mid gain", set(e.mgain, -12.0f)},
                               {"mid Q", set(e.mq, 5.0f)},
                               {"high frequency", set(e.hfreq, 9000.0f)},
                               {"high gain", set(e.hgain, 6.0f)},
                               {"high cut", set(e.hcut, 12000.0f)},
                               {"accent", [](EqCurve& c) { c.accent = k_other_colour; }}});
}

TEST(KeptPictures, XyPadDrawsEveryInput) {
    karvel::params::fx::FxParams fx;
    // Both axes start on the filter's parameters, and later steps move them to others, so `fx` has
    // to outlive the windows.
    const auto& f = fx.filter;
    XyPad v{.x_param = ParamRef(f.cutoff), .y_param = ParamRef(f.res), .x_name = "Cutoff", .y_name = "Resonance"};
    // The first two steps move the parameters, the next two set the live values apart from them,
    // and then each axis is given another parameter. The second of those belongs to a different
    // effect, the delay.
    expect_every_change_drawn(v, xy_pad,
                              {{"x value", [&](XyPad&) { f.cutoff.set_plain(5000.0f); }},
                               {"y value", [&](XyPad&) { f.res.set_plain(0.8f); }},
                               {"x modulated", [](XyPad& p) { p.live_x = 0.3f; }},
                               {"y modulated", [](XyPad& p) { p.live_y = 0.2f; }},
                               {"x parameter", [&](XyPad& p) { p.x_param = ParamRef(f.mix); }},
                               {"y parameter", [&](XyPad& p) { p.y_param = ParamRef(fx.delay.fb); }},
                               {"colour", [](XyPad& p) { p.color = k_other_colour; }}});
}

}  // namespace kept_pictures_test
