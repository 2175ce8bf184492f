/*
 * Segment indices and parameter values are mapped both ways here: selected_index() rounds the
 * normalized value to a segment, and select() publishes index / steps() as a gesture.
 * segment_rects() is the one source of geometry for painting and for hit testing, so what is seen
 * is what can be pressed. draw() describes the appearance in a SegmentedLook and hands it to the
 * raster cache together with a call to paint(), which does the actual drawing. on_event() keeps
 * only the hovered segment in the tree state and calls select() when a press lands on a segment
 * that is not yet selected.
 */
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/controls/segmented.h"

#include <algorithm>
#include <cmath>

#include "editor_runtime/src/core/style.h"
#include "editor_runtime/src/widgets/raster_cache.h"
#include "karvel/src/util/numeric.h"
#include "wendral/src/gestures/param_gesture.h"

namespace wendral::widgets {

namespace palette = theme::palette;

namespace {

using karvel::params::ParamKind;
using runtime::Color;
using runtime::Rect;
using K = runtime::Event::Kind;

// What a segmented control shows, for its kept picture: the look, and each item's text or a
// few samples of its icon's shape.
struct SegmentedLook {
    std::size_t selected, hovered;  // hovered: items.size() for none
    bool disabled;
    Color accent;
    runtime::FontSpec font;
    float text_size;
    std::vector<std::string> labels;
    // Two std::function objects can't be compared with each other, so sampled values stand for the
    // icons in the comparison.
    std::vector<float> shapes;
    Rect viewport;
    friend bool operator==(const SegmentedLook&, const SegmentedLook&) = default;
};

struct SegmentedState : runtime::WidgetState {
    std::optional<std::size_t> hovered;
    // Icons cost a stroke each: a row of them is copied from this picture while nothing changes.
    runtime::KeyedRasterCache<SegmentedLook> picture;
};

constexpr float k_row_height = 28.0f;
constexpr float k_grid_row_height = 40.0f;

// A NaN or infinite parameter value ends up at 0 and thus selects the first segment.
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// An icon keeps clear of its segment's frame: 16 high in a grid cell, 12 in a row, less where
// a short cell (grid rows of 20) leaves no room for the frame, the stroke and a gap.
constexpr float k_icon_clearance = 3.25f;  // frame 1, half the stroke 0.75, gap 1.5
// A row 28 high has segments of 24, which leaves 17.5, so the nominal 12 holds. A grid cell of 20
// leaves 13.5, which replaces the nominal 16. The result is at least 1, even for a cell of height
// 0.
float icon_height(float nominal, float segment_height) {
    return std::max(std::min(nominal, segment_height - 2.0f * k_icon_clearance), 1.0f);
}

}  // namespace

// At least 1 in every branch, because select() divides by it. An enum of 4 variants gives 3 steps;
// one with a single variant is treated as if it had 2.
std::int32_t Segmented::steps() const {
    if (param.kind() == ParamKind::enum_kind) return std::max(param.variant_count(), 2) - 1;
    if (param.kind() == ParamKind::bool_kind) return 1;
    return std::max(param.step_count().value_or(1), 1);
}

// With 3 steps a value of 0.67 gives 2.01 and so segment 2. A bool at exactly 0.5 rounds away from
// zero and selects segment 1. The index is limited by steps(), not by the number of items, so with
// fewer items than steps() + 1 it can lie past the last one, and then no segment is painted as
// selected.
std::size_t Segmented::selected_index() const {
    const float n = finite_or_zero(param.normalized_value());
    if (param.kind() == ParamKind::bool_kind) return karvel::num::round_half_away(n) != 0.0f ? 1 : 0;
    const std::int32_t s = steps();
    const auto i = karvel::num::round_saturating<std::int32_t>(static_cast<double>(n) * s);
    return static_cast<std::size_t>(std::clamp(i, 0, s));
}

// A row_height that is not finite falls back to the default height, and a negative one counts as
// 0. The gap depends only on whether row_height is set, just as in segment_rects(); the two must
// stay in step or the cells won't fill the height asked for.
float Segmented::height() const {
    const float rh = row_height && std::isfinite(*row_height) ? std::max(*row_height, 0.0f)
                                                              : (is_grid() ? k_grid_row_height : k_row_height);
    if (!is_grid()) return rh;
    const float gap = row_height ? 4.0f : 6.0f;
    // Zero columns count as one here to avoid dividing by zero, since height() is also asked for a
    // grid that draws nothing.
    const std::uint64_t cols = std::max<std::uint64_t>(*columns, 1);
    // Rounds up so a partly filled last row counts: 7 items in 3 columns make 3 rows, 3 * 40 + 2 *
    // 6 = 132 high by default.
    const auto rows = std::max<std::uint64_t>((items.size() + cols - 1) / cols, 1);
    return static_cast<float>(rows) * rh + static_cast<float>(rows - 1) * gap;
}

std::vector<Rect> Segmented::segment_rects(const Rect& b) const {
    std::vector<Rect> out;
    // Must come first: below, n - 1 would wrap around for no items, and zero columns would be a
    // division by zero.
    if (empty()) return out;
    const auto n = items.size();
    out.reserve(n);
    if (!is_grid()) {
        // The row keeps 2 free at each end and 2 between segments. For a width of 200 and 3
        // segments that is (196 - 4) / 3 = 64, with left edges at 2, 68 and 134 and the last
        // segment ending at 198.
        const float sw = std::max(((b.width - 4.0f) - 2.0f * static_cast<float>(n - 1)) / static_cast<float>(n), 0.0f);
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(
                {b.x + 2.0f + static_cast<float>(i) * (sw + 2.0f), b.y + 2.0f, sw, std::max(b.height - 4.0f, 0.0f)});
        return out;
    }
    const float rh = row_height && std::isfinite(*row_height) ? std::max(*row_height, 0.0f) : k_grid_row_height;
    const float gap = row_height ? 4.0f : 6.0f;
    const auto cols = *columns;
    // Cells reach the outer edges, with gaps only between them. Their width follows the bounds,
    // but their height is rh whatever the height of the bounds.
    const float cw = std::max((b.width - gap * static_cast<float>(cols - 1)) / static_cast<float>(cols), 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t row_index = i / cols, col_index = i % cols;
        const auto row = static_cast<float>(row_index), col = static_cast<float>(col_index);
        out.push_back({b.x + col * (cw + gap), b.y + row * (rh + gap), cw, rh});
    }
    return out;
}

// A point in the gap between two segments belongs to neither. Both on_event() and
// mouse_interaction() ask here, so the pointer cursor appears exactly where a segment lies under
// it.
std::optional<std::size_t> Segmented::segment_at(const Rect& bounds, runtime::Point p) const {
    if (disabled || !runtime::cursor_available(p)) return std::nullopt;
    const auto rects = segment_rects(bounds);
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (rects[i].contains(p)) return i;
    return std::nullopt;
}

// Begin and end frame every branch, so a new branch must not return before the end is published.
void Segmented::select(runtime::Shell& shell, std::size_t index) const {
    using gestures::ParamGesture;
    shell.publish(ParamGesture::begin(param));
    if (param.kind() == ParamKind::bool_kind) {
        const bool target = index != 0;
        if (target != (param.unmodulated_plain_value() > 0.5f))
            shell.publish(ParamGesture::set(param, target ? 1.0f : 0.0f));
    } else {
        // Indices past the last step are limited to it. Index 2 of 3 steps becomes 0.667, which
        // selected_index() rounds back to 2.
        const std::int32_t s = steps();
        const float t =
            static_cast<float>(std::min<std::size_t>(index, static_cast<std::size_t>(s))) / static_cast<float>(s);
        if (param.kind() == ParamKind::enum_kind)
            gestures::set_enum_param(shell, param, t);
        else
            gestures::set_int_param(shell, param, t);
    }
    shell.publish(ParamGesture::end(param));
}

runtime::SizeHint Segmented::size() const { return {width, runtime::Length::fixed(height())}; }

runtime::LayoutNode Segmented::layout(runtime::Tree&, const runtime::Limits& limits) {
    const runtime::Size s = limits.resolve(size()).clamp({0.0f, 0.0f});
    return {{0.0f, 0.0f, s.width, s.height}, {}};
}

runtime::Tag Segmented::tag() const {
    return runtime::Tag::of<SegmentedState>(reinterpret_cast<std::uintptr_t>(param.address()));
}

std::unique_ptr<runtime::WidgetState> Segmented::state() const { return std::make_unique<SegmentedState>(); }

void Segmented::draw(const runtime::Tree& tree, juce::Graphics& g, const runtime::LayoutNode& layout,
                     const runtime::DrawContext& context) const {
    if (empty()) return;
    const auto& s = tree.state_as<SegmentedState>();
    SegmentedLook look{selected_index(), s.hovered.value_or(items.size()), disabled, accent, font, text_size, {}, {},
                       context.viewport};
    for (const auto& item : items) {
        if (const auto* text = std::get_if<std::string>(&item.content)) {
            look.labels.push_back(*text);
        } else if (const auto& shape = std::get<ShapeFn>(item.content)) {
            // An empty shape function is skipped by the condition above, since calling it would
            // throw.
            for (float t : {0.0f, 0.13f, 0.29f, 0.5f, 0.71f, 0.87f}) look.shapes.push_back(shape(t));
        }
    }
    s.picture.draw(g, layout.bounds, look,
                   [&](juce::Graphics& pg) { paint(pg, layout.bounds, s.hovered, context.viewport); });
}

void Segmented::paint(juce::Graphics& g, const Rect& b, std::optional<std::size_t> hovered_segment,
                      const Rect& viewport) const {
    const float a = disabled ? 0.35f : 1.0f;
    // A row shares one sunken well, and only its selected or hovered segment gets a face; in a
    // grid each cell has its own frame instead.
    if (!is_grid()) draw::draw_inset_well(g, b, 8.0f, a);
    const std::size_t p = selected_index();
    const auto rects = segment_rects(b);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const Rect& r = rects[i];
        const bool selected = i == p;
        // An absent hovered_segment equals no index, so no extra test is needed.
        const bool hovered = !disabled && hovered_segment == i;
        if (is_grid()) {
            Color fill = Color::transparent(), border = palette::hairline.with_alpha(a);
            if (selected) {
                fill = Color{1.0f, 1.0f, 1.0f, disabled ? 0.014f : 0.04f};
                border = accent.with_alpha(accent.a * (disabled ? 0.35f : 1.0f));
            } else if (hovered) {
                fill = palette::grid.with_alpha(a);
                border = palette::inactive.with_alpha(a);
            }
            runtime::fill_quad(g, r, 8.0f, runtime::Background::solid(fill), std::nullopt, border, 1.0f);
        } else if (selected) {
            draw::draw_raised_face(g, r, 6.0f, palette::raised_top, palette::raised_bottom, a);
        } else if (hovered) {
            draw::fill_rounded_rect(g, r, 6.0f, Color{1.0f, 1.0f, 1.0f, 0.035f * a});
        }
        const runtime::Point c = r.center();
        if (const auto* shape = std::get_if<ShapeFn>(&items[i].content)) {
            const Color base = selected ? accent : palette::dim_text;
            const Color color = base.with_alpha(base.a * a);
            if (*shape) {
                // Leaves 3 free on each side, up to 22 wide in a row and 32 in a grid: a segment
                // 24 wide gets an icon of 18.
                const float w = std::max(std::min(r.width - 6.0f, is_grid() ? 32.0f : 22.0f), 1.0f);
                draw_wave_icon(g, c.x, c.y, w, icon_height(is_grid() ? 16.0f : 12.0f, r.height), *shape, color);
            }
        } else {
            const auto& text = std::get<std::string>(items[i].content);
            const Color base = selected || hovered ? palette::text : palette::dim_text;
            const runtime::FontSpec f =
                selected ? runtime::FontSpec{runtime::FontFamily::geist, runtime::FontWeight::medium} : font;
            draw::draw_text(g, text, f, text_size, c.x, c.y, draw::TextAlign::center,
                            base.with_alpha(disabled ? 0.35f : base.a), viewport);
        }
    }
}

