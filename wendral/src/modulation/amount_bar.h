#pragma once
// Two small builders the modulation views share: the thin level bar in a source's colour and
// the text bubble of their tooltips.
#include <functional>
#include <optional>
#include <string_view>

#include "editor_runtime/src/core/color.h"
#include "editor_runtime/src/core/widget.h"

namespace wendral::modulation {

// A bar `width` pixels wide filling its parent's height: lit from the bottom to |amount|
// (at most 1; fully lit without an amount, unlit for NaN) over the colour at half brightness.
runtime::Element amount_bar(runtime::Color colour, std::optional<float> amount, float width);

// The same bar for a level that moves while the instrument plays (a source's live value): it
// is redrawn on its own over the pictures kept around it.
// With a `source`, the amount is read from it as the bar is drawn, so the bar follows the
// value without the view being built again.
runtime::Element live_amount_bar(runtime::Color colour, std::optional<float> amount, float width,
                                 std::function<float()> source = {});

// Lit thousandths of an amount bar: 1000 without an amount, round(min(|amount|, 1) * 1000)
// with one, 0 for NaN.
unsigned amount_bar_portion(std::optional<float> amount);

// The bubble a tooltip of the modulation views shows.
runtime::Element tooltip_bubble(std::string_view text);

}  // namespace wendral::modulation
