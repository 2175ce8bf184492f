#pragma once
// The small vocabulary every page is assembled from: titles, captions, hints, rules and
// dividers, the dark header strip, the panel card, the section box, the breadcrumb separator
// and the segmented row of text buttons. Each builder makes one element during a view pass
// (scaled units are read then) and keeps no state.
#include <any>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "editor_runtime/src/core/color.h"
#include "editor_runtime/src/core/widget.h"
#include "editor_runtime/src/layout/container.h"

namespace wendral::panels {

using runtime::Color;
using runtime::Element;

// Upper-cased title: "Geist Mono" medium 10.5 in light text.
Element panel_title(std::string_view title);
// Upper-cased caption in muted text followed by a hairline to the right edge.
Element caption_label(std::string_view text);
// A muted hint line, case kept.
Element hint_text(std::string_view text);
// The "›" between the parts of a line panel's header, in a box unit12 wide.
Element crumb_separator();

// A horizontal rule 1 pixel high across the available width.
Element hrule(Color colour);
// The standard divider: hrule in the hairline colour.
Element hdivider();
// A vertical hairline as tall as the row that holds it.
Element chip_divider();

// The 23-pixel header strip around a row, with the dark rule under it (24 pixels in all).
Element styled_row(Element content);
// A card's frame: the header strip around `header` (laid out by the caller) over `body`, on
// the card's face. The card fills the width, and the height when `fill_height`.
std::unique_ptr<runtime::Container> card_frame(Element header, Element body, bool fill_height);
// A card: when a title or a header element is given, a strip with the title at the left and
// the element at the right end; then the content padded unit8. The caller may size the card.
std::unique_ptr<runtime::Container> panel_card(std::optional<std::string_view> title, Element header, Element content);
// A caption over its content.
Element section_box(std::string_view title, Element content);

// A framed row of text buttons sharing its width; the one at `selected` (none when past the
// end) is raised and medium weight. Pressing button i publishes on_press(i), also for the
// selected one. The caller may size the frame.
std::unique_ptr<runtime::Container> segmented_row(std::span<const std::string_view> labels, std::size_t selected,
                                                  const std::function<std::any(std::size_t)>& on_press);

// A container around `child` that fills on each axis where the child fills.
std::unique_ptr<runtime::Container> wrap(Element child);

}  // namespace wendral::panels
