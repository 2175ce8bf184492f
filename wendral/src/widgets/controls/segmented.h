#pragma once
// A row (or a grid) of mutually exclusive segments bound to one enum, int or bool parameter:
// pressing a segment selects the value with that segment's index through one gesture. Each
// segment shows a text label or a small wave-shape icon. The selection always lives in the
// parameter; the control only remembers which segment the cursor is over.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "editor_runtime/src/core/widget.h"
#include "editor_runtime/src/platform/fonts.h"
#include "karvel/src/params/model/param_ref.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/controls/wave_icon.h"
#include "wendral/src/widgets/drawing/draw.h"

namespace wendral::widgets {

// One segment's content: a text label, or an icon drawn from a shape function of t in [0, 1).
struct SegmentItem {
    std::variant<std::string, ShapeFn> content;

    static SegmentItem label(std::string text) { return {std::move(text)}; }
    static SegmentItem icon(ShapeFn shape) { return {std::move(shape)}; }
};

class Segmented final : public runtime::Widget {
public:
    Segmented(const karvel::params::EnumParameter& p, std::vector<SegmentItem> segments)
        : items(std::move(segments)), param(p) {}
    Segmented(const karvel::params::IntParameter& p, std::vector<SegmentItem> segments)
        : items(std::move(segments)), param(p) {}
    Segmented(const karvel::params::BoolParameter& p, std::vector<SegmentItem> segments)
        : items(std::move(segments)), param(p) {}

    // Absent: one row; present: a grid of this many columns (a grid without columns or without
    // items draws nothing and takes no events).
    std::optional<std::uint64_t> columns;
    runtime::FontSpec font{};  // label font of the unselected segments
    std::vector<SegmentItem> items;
    // Overrides the row height (28 in a row, 40 in a grid) and narrows the grid gap to 4.
    std::optional<float> row_height;
    runtime::Length width = runtime::Length::fill();
    karvel::params::ParamRef param;
    runtime::Color accent = theme::palette::accent;
    float text_size = 11.0f;
    bool disabled = false;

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

    // The whole control straight into `g`, with the segment under the cursor.
    void paint(juce::Graphics& g, const runtime::Rect& bounds, std::optional<std::size_t> hovered,
               const runtime::Rect& viewport) const;

    // The control's height: one row, or the grid's rows with their gaps.
    float height() const;
    // The segment rectangles within `bounds`, in index order (empty for an empty grid).
    std::vector<runtime::Rect> segment_rects(const runtime::Rect& bounds) const;
    // The segment containing the point (left and top edges inclusive); none when disabled.
    std::optional<std::size_t> segment_at(const runtime::Rect& bounds, runtime::Point p) const;
    // The segment that shows the parameter's current value.
    std::size_t selected_index() const;
    // Begin, a Set only when the parameter's value changes, End: selects segment `index`.
    void select(runtime::Shell& shell, std::size_t index) const;

private:
    bool is_grid() const { return columns.has_value(); }
    bool empty() const { return items.empty() || (columns && *columns == 0); }
    // Segment index i stands for the normalized value i / steps.
    std::int32_t steps() const;
};

}  // namespace wendral::widgets
