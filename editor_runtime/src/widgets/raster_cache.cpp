#include "editor_runtime/src/widgets/raster_cache.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <juce_graphics/juce_graphics.h>

namespace runtime {

namespace {
// Larger pictures are not worth their memory; such widgets paint directly.
constexpr float max_picture_side = 2048.0f;

Rect outset(const Rect& r) {
    const float m = RasterCache::k_outset;
    return {r.x - m, r.y - m, r.width + 2.0f * m, r.height + 2.0f * m};
}
juce::Rectangle<int> clip_of(const Rect& r) {
    return juce::Rectangle<float>(r.x, r.y, r.width, r.height).getSmallestIntegerContainer();
}
}  // namespace

struct RasterCache::Picture {
    Rect bounds;
    float scale = 0.0f;
    int x = 0;  // device position of the image's top-left pixel
    int y = 0;
    juce::Image image;
    // The opaque middle of the picture (a display's panel, say) as an image without alpha, and
    // where it lies in `image`: copied pixel for pixel instead of blended, which the software
    // renderer does several times faster. Empty when the picture has no large opaque part.
    juce::Image core;
    juce::Rectangle<int> core_area;
};

namespace {

// The pixels of a row around column `mid` whose alpha is full: [left, right), empty when the
// pixel at `mid` is not opaque.
std::pair<int, int> opaque_run(const juce::Image::BitmapData& d, int y, int mid) {
    const auto opaque = [&](int x) { return d.getPixelPointer(x, y)[juce::PixelARGB::indexA] == 0xff; };
    if (!opaque(mid)) return {mid, mid};
    int left = mid, right = mid + 1;
    while (left > 0 && opaque(left - 1)) --left;
    while (right < d.width && opaque(right)) ++right;
    return {left, right};
}

// The largest band of rows around the middle whose opaque runs overlap, cut to their common
// columns; empty when that is small or a small part of the picture.
juce::Rectangle<int> opaque_core(const juce::Image& image) {
    const juce::Image::BitmapData d(image, juce::Image::BitmapData::readOnly);
    const int w = d.width, h = d.height, mid_x = w / 2, mid_y = h / 2;
    if (w < 16 || h < 8) return {};
    auto [left, right] = opaque_run(d, mid_y, mid_x);
    int top = mid_y, bottom = mid_y + 1;
    const auto grow = [&](int y) {
        const auto [l, r] = opaque_run(d, y, mid_x);
        const int nl = std::max(left, l), nr = std::min(right, r);
        // Keep a row only while the band's area grows by it.
        if (nr - nl <= 0 || (nr - nl) * (bottom - top + 1) < (right - left) * (bottom - top)) return false;
        left = nl;
        right = nr;
        return true;
    };
    while (top > 0 && grow(top - 1)) --top;
    while (bottom < h && grow(bottom)) ++bottom;
    const juce::Rectangle<int> core(left, top, right - left, bottom - top);
    const bool worth = core.getWidth() >= 16 && core.getHeight() >= 8 && 4 * core.getWidth() * core.getHeight() >= w * h;
    return worth ? core : juce::Rectangle<int>();
}

}  // namespace

RasterCache::RasterCache() = default;
RasterCache::~RasterCache() = default;
RasterCache::RasterCache(RasterCache&&) noexcept = default;
RasterCache& RasterCache::operator=(RasterCache&&) noexcept = default;

void RasterCache::clear() const { picture_.reset(); }

void RasterCache::paint_directly(juce::Graphics& g, const Rect& bounds, const Painter& paint) const {
    const Rect area = outset(bounds);
    // Bounds that are not numbers (or beyond any canvas) have nothing to show and no clip.
    const bool drawable = std::abs(area.x) < 1.0e9f && std::abs(area.y) < 1.0e9f && area.width < 1.0e9f &&
                          area.height < 1.0e9f && area.width >= 0.0f && area.height >= 0.0f;
    if (!paint || !drawable) return;
    ++paints_;
    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(clip_of(area));
    paint(g);
}

bool RasterCache::holds(const Rect& bounds) const { return picture_ && picture_->bounds == bounds; }

void RasterCache::draw(juce::Graphics& g, const Rect& bounds, const Painter& paint) const {
    if (!paint) return;
    const Rect area = outset(bounds);
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const float x0 = std::floor(area.x * scale), y0 = std::floor(area.y * scale);
    const float x1 = std::ceil((area.x + area.width) * scale), y1 = std::ceil((area.y + area.height) * scale);
    const bool cacheable = std::isfinite(scale) && scale > 0.0f && std::isfinite(x0) && std::isfinite(y0) &&
                           std::isfinite(x1) && std::isfinite(y1) && x1 - x0 >= 1.0f && y1 - y0 >= 1.0f &&
                           x1 - x0 <= max_picture_side && y1 - y0 <= max_picture_side && std::abs(x0) < 1.0e7f &&
                           std::abs(y0) < 1.0e7f;
    if (!cacheable) {
        picture_.reset();
        paint_directly(g, bounds, paint);
        return;
    }
    if (!picture_ || picture_->bounds != bounds || picture_->scale != scale) {
        auto p = std::make_unique<Picture>();
        p->bounds = bounds;
        p->scale = scale;
        p->x = static_cast<int>(x0);
        p->y = static_cast<int>(y0);
        p->image = juce::Image(juce::Image::ARGB, static_cast<int>(x1 - x0), static_cast<int>(y1 - y0), true,
                               juce::SoftwareImageType());
        {
            juce::Graphics ig(p->image);
            ig.addTransform(juce::AffineTransform::scale(scale).translated(-x0, -y0));
            ig.reduceClipRegion(clip_of(area));
            paint(ig);
        }
        p->core_area = opaque_core(p->image);
        if (!p->core_area.isEmpty()) p->core = p->image.getClippedImage(p->core_area).convertedToFormat(juce::Image::RGB);
        picture_ = std::move(p);
        ++paints_;
    }
    // Image pixel p lands on device pixel p + (x, y): a plain copy. Images take the current
    // colour's alpha as their opacity, so the caller's colour must not leak in. In device pixels
    // (the runtime draws with a plain scale), the opaque core is copied and the rest blended.
    juce::Graphics::ScopedSaveState saved(g);
    g.setColour(juce::Colours::black);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    g.addTransform(juce::AffineTransform::scale(1.0f / scale));
    const Picture& p = *picture_;
    if (!p.core.isValid()) {
        g.drawImageAt(p.image, p.x, p.y);
        return;
    }
    const juce::Rectangle<int> core = p.core_area.translated(p.x, p.y);
    {
        juce::Graphics::ScopedSaveState rim(g);
        g.excludeClipRegion(core);
        g.drawImageAt(p.image, p.x, p.y);
    }
    g.reduceClipRegion(core);
    g.drawImageAt(p.core, core.getX(), core.getY());
}

}  // namespace runtime
