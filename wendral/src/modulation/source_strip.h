#pragma once
// Where modulation starts: the source strip under every page (all thirteen sources as chips
// with their live values, to drag onto a control or to arm with a click; a hint, the
// full-matrix notice, or while a source is armed a banner with "Done"), the modulation page's
// card of an editable source (its title a drag handle like a chip, its header listing where
// the source goes, its body the source's own panel), and the ghost chip that follows the
// cursor above the whole editor while a source is dragged. Every element publishes ModMsg.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "editor_runtime/src/core/widget.h"
#include "editor_runtime/src/layout/flex.h"
#include "karvel/src/feeds/mod_feed.h"
#include "wendral/src/modulation/mod_ui_state.h"

namespace wendral::modulation {

// The page the strip stands under: on the modulation page the notice needs no way there.
enum class StripPage { other, modulation };

// The strip, one row 22 pixels high spanning the width. `now` decides whether the notice is due.
// While a source is armed and every slot is used, the full-matrix notice stands in the
// banner's place: no click or drag can add a route then.
runtime::Element mod_strip(const ModUiState& state, ModSlots slots, StripPage page = StripPage::other,
                           ModUiState::Clock::time_point now = ModUiState::Clock::now());

// Appends one live chip per source to `row`: the source's level bar (the magnitude of its
// current value) and tag, pressed to drag or arm, with the source's name as tooltip. A value
// missing from the feed (or no feed) counts as 0.
void source_chip_row(const std::shared_ptr<const karvel::ModFeed>& source_values, runtime::Flex& row,
                     std::span<const std::uint8_t> sources);

// A chip of a source with its full bar, tag and name, in the source's colour; no messages.
runtime::Element source_chip(std::uint8_t source);

// The editor's whole view with, while a source is dragged, its chip pinned 12 px right of and
// 8 px below the cursor above everything. The view keeps its place in the tree either way.
runtime::Element drag_ghost(const ModUiState& state, runtime::Element view, const std::function<std::any(ModMsg)>& mapping);

// A source's card on the modulation page; `panel` publishes ParamGesture.
runtime::Element source_card(const ModInstrument& instrument, const ModSnapshot& slots, std::string_view title,
                             std::uint8_t source, runtime::Element panel);
// "→ Pitch, Amp": the distinct destinations an active route of the source (not bypassed, a
// finite amount that is not 0) reaches, in slot order; empty when none.
std::string source_route_list(const ModInstrument& instrument, const ModSnapshot& slots, std::uint8_t source);

// The source's two-letter tag in the mono face.
runtime::Element source_tag_badge(std::uint8_t source, runtime::Color colour);

// The text of an optional second source as the `via` parameter holds it (0 none, 1..13 the
// sources 0..12): "—", or "× " and the source's tag.
std::string mod_source_short_name(std::int32_t via);

}  // namespace wendral::modulation
