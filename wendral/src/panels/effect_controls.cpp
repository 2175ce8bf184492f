/*
 * Builds the body of an effect's panel: a drawing of what the effect does and the row of controls
 * for it. effect_body picks one builder by kind; the builder fills a view struct from the
 * parameters in PanelInputs, hands it to the matching widget and makes the knobs and selectors
 * from the same parameters. The modulation indexes are worked out at compile time and passed to
 * the drawing's values and to the knobs, which keeps the two in step. Nothing is stored between
 * builds.
 */
#include "wendral/src/panels/effect_controls.h"

#include <algorithm>

#include "editor_runtime/src/core/map.h"
#include "karvel/src/params/fx/fx_fields.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/effect_views/chorus_view.h"
#include "wendral/src/widgets/effect_views/comb_view.h"
#include "wendral/src/widgets/effect_views/delay_taps.h"
#include "wendral/src/widgets/effect_views/distortion_view.h"
#include "wendral/src/widgets/effect_views/eq_curve.h"
#include "wendral/src/widgets/effect_views/filter_curve.h"
#include "wendral/src/widgets/effect_views/reverb_echo.h"
#include "wendral/src/widgets/effect_views/rotary_view.h"

namespace wendral::panels {

namespace palette = theme::palette;

using gestures::ParamGesture;

namespace {

namespace fx = karvel::params::fx;
namespace tables = fx::fx_field_tables;

// A knob's modulation index (index + 10 is the modulation destination), from its effect's
// description.
template <const auto& D, typename Group>
consteval std::size_t mod_index_of(karvel::params::FloatParameter Group::*param) {
    // Runs at compile time, so the index comes from the effect's own field table and needs no
    // second copy here that could drift from it. An index of 0 would mean destination 10.
    return fx::fx_field_of<D>(param).mod_index;
}

// When a parameter has both a knob and a drawn value, pass the same constant to both, or they
// would follow different modulation. dist_mix and flanger_mix feed the drawings alone, as those
// rows hold no mix knob; the three EQ gains and eq_mfreq go to knobs alone.
constexpr std::size_t filter_cutoff = mod_index_of<tables::k_filter>(&fx::FilterParams::cutoff);
constexpr std::size_t filter_res = mod_index_of<tables::k_filter>(&fx::FilterParams::res);
constexpr std::size_t dist_drive = mod_index_of<tables::k_distortion>(&fx::DistortionParams::drive);
constexpr std::size_t dist_tone = mod_index_of<tables::k_distortion>(&fx::DistortionParams::tone);
constexpr std::size_t dist_mix = mod_index_of<tables::k_distortion>(&fx::DistortionParams::mix);
constexpr std::size_t chorus_rate = mod_index_of<tables::k_chorus>(&fx::ChorusParams::rate);
constexpr std::size_t chorus_depth = mod_index_of<tables::k_chorus>(&fx::ChorusParams::depth);
constexpr std::size_t flanger_rate = mod_index_of<tables::k_flanger>(&fx::FlangerParams::rate);
constexpr std::size_t flanger_depth = mod_index_of<tables::k_flanger>(&fx::FlangerParams::depth);
constexpr std::size_t flanger_fb = mod_index_of<tables::k_flanger>(&fx::FlangerParams::fb);
constexpr std::size_t flanger_mix = mod_index_of<tables::k_flanger>(&fx::FlangerParams::mix);
constexpr std::size_t delay_time = mod_index_of<tables::k_delay>(&fx::DelayParams::time);
constexpr std::size_t delay_fb = mod_index_of<tables::k_delay>(&fx::DelayParams::fb);
constexpr std::size_t reverb_size = mod_index_of<tables::k_reverb>(&fx::ReverbParams::size);
constexpr std::size_t reverb_damp = mod_index_of<tables::k_reverb>(&fx::ReverbParams::damp);
constexpr std::size_t eq_lgain = mod_index_of<tables::k_eq>(&fx::EqParams::lgain);
constexpr std::size_t eq_mfreq = mod_index_of<tables::k_eq>(&fx::EqParams::mfreq);
constexpr std::size_t eq_mgain = mod_index_of<tables::k_eq>(&fx::EqParams::mgain);
constexpr std::size_t eq_hgain = mod_index_of<tables::k_eq>(&fx::EqParams::hgain);

// Without a wrap function the drawing goes on publishing ParamGesture as it is; with one, its
// gestures are converted on the way out. The controls receive `in` themselves, so the drawings are
// what passes through here.
Element display(const PanelInputs& in, Element view) {
    if (!in.wrap) return view;
    return runtime::map<ParamGesture>(std::move(view), in.wrap);
}

// An enum's index when it is one of `first`..`last`, else 0 (the first variant).
std::uint8_t index_within(const EnumParameter& p, std::int32_t first, std::int32_t last) {
    // For the range 1..2 a value of 2 gives 2, while 0, 3 and -1 all give 0. Testing before the
    // cast matters: -1 narrowed to eight bits would turn into 255. The bounds themselves must lie
    // within 0..255.
    const std::int32_t v = p.value();
    return v >= first && v <= last ? static_cast<std::uint8_t>(v) : 0;
}

// Collects the controls in the order written, since the comma fold runs from left to right.
// Pushing them one by one lets temporaries be moved in, where a braced vector would copy them out
// of its initializer list.
template <typename... E>
std::vector<Element> row_of(E&&... e) {
    std::vector<Element> out;
    (out.push_back(std::forward<E>(e)), ...);
    return out;
}

EffectBody filter_body(const PanelInputs& in) {
    const auto& f = in.params.filter;
    widgets::FilterCurve view;
    // The view takes the parameters themselves as well as the values to draw, which are worked out
    // separately below with the modulation index.
    view.cutoff_param = f.cutoff;
    view.resonance_param = f.res;
    view.colour = in.accent;
    view.cutoff = display_value(in, f.cutoff, filter_cutoff);
    view.resonance = display_value(in, f.res, filter_res);
    // The modes 0..3 are the four labels of the selector below, in that order. A further mode
    // needs a label there and a wider range here; until then it would be drawn as mode 0.
    view.mode = index_within(f.mode, 0, 3);
    return {
        display(in, widgets::filter_curve(std::move(view))),
        row_of(text_selector(in, f.mode, {"LP", "HP", "BP", "Notch"}, 180.0f),
               modulated_knob(in, filter_cutoff, f.cutoff, "Cutoff"), modulated_knob(in, filter_res, f.res, "Resonance"))};
}

EffectBody distortion_body(const PanelInputs& in) {
    const auto& d = in.params.distortion;
    widgets::DistortionView view;
    view.drive = display_value(in, d.drive, dist_drive);
    view.tone = display_value(in, d.tone, dist_tone);
    view.mix = display_value(in, d.mix, dist_mix);
    // From here on the parameters have no modulation index: they pass nullopt to the drawing and
    // get a plain knob in the row.
    view.bias = display_value(in, d.bias, std::nullopt);
    view.low_cut = display_value(in, d.lcut, std::nullopt);
    view.presence = display_value(in, d.pres, std::nullopt);
    view.crossover = display_value(in, d.xover, std::nullopt);
    view.keep = display_value(in, d.keep, std::nullopt);
    // The range starts at 1 because 0 is the fallback anyway; shapes 0, 1 and 2 all come through
    // unchanged.
    view.shape = index_within(d.shape, 1, 2);
    view.colour = in.accent;
    return {display(in, widgets::distortion_view(std::move(view))),
            row_of(modulated_knob(in, dist_drive, d.drive, "Drive"), modulated_knob(in, dist_tone, d.tone, "Tone"),
                   text_selector(in, d.shape, {"Soft", "Hard", "Fold"}, 150.0f), plain_knob(in, d.bias, "Bias"),
                   plain_knob(in, d.lcut, "Low cut"), plain_knob(in, d.pres, "Presence"),
                   plain_knob(in, d.xover, "Crossover"), plain_knob(in, d.keep, "Low keep"))};
}

EffectBody chorus_body(const PanelInputs& in) {
    const auto& c = in.params.chorus;
    widgets::ChorusView view;
    // When the sync setting yields a rate, that rate replaces the knob's value, modulation
    // included. Otherwise the optional is empty and the knob's value is drawn.
    view.rate = synced_rate_preview(c.sync).value_or(display_value(in, c.rate, chorus_rate));
    view.depth = display_value(in, c.depth, chorus_depth);
    view.delay = display_value(in, c.delay, std::nullopt);
    view.mix = 1.0f;  // the display shows the voices themselves, whatever the mix
    view.spread = display_value(in, c.spread, std::nullopt);
    // Scales a full circle to 1: a phase of 90 becomes 0.25 and 180 becomes 0.5.
    view.phase = display_value(in, c.phase, std::nullopt) / 360.0f;
    view.tone = display_value(in, c.tone, std::nullopt);
    view.drift = display_value(in, c.drift, std::nullopt);
    // The parameter holds the count itself, not an index from 0. Clamping comes before the cast,
    // so 0 draws one voice and 9 draws four instead of a wrapped number.
    view.voices = static_cast<std::uint8_t>(std::clamp(c.voices.value(), 1, 4));
    // Only shape 1 is drawn as a triangle; any other value leaves the flag false.
    view.triangle = c.shape.value() == 1;
    view.first_colour = in.accent;
    view.second_colour = palette::second_channel;
    return {
        display(in, widgets::chorus_view(std::move(view))),
        row_of(tempo_sync_knob(in, c.rate, c.sync, "Rate", chorus_rate), modulated_knob(in, chorus_depth, c.depth, "Depth"),
               plain_knob(in, c.delay, "Time"), text_selector(in, c.voices, {"1", "2", "3", "4"}, 96.0f),
               plain_knob(in, c.spread, "Spread"), shape_selector(in, c.shape), plain_knob(in, c.phase, "Phase"),
               plain_knob(in, c.tone, "Tone"), plain_knob(in, c.drift, "Drift"))};
}

EffectBody flanger_body(const PanelInputs& in) {
    const auto& f = in.params.flanger;
    widgets::CombView view;
    // Follows the chorus's rule: a synced rate comes first, then the knob's value with its
    // modulation.
    view.rate = synced_rate_preview(f.sync).value_or(display_value(in, f.rate, flanger_rate));
    view.depth = display_value(in, f.depth, flanger_depth);
    view.delay = display_value(in, f.delay, std::nullopt);
    view.feedback = display_value(in, f.fb, flanger_fb);
    // Unlike the chorus, this drawing receives the real mix, so it changes with the dry and wet
    // balance.
    view.mix = display_value(in, f.mix, flanger_mix);
    view.phase = display_value(in, f.phase, std::nullopt) / 360.0f;
    view.damp = display_value(in, f.damp, std::nullopt);
    view.triangle = f.shape.value() == 1;
    view.left_colour = in.accent;
    view.right_colour = palette::second_channel;
    return {display(in, widgets::comb_view(std::move(view))),
            row_of(tempo_sync_knob(in, f.rate, f.sync, "Rate", flanger_rate),
                   modulated_knob(in, flanger_depth, f.depth, "Depth"), plain_knob(in, f.delay, "Time"),
                   modulated_knob(in, flanger_fb, f.fb, "Feedback", true), shape_selector(in, f.shape),
                   plain_knob(in, f.phase, "Phase"), plain_knob(in, f.damp, "Damp"))};
}

EffectBody delay_body(const PanelInputs& in) {
    const auto& d = in.params.delay;
    // Empty when no division sets the time. Otherwise the division is converted at k_preview_bpm,
    // so the echoes drawn depend on that tempo and not on the time knob.
    const std::optional<float> synced = d.synced_time(k_preview_bpm);
    widgets::DelayTaps view;
    // While a division sets the time, the echo point shows it and cannot be dragged.
    if (!synced) view.echo_params = widgets::DelayTaps::ParamPair{d.time, d.fb};
    // Set whether or not the time is synced, so the loop's two cuts stay available to the drawing
    // when the echo point has lost its parameters.
    view.loop_params = widgets::DelayTaps::ParamPair{d.lcut, d.hcut};
    view.colour = in.accent;
    // Tests the same optional as echo_params above, so a view that shows the synced time never
    // also holds the time parameter.
    view.time = synced.value_or(display_value(in, d.time, delay_time));
    view.feedback = display_value(in, d.fb, delay_fb);
    return {display(in, widgets::delay_taps(std::move(view))),
            row_of(model_pick_list(in, d.type, 4), tempo_sync_knob(in, d.time, d.sync, "Time", delay_time),
                   modulated_knob(in, delay_fb, d.fb, "Feedback"), plain_knob(in, d.lcut, "Low Cut"),
                   plain_knob(in, d.hcut, "High Cut"))};
}

EffectBody reverb_body(const PanelInputs& in) {
    const auto& r = in.params.reverb;
    widgets::ReverbEcho view;
    // The pre-delay is the one parameter this drawing is given; size, damping and width reach it
    // as plain values.
    view.predelay_param = r.pre;
    view.left_color = in.accent;
    view.right_color = palette::second_channel;
    view.size = display_value(in, r.size, reverb_size);
    view.damping = display_value(in, r.damp, reverb_damp);
    view.stereo_width = display_value(in, r.width, std::nullopt);
    view.predelay = display_value(in, r.pre, std::nullopt);
    // Types 1 and 2 pass through and everything else is drawn as type 0, so a type added to the
    // pick list would need a wider range here.
    view.reverb_type = index_within(r.type, 1, 2);
    return {display(in, widgets::reverb_echo(std::move(view))),
            row_of(model_pick_list(in, r.type, 3), modulated_knob(in, reverb_size, r.size, "Size"),
                   modulated_knob(in, reverb_damp, r.damp, "Damping"), plain_knob(in, r.width, "Width"),
                   plain_knob(in, r.pre, "Pre-delay"))};
}

EffectBody eq_body(const PanelInputs& in) {
    const auto& e = in.params.eq;
    widgets::EqCurve view;
    // This is the address of the parameters reached through `in`, not a copy, so they must outlive
    // the drawing returned here.
    view.eq = &e;  // the curve reads every band itself; modulation shows on the knobs only
    view.accent = in.accent;
    return {
        display(in, widgets::eq_curve(std::move(view))),
        row_of(plain_knob(in, e.lcut, "Low cut"), plain_knob(in, e.lfreq, "Low"),
               modulated_knob(in, eq_lgain, e.lgain, "Low gain"), modulated_knob(in, eq_mfreq, e.mfreq, "Mid"),
               modulated_knob(in, eq_mgain, e.mgain, "Mid gain"), plain_knob(in, e.mq, "Q"), plain_knob(in, e.hfreq, "High"),
               modulated_knob(in, eq_hgain, e.hgain, "High gain"), plain_knob(in, e.hcut, "High cut"))};
}

EffectBody rotary_body(const PanelInputs& in) {
    const auto& r = in.params.rotary;
    widgets::RotaryView view;
    view.distance_param = r.dist;
    view.spread_param = r.spread;
    view.color = in.accent;
    view.distance = display_value(in, r.dist, std::nullopt);
    view.spread = display_value(in, r.spread, std::nullopt);
    // Handed on as the caller supplied it, whereas the two distances above go through
    // display_value.
    view.rotor_phases = in.rotor_phases;
    return {display(in, widgets::rotary_view(std::move(view))),
            row_of(text_selector(in, r.speed, {"Stop", "Slow", "Fast"}, 150.0f),
                   text_selector(in, r.brake, {"Run", "Brake"}, 110.0f), plain_knob(in, r.dist, "Distance"),
                   plain_knob(in, r.spread, "Spread"), plain_knob(in, r.bal, "Balance", true))};
}

}  // namespace

// The entry point for all kinds. The switch has no default, so a compiler that checks enum
// switches can point out a kind added without a builder.
EffectBody effect_body(EffectKind kind, const PanelInputs& in) {
    switch (kind) {
        case EffectKind::Filter: return filter_body(in);
        case EffectKind::Distortion: return distortion_body(in);
        case EffectKind::Chorus: return chorus_body(in);
        case EffectKind::Flanger: return flanger_body(in);
        case EffectKind::Delay: return delay_body(in);
        case EffectKind::Reverb: return reverb_body(in);
        case EffectKind::Eq: return eq_body(in);
        case EffectKind::Rotary: return rotary_body(in);
    }
    // Reached when `kind` holds a value that none of the cases name; the filter's body stands in,
    // so the caller gets a complete body in any case.
    return filter_body(in);
}

}  // namespace wendral::panels
