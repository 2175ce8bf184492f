#include "wendral/src/modulation/amount_bar.h"

#include <cmath>
#include <string>

#include "editor_runtime/src/layout/container.h"
#include "editor_runtime/src/layout/flex.h"
#include "editor_runtime/src/widgets/text.h"
#include "wendral/src/panels/panel_styles.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/theme/styles.h"
#include "wendral/src/widgets/color_mix.h"

namespace wendral::modulation {

namespace palette = theme::palette;

using runtime::Length;

unsigned amount_bar_portion(std::optional<float> amount) {
    if (!amount) return 1000;
    const float a = std::fabs(*amount);
    if (std::isnan(a)) return 0;
    return static_cast<unsigned>(std::lround(std::fmin(a, 1.0f) * 1000.0f));
}

runtime::Element amount_bar(runtime::Color colour, std::optional<float> amount, float width) {
    const unsigned lit = amount_bar_portion(amount);
    auto col = runtime::column();
    col->width(Length::fixed(width)).height(Length::fill());
    if (lit < 1000) col->push(runtime::space(Length::fill(), Length::portion(static_cast<std::uint16_t>(1000 - lit))));
    if (lit > 0) {
        auto fill = runtime::container(runtime::space(Length::fill(), Length::fill()));
        fill->width(Length::fill())
            .height(Length::portion(static_cast<std::uint16_t>(lit)))
            .style(theme::solid_fill_style(colour));
        col->push(std::move(fill));
    }
    auto track = runtime::container(std::move(col));
    track->width(Length::fixed(width))
        .height(Length::fill())
        .style(theme::solid_fill_style(widgets::lerp_color(colour, runtime::Color{0.0f, 0.0f, 0.0f, 1.0f}, 0.5f)));
    return track;
}

runtime::Element tooltip_bubble(std::string_view text) {
    auto t = runtime::text(std::string(text));
    t->size(11.0f).color(palette::text);
    auto c = runtime::container(std::move(t));
    c->padding({4.0f, 8.0f, 4.0f, 8.0f}).style(panels::tooltip_style());
    return c;
}

}  // namespace wendral::modulation
