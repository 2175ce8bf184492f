// Drawing the knob: the face from its geometry cache (recorded again only when its inputs or
// its square change), the modulation overlay afresh on every draw, then the two text lines; the
// live dot last, as a moving part.
#include <algorithm>
#include <cmath>

#include "editor_runtime/src/widgets/draw_fingerprint.h"
#include "editor_runtime/src/widgets/frame.h"
#include "karvel/src/util/fnv1a.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/controls/knob_metrics.h"
#include "wendral/src/widgets/controls/knob_state.h"
#include "wendral/src/widgets/drawing/color_mix.h"

namespace wendral::widgets {

namespace palette = theme::palette;

namespace {

using runtime::Color;
using runtime::Frame;
using runtime::LinearGradient;
using runtime::Point;
using runtime::StrokeStyle;

constexpr float k_pi = 3.14159265358979323846f;
constexpr float k_sweep_start = 1.25f * k_pi;  // lower left, clockwise from 12 o'clock
constexpr float k_sweep = 1.5f * k_pi;

constexpr Color k_white{1.0f, 1.0f, 1.0f, 1.0f};

Color black(float a) { return {0.0f, 0.0f, 0.0f, a}; }

float clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }
float pos(float v) { return k_sweep_start + v * k_sweep; }
// The point at angle a (clockwise from 12 o'clock) and distance l from (cx, cy).
Point polar(float cx, float cy, float a, float l) { return {cx + l * std::sin(a), cy - l * std::cos(a)}; }

const StrokeStyle k_round3{3.0f, runtime::LineCap::round, runtime::LineJoin::round, {}};

void stroke_arc(Frame& f, float cx, float cy, float r, float a1, float a2, const StrokeStyle& style, Color c) {
    if (!(r > 0.0f)) return;
    f.stroke(draw::arc_path(cx, cy, r, a1, a2), style, c);
}

LinearGradient vertical(float cx, float cy, float r, std::vector<runtime::GradientStop> stops) {
    return {{cx, cy - r}, {cx, cy + r}, std::move(stops)};
}

// The standing part of the modulation overlay: what it shows, from the knob's fields. A
// disabled knob keeps only the outline ring: a source dropped on it still routes, so it shows
// as a target like any other.
std::optional<KnobOverlayKey> overlay_key(const Knob& k, const KnobState& s) {
    if (!(k.selected || k.dashed_ring) && (k.disabled || !k.mod_range)) return std::nullopt;
    KnobOverlayKey o;
    if (k.mod_range && !k.disabled) {
        // NaN ends count as 0; the order of the two ends does not matter.
        const float a = std::isfinite(k.mod_range->min) ? k.mod_range->min : 0.0f;
        const float b = std::isfinite(k.mod_range->max) ? k.mod_range->max : 0.0f;
        const bool emphasis = s.ring_dragging() || s.ring_hover || (k.armed && s.hover);
        o.range = true;
        o.lo = std::min(a, b);
        o.hi = std::max(a, b);
        o.range_color = k.mod_range->colors.size() == 1 ? k.mod_range->colors.front() : palette::dim_text;
        o.width = emphasis && (k.ring_param != nullptr || k.armed) ? 3.0f : 2.0f;
    }
    if (k.selected)
        o.ring = k.color;
    else if (k.dashed_ring) {
        o.ring = *k.dashed_ring;
        o.dashed = true;
    }
    return o;
}

// The routes' range arc (a dot for a range under 0.001) and the outline ring.
void build_overlay(Frame& f, const KnobOverlayKey& o, float cx, float cy, float r) {
    if (o.range) {
        if (o.hi - o.lo > 0.001f)
            stroke_arc(f, cx, cy, r - knob_metrics::k_ring_inset, pos(clamp01(o.lo)), pos(clamp01(o.hi)),
                       {o.width, runtime::LineCap::round, runtime::LineJoin::round, {}}, o.range_color);
        else
            f.fill_circle(polar(cx, cy, pos(clamp01(o.lo)), r - knob_metrics::k_ring_inset), 2.0f, o.range_color);
    }
    if (!o.ring || !(r - 0.5f > 0.0f)) return;
    juce::Path ring;
    ring.addEllipse(cx - (r - 0.5f), cy - (r - 0.5f), 2.0f * (r - 0.5f), 2.0f * (r - 0.5f));
    StrokeStyle style{1.0f, runtime::LineCap::round, runtime::LineJoin::round, {}};
    if (o.dashed) style.dash = {3.0f, 2.5f};
    f.stroke(ring, style, *o.ring);
}

}  // namespace