runtime::Status Segmented::on_event(runtime::Tree& tree, const runtime::Event& e, const runtime::LayoutNode& layout,
                                    runtime::Point cursor, runtime::Shell& shell) {
    auto& s = tree.state_as<SegmentedState>();
    const auto set_hover = [&](std::optional<std::size_t> h) {
        if (h == s.hovered) return;
        s.hovered = h;
        shell.request_redraw();
    };
    // Clears the hover as well, so a control that is disabled under the cursor doesn't come back
    // highlighted when it is enabled again.
    if (disabled || empty()) {
        set_hover(std::nullopt);
        return runtime::Status::ignored;
    }
    // Only a move or a leave drops the hover here; other events without a usable cursor leave it
    // as it is.
    if (!runtime::cursor_available(cursor) || e.kind == K::cursor_left) {
        if (e.kind == K::cursor_moved || e.kind == K::cursor_left) set_hover(std::nullopt);
        return runtime::Status::ignored;
    }
    const auto i = segment_at(layout.bounds, cursor);
    if (e.kind == K::cursor_moved) {
        set_hover(i);
        return runtime::Status::ignored;
    }
    // Pressing the segment already selected publishes no gesture but still captures the event, so
    // the press counts as handled by this control.
    if (e.kind == K::button_pressed && e.button == runtime::MouseButton::left && i && !shell.is_event_captured()) {
        if (*i != selected_index()) {
            select(shell, *i);
            shell.request_redraw();
        }
        shell.capture_event();
        return runtime::Status::captured;
    }
    return runtime::Status::ignored;
}

runtime::Interaction Segmented::mouse_interaction(const runtime::Tree&, const runtime::LayoutNode& layout,
                                                  runtime::Point cursor) const {
    return segment_at(layout.bounds, cursor) ? runtime::Interaction::pointer : runtime::Interaction::none;
}

}  // namespace wendral::widgets
