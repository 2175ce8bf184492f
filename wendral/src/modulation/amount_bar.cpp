/*
 * Builds the level bars and the tooltip bubble out of runtime elements. Both bars turn an amount
 * into lit thousandths through amount_bar_portion, so they agree on rounding, negative amounts and
 * NaN. The plain bar hands that number to the layout as portions of a column, while the live bar
 * works out its lit height each time it is painted and can therefore follow a source without a new
 * layout.
 */
#include "wendral/src/modulation/amount_bar.h"
#include "karvel/src/util/fnv1a.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "editor_runtime/src/layout/container.h"
#include "editor_runtime/src/layout/flex.h"
#include "editor_runtime/src/widgets/draw_fingerprint.h"
#include "editor_runtime/src/widgets/text.h"
#include "wendral/src/panels/panel_styles.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/theme/styles.h"
#include "wendral/src/widgets/drawing/color_mix.h"

namespace wendral::modulation {

namespace palette = theme::palette;

using runtime::Length;

unsigned amount_bar_portion(std::optional<float> amount) {
    if (!amount) return 1000;
    const float a = std::fabs(*amount);
    // NaN has to be caught before fmin, which would return the 1 and light the whole bar.
    // Otherwise -0.25 gives 250, 3.0 gives 1000 and 0.0004 rounds to 0.
    if (std::isnan(a)) return 0;
    return static_cast<unsigned>(std::lround(std::fmin(a, 1.0f) * 1000.0f));
}

runtime::Element amount_bar(runtime::Color colour, std::optional<float> amount, float width) {
    const unsigned lit = amount_bar_portion(amount);
    auto col = runtime::column();
    col->width(Length::fixed(width)).height(Length::fill());
    // The two portions add up to 1000: an amount of 0.3 puts 700 of empty space above 300 of fill.
    // At either end the piece that would get portion 0 is left out.
    if (lit < 1000) col->push(runtime::space(Length::fill(), Length::portion(static_cast<std::uint16_t>(1000 - lit))));
    if (lit > 0) {
        auto fill = runtime::container(runtime::space(Length::fill(), Length::fill()));
        fill->width(Length::fill())
            .height(Length::portion(static_cast<std::uint16_t>(lit)))
            .style(theme::solid_fill_style(colour));
        col->push(std::move(fill));
    }
    // The half-bright track is the background of the container around the column, so it shows
    // wherever the column holds only space.
    auto track = runtime::container(std::move(col));
    track->width(Length::fixed(width))
        .height(Length::fill())
        .style(theme::solid_fill_style(widgets::lerp_color(colour, runtime::Color{0.0f, 0.0f, 0.0f, 1.0f}, 0.5f)));
    return track;
}

namespace {

// The same bar for a level that moves by itself: painted as a moving part (see
// DrawContext::draw_moving), so a kept picture around it stays and only the bar is redrawn.
class LiveAmountBar : public runtime::Widget {
public:
    LiveAmountBar(runtime::Color colour, std::optional<float> amount, float width, std::function<float()> source)
        : colour_(colour), lit_(amount_bar_portion(amount)), width_(width), source_(std::move(source)) {}
    runtime::SizeHint size() const override { return {Length::fixed(width_), Length::fill()}; }
    runtime::LayoutNode layout(runtime::Tree&, const runtime::Limits& limits) override {
        const runtime::Size s = limits.resolve(size()).clamp({0.0f, 0.0f});
        return {{0.0f, 0.0f, s.width, s.height}, {}};
    }
    void draw(const runtime::Tree&, juce::Graphics& g, const runtime::LayoutNode& layout,
              const runtime::DrawContext& context) const override {
        // The lambda captures copies instead of `this`, so it does not depend on the widget still
        // existing when it is run. `lit`, fixed at construction, is used only when there is no
        // source.
        context.draw_moving(g, [b = layout.bounds, lit = lit_, colour = colour_, source = source_](juce::Graphics& mg) {
            const unsigned shown = source ? amount_bar_portion(source()) : lit;
            // Working out what changed, the bar stands in by what it is drawn from.
            if (auto* print = runtime::DrawFingerprint::of(mg)) {
                // The hash takes the rounded level, so a source moving by less than a thousandth
                // usually counts as unchanged. Anything new that affects the painting below must
                // be mixed in here as well, or a change in it would go unnoticed.
                karvel::Fnv1a inputs;
                inputs.mix(shown);
                for (float v : {colour.r, colour.g, colour.b, colour.a}) inputs.mix_bits(v);
                print->stands_for(inputs.value, juce::Rectangle<float>(b.x, b.y, b.width, b.height));
                return;
            }
            const runtime::Color track = widgets::lerp_color(colour, runtime::Color{0.0f, 0.0f, 0.0f, 1.0f}, 0.5f);
            runtime::fill_quad(mg, b, theme::solid_fill_style(track));
            if (shown == 0) return;
            // The y axis points down, so the fill starts below the unlit part: with a height of 40
            // and 250 shown, h is 10 and the fill starts at b.y + 30.
            const float h = b.height * static_cast<float>(shown) / 1000.0f;
            runtime::fill_quad(mg, {b.x, b.y + b.height - h, b.width, h}, theme::solid_fill_style(colour));
        });
    }

private:
    runtime::Color colour_;
    unsigned lit_;
    float width_;
    std::function<float()> source_;
};

}  // namespace

runtime::Element live_amount_bar(runtime::Color colour, std::optional<float> amount, float width,
                                 std::function<float()> source) {
    return std::make_unique<LiveAmountBar>(colour, amount, width, std::move(source));
}

runtime::Element tooltip_bubble(std::string_view text) {
    auto t = runtime::text(std::string(text));
    t->size(11.0f).color(palette::text);
    auto c = runtime::container(std::move(t));
    c->padding({4.0f, 8.0f, 4.0f, 8.0f}).style(panels::tooltip_style());
    return c;
}

}  // namespace wendral::modulation
