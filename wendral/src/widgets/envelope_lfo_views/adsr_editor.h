#pragma once
// The graphical editor of one modulation envelope (attack, decay, sustain, release): the
// envelope as a filled outline over a dark panel with three handles. The attack handle moves
// the attack time, the decay handle the decay time sideways and the sustain level up and
// down, the release handle the release time. A double click or a Ctrl-click on a handle
// resets its parameters. An optional strip of four caption cells under the plot names each
// parameter with its value. Edits leave as ParamGesture messages only.
#include <array>
#include <cstdint>
#include <optional>

#include "editor_runtime/src/core/click_tracker.h"
#include "editor_runtime/src/core/widget.h"
#include "editor_runtime/src/widgets/raster_cache.h"
#include "karvel/src/params/model/float_parameter.h"
#include "wendral/src/gestures/open_gesture.h"
#include "wendral/src/theme/palette.h"

namespace wendral::widgets {

inline constexpr std::uint8_t k_no_handle = 255;

// The five points of the outline for a plot rectangle and normalized values (each clamped to
// 0..1): start, attack, decay, sustain end, release. Attack, decay and release take at most
// 0.26 of the width each, the sustain hold a fixed 0.22.
struct AdsrGeometry {
    runtime::Rect plot;
    std::array<runtime::Point, 5> points;
};
AdsrGeometry adsr_geometry(const runtime::Rect& bounds, bool captions, float a, float d, float s, float r);

// What the picture of the envelope (all but its handles) shows; a new value paints it anew.
struct AdsrPictureKey {
    std::array<float, 4> values{};  // normalized a, d, s, r as drawn
    runtime::Color color;
    bool captions = false;
    friend bool operator==(const AdsrPictureKey&, const AdsrPictureKey&) = default;
};

struct AdsrState : runtime::WidgetState {
    std::optional<runtime::Click> last_click;
    runtime::Point press;
    // The drag has left the press column (x) or row (y); a value is not written along an axis
    // the cursor never moved on (its own round trip would rewrite it).
    bool moved_x = false;
    bool moved_y = false;
    std::array<float, 4> start{};  // unmodulated normalized a, d, s, r at the press
    runtime::Modifiers modifiers;
    std::uint8_t dragged = k_no_handle;
    std::uint8_t last_released = k_no_handle;
    std::uint8_t hovered = k_no_handle;
    // The gestures a drag began (decay and sustain for the decay handle); ended exactly once.
    gestures::OpenGesture first;
    gestures::OpenGesture second;
    runtime::KeyedRasterCache<AdsrPictureKey> picture{runtime::WhileMoving::paint_directly};

    void end_drag(runtime::Shell& shell);
    void dropped(runtime::Shell& shell) override { end_drag(shell); }
};

class AdsrEditor final : public runtime::Widget {
public:
    AdsrEditor(const karvel::params::FloatParameter& attack_param, const karvel::params::FloatParameter& decay_param,
               const karvel::params::FloatParameter& sustain_param, const karvel::params::FloatParameter& release_param)
        : attack(&attack_param), decay(&decay_param), sustain(&sustain_param), release(&release_param) {}

    runtime::Length width = runtime::Length::fill();
    runtime::Length height = runtime::Length::fixed(44.0f);  // the plot, without the captions
    const karvel::params::FloatParameter* attack;
    const karvel::params::FloatParameter* decay;
    const karvel::params::FloatParameter* sustain;
    const karvel::params::FloatParameter* release;
    runtime::Color color = theme::palette::accent;
    bool captions = false;

    // The handle under `p` (0 attack, 1 decay, 2 release) within 11 px, nearest first, the
    // lower index on a tie; when two candidates lie within 2 px of the same distance and the
    // nearest is the one released last, the other one, so stacked handles come apart.
    static std::uint8_t handle_at(const AdsrState& state, const AdsrGeometry& geometry, runtime::Point p);

    runtime::SizeHint size() const override;
    runtime::LayoutNode layout(runtime::Tree& tree, const runtime::Limits& limits) override;
    void draw(const runtime::Tree& tree, juce::Graphics& g, const runtime::LayoutNode& layout,
              const runtime::DrawContext& context) const override;
    // Keyed by the edited group, so an editor rebound to another envelope starts afresh.
    runtime::Tag tag() const override;
    std::unique_ptr<runtime::WidgetState> state() const override;
    runtime::Status on_event(runtime::Tree& tree, const runtime::Event& event, const runtime::LayoutNode& layout,
                             runtime::Point cursor, runtime::Shell& shell) override;
    runtime::Interaction mouse_interaction(const runtime::Tree& tree, const runtime::LayoutNode& layout,
                                           runtime::Point cursor) const override;

private:
    AdsrGeometry geometry(const runtime::Rect& bounds) const;
    void draw_captions(juce::Graphics& g, const runtime::Rect& bounds, float plot_height) const;
};

}  // namespace wendral::widgets
