#pragma once
// The rotary control most parameters are edited with: a face with a value arc over a
// 270-degree sweep, a pointer, and the value and label lines under it. Dragged vertically
// with the system cursor hidden (300 px for the whole range, 1500 with Shift), stepped by the
// wheel, reset by a double click or Ctrl-click. Float, int and enum parameters; the kind only
// changes what counts as a change and the wheel step. Its measures (ring inset, text rows,
// drag travel, wheel step) are shared by layout, hit testing and drawing from knob_metrics.h.
//
// A knob that stands for a modulation destination also draws the modulation the panels give
// it (the routes' range, the live value, a solid or dashed outline ring), lets a drag on that
// ring edit a route amount, and turns presses into the routing edits of an armed source.
//
// The knob is a record the view fills on every pass; its interaction state lives in the
// widget tree, keyed by the edited parameter, so a knob rebound to another parameter
// mid-drag ends the gesture it began on the old one.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor_runtime/src/core/widget.h"
#include "editor_runtime/src/platform/fonts.h"
#include "karvel/src/params/param_edit.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/drawing/draw.h"

namespace wendral::widgets {

// The range the routes to the knob's destination sweep, as normalized positions on the
// knob's own parameter (either order, possibly outside 0..1), with the routes' distinct
// colours: one colour draws the arc in it, none or several in a neutral grey.
struct KnobModRange {
    std::vector<runtime::Color> colors;
    float min = 0.0f;
    float max = 0.0f;
};

// What an armed modulation source does to the knob. A click publishes `click_edits`, a drag
// publishes `drag_edits` and then edits `amount`. Each edit goes out as one one-shot gesture,
// in list order, as given: the knob never looks inside.
struct KnobArmedRoute {
    std::vector<karvel::params::ParamEdit> drag_edits;
    std::vector<karvel::params::ParamEdit> click_edits;
    std::reference_wrapper<const karvel::params::FloatParameter> amount;
};

class Knob final : public runtime::Widget {
public:
    explicit Knob(const karvel::params::FloatParameter& p) : param(p) {}
    explicit Knob(const karvel::params::IntParameter& p) : param(p) {}
    explicit Knob(const karvel::params::EnumParameter& p) : param(p) {}

    // The edited parameter: float, int or enum.
    karvel::params::ParamRef param;
    // With a label the knob has a label line and always a value line.
    std::optional<std::string> label;
    runtime::FontSpec label_font{};
    float diameter = 36.0f;
    float text_size = 11.0f;
    // Value arc, pointer and value text while dragged, selection ring.
    runtime::Color color = theme::palette::accent;
    // The unlit sweep under the value arc; on a raised face it takes a darker colour to show.
    runtime::Color track = theme::palette::hairline;
    bool show_value = false;
    // The value arc starts at the middle of the sweep.
    bool bipolar = false;
    bool disabled = false;

    // Modulation, filled by the panels' knob builders.
    bool selected = false;                      // solid outline ring in `color`
    std::optional<runtime::Color> dashed_ring;  // dashed outline ring when not selected
    std::optional<KnobModRange> mod_range;
    std::optional<float> live_value;  // normalized; drawn only with a mod_range
    // With a source, the live value is read from it as the dot is drawn (a moving part), so
    // the dot follows the modulation without the view being built again.
    std::function<std::optional<float>()> live_source;
    const karvel::params::FloatParameter* ring_param = nullptr;  // what a ring drag edits
    std::optional<KnobArmedRoute> armed;

    runtime::SizeHint size() const override;
    runtime::LayoutNode layout(runtime::Tree& tree, const runtime::Limits& limits) override;
    void draw(const runtime::Tree& tree, juce::Graphics& g, const runtime::LayoutNode& layout,
              const runtime::DrawContext& context) const override;
    runtime::Tag tag() const override;
    std::unique_ptr<runtime::WidgetState> state() const override;
    runtime::Status on_event(runtime::Tree& tree, const runtime::Event& event, const runtime::LayoutNode& layout,
                             runtime::Point cursor, runtime::Shell& shell) override;
    runtime::Interaction mouse_interaction(const runtime::Tree& tree, const runtime::LayoutNode& layout,
                                           runtime::Point cursor) const override;

    // Whether the cursor lies on the ring a drag edits the route amount on: a band 3 px wide
    // centred on the modulation arc. False when disabled, without ring_param or mod_range, or
    // without a cursor position.
    bool on_ring(const runtime::Rect& bounds, runtime::Point cursor) const;

    // The knob's size for a diameter: d + 12 wide and d + 33 high with a label, d + 18 high
    // with only the value line, otherwise d square.
    runtime::Size fixed_size() const;
};

// The plain value a float parameter takes at a normalized value, snapped to its step.
float preview_float_plain(const karvel::params::FloatParameter& p, float normalized);

}  // namespace wendral::widgets
