#pragma once
// The EQ's display: the summed magnitude response of its five bands over 20 Hz .. 20 kHz
// (logarithmic) and +-24 dB, with one draggable handle per band: low cut and high cut move
// their frequency along the 0 dB line, the low shelf, the mid peak and the high shelf their
// frequency sideways and their gain up and down. A double click on a handle resets its band.
// It reads the EQ parameters itself and edits them through ParamGesture messages.
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "editor_runtime/src/core/widget.h"
#include "editor_runtime/src/widgets/raster_cache.h"
#include "karvel/src/effects/eq/eq_band.h"
#include "karvel/src/params/fx/fx_effect_groups.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/display_kit/curve_math.h"
#include "wendral/src/widgets/display_kit/handle_kit.h"

namespace wendral::widgets {

// Handle order: 0 low cut, 1 low shelf, 2 mid peak, 3 high shelf, 4 high cut.
inline constexpr std::size_t k_eq_handle_count = 5;

// One EQ handle's values: a frequency and, for the gain bands, a gain (none: on the 0 dB line).
struct EqHandleValue {
    float frequency = 20.0f;
    std::optional<float> gain;
};

// Where a handle sits in the plot: x from the frequency on the log axis (NaN and anything
// below 20 Hz at the left edge), y from the gain on the +-24 dB scale, clamped to the plot.
Point eq_handle_point(const EqHandleValue& v, const Plot& plot);
// The handle values of a set of EQ values, in handle order.
std::array<EqHandleValue, k_eq_handle_count> eq_handle_values(const karvel::effects::EqSettings& s);
// The five handle points: what is drawn and what presses and hovers are tested against.
std::array<Point, k_eq_handle_count> eq_handle_points(const karvel::effects::EqSettings& s, const Plot& plot);
// Continues the nearest-handle search over EQ handles placed by eq_handle_point.
std::optional<HandleHit> eq_nearer_handle(std::span<const EqHandleValue> rest, std::size_t first_index, const Plot& plot,
                                          Point p, std::optional<HandleHit> best);

// The response curve: one point per whole pixel column of the plot, at f = 20 * 1000^(i / width)
// Hz and y on the +-24 dB scale (clamped to the plot), from the EQ's own band designs at 48 kHz.
std::vector<Point> eq_response_points(const karvel::effects::EqSettings& s, const Plot& plot);

// The current values of the nine EQ parameters (host modulation included), each limited to
// its parameter's range (a NaN takes the default).
karvel::effects::EqSettings eq_current_values(const karvel::params::fx::EqParams& eq);

struct EqCurveState : HandleWidgetState {
    struct PictureKey {
        karvel::effects::EqSettings values;
        runtime::Color accent;
        runtime::Rect viewport;
        bool operator==(const PictureKey& o) const {
            return values.same_as(o.values) && accent == o.accent && viewport == o.viewport;
        }
    };
    runtime::KeyedRasterCache<PictureKey> picture{runtime::WhileMoving::paint_directly};  // background, grid, response
};

struct EqCurve {
    using State = EqCurveState;

    runtime::Length width = runtime::Length::fill();
    runtime::Length height = runtime::Length::fill();
    const karvel::params::fx::EqParams* eq = nullptr;
    runtime::Color accent = theme::palette::accent;

    runtime::SizeHint size_hint() const { return {width, height}; }
    void draw(const State& state, juce::Graphics& g, const Rect& bounds, const runtime::DrawContext& context) const;
    // The kept picture's opaque parts, while it stays (see runtime::Widget::opaque_cover).
    void opaque_cover(const State& state, const Rect& bounds, const runtime::DrawContext& context,
                      runtime::OpaqueCover& cover) const;
    State::PictureKey picture_key(const karvel::effects::EqSettings& values, const runtime::DrawContext& context) const {
        return {values, accent, context.viewport};
    }
    runtime::Status update(State& state, const runtime::Event& event, const Rect& bounds, Point cursor,
                           runtime::Shell& shell) const;
    runtime::Interaction mouse_interaction(const State& state, const Rect&, Point) const {
        return handle_interaction(state.handles);
    }

    // The parameters a handle edits: frequency, then gain for the gain bands.
    HandleParams handle_params(std::size_t index) const;
    // The handle under a point (nearest within 10 px, the lower index among equals).
    std::optional<std::size_t> handle_at(const Rect& bounds, Point p) const;
};

runtime::Element eq_curve(EqCurve curve);

}  // namespace wendral::widgets