void build_knob_face(Frame& f, const KnobFaceKey& key, float cx, float cy, float r) {
    const float v = key.value;
    // Track and value arc.
    stroke_arc(f, cx, cy, r - 3.0f, pos(0.0f), pos(1.0f), k_round3, key.track);
    const float origin = key.bipolar ? 0.5f : 0.0f;
    if (std::abs(v - origin) > 0.001f)
        stroke_arc(f, cx, cy, r - 3.0f, pos(origin), pos(v), k_round3, key.disabled ? palette::inactive : key.color);
    // The well the face sits in, with its inner shadow.
    f.fill_circle({cx, cy}, r - 7.0f, palette::well);
    f.fill_circle({cx, cy}, r - 7.0f, vertical(cx, cy, r - 7.0f, {{0.0f, black(0.55f)}, {0.3f, black(0.0f)}}));
    // Face and its drop shadow (pressed in while dragged).
    const float fr = r - 8.5f;
    if (!key.active) f.fill_circle({cx, cy + 1.0f}, fr, black(0.45f));
    const float t = key.hot ? 0.08f : 0.0f;
    f.fill_circle({cx, cy}, fr,
                  vertical(cx, cy, fr,
                           {{0.0f, lerp_color(palette::raised_top, k_white, t)},
                            {1.0f, lerp_color(palette::raised_bottom, k_white, t)}}));
    // Rim: light on top, dark below.
    if (r - 9.0f > 0.0f) {
        juce::Path rim;
        rim.addEllipse(cx - (r - 9.0f), cy - (r - 9.0f), 2.0f * (r - 9.0f), 2.0f * (r - 9.0f));
        f.stroke(rim, {1.0f, runtime::LineCap::butt, runtime::LineJoin::miter, {}},
                 vertical(cx, cy, fr, {{0.0f, k_white.with_alpha(0.07f)}, {0.5f, black(0.0f)}, {1.0f, black(0.28f)}}));
    }
    // Pointer.
    if (fr > 0.0f) {
        const Point tip = polar(cx, cy, pos(v), 0.7f * fr);
        juce::Path pointer;
        pointer.startNewSubPath(cx, cy);
        pointer.lineTo(tip.x, tip.y);
        const Color c = key.disabled ? palette::hint_text : key.active ? key.color : palette::text;
        f.stroke(pointer, {2.0f, runtime::LineCap::round, runtime::LineJoin::round, {}}, c);
    }
    // The modulation overlay's standing part, over the face.
    if (key.overlay) build_overlay(f, *key.overlay, cx, cy, r);
}

void draw_knob(const Knob& k, const KnobState& s, juce::Graphics& g, const runtime::Rect& b,
               const runtime::DrawContext& context, bool cache_face) {
    const float d = std::isfinite(k.diameter) ? std::max(k.diameter, 0.0f) : 0.0f;
    const float r = d * 0.5f, cx = b.x + b.width * 0.5f, cy = b.y + r;
    const runtime::Rect square{cx - r, b.y, d, d};

    // Host modulation included; a non-finite value counts as 0 so the key still compares equal.
    const float v = clamp01(k.param.normalized_value());
    const bool dragging = s.dragging();
    const KnobFaceKey key{
        k.color,           v,      !k.disabled && (dragging || s.hover), !k.disabled && dragging, k.disabled, k.bipolar,
        overlay_key(k, s), k.track};
    const auto build = [&](Frame& f) { build_knob_face(f, key, cx, cy, r); };
    if (cache_face) {
        if (!s.face_key || !(*s.face_key == key)) {
            s.face_cache.clear();
            s.face_key = key;
        }
        s.face_cache.draw(g, square, build);
    } else {
        Frame face(square);
        build(face);
        std::move(face).into_geometry().draw(g);
    }

    // The live value moves with the modulation on every frame: a moving part over the picture.
    if (!k.disabled && k.mod_range && (k.live_value || k.live_source)) {
        context.draw_moving(g, [live = k.live_value, source = k.live_source, cx, cy, r](juce::Graphics& mg) {
            const std::optional<float> shown = source ? source() : live;
            if (!shown) return;
            const Point p = polar(cx, cy, pos(clamp01(*shown)), r - knob_metrics::k_ring_inset);
            constexpr float k_dot = 2.5f;
            // Working out what changed, the dot stands in by where it is.
            if (auto* print = runtime::DrawFingerprint::of(mg)) {
                karvel::Fnv1a inputs;
                inputs.mix_bits(p.x);
                inputs.mix_bits(p.y);
                print->stands_for(inputs.value,
                                  juce::Rectangle<float>(p.x - k_dot, p.y - k_dot, 2.0f * k_dot, 2.0f * k_dot));
                return;
            }
            draw::fill_dot(mg, p.x, p.y, k_dot, palette::text);
        });
    }

    if (!k.label && !k.show_value) return;
    // Each text line centred in its row under the face.
    const float text_top = b.y + d + knob_metrics::k_text_gap;
    const float line = knob_metrics::k_text_line_height;
    const bool active = !k.disabled && dragging;
    const Color value_color = k.disabled ? palette::hint_text : active ? k.color : palette::text;
    draw::draw_text(g, k.param.display_text(), {runtime::FontFamily::geist_mono, runtime::FontWeight::normal}, k.text_size,
                    cx, text_top + 0.5f * line, draw::TextAlign::center, value_color, context.viewport);
    if (k.label)
        draw::draw_text(g, *k.label, k.label_font, k.text_size, cx, text_top + 1.5f * line, draw::TextAlign::center,
                        k.disabled ? palette::hint_text : palette::dim_text, context.viewport);
}

void Knob::draw(const runtime::Tree& tree, juce::Graphics& g, const runtime::LayoutNode& layout,
                const runtime::DrawContext& context) const {
    draw_knob(*this, tree.state_as<KnobState>(), g, layout.bounds, context, true);
}

}  // namespace wendral::widgets
