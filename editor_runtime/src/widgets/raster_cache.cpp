#include "editor_runtime/src/widgets/raster_cache.h"

#include <cmath>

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
};

RasterCache::RasterCache() = default;
RasterCache::~RasterCache() = default;
RasterCache::RasterCache(RasterCache&&) noexcept = default;
RasterCache& RasterCache::operator=(RasterCache&&) noexcept = default;

void RasterCache::clear() const { picture_.reset(); }

void RasterCache::paint_directly(juce::Graphics& g, const Rect& bounds, const Painter& paint) const {
    if (!paint) return;
    ++paints_;
    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(clip_of(outset(bounds)));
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
        picture_ = std::move(p);
        ++paints_;
    }
    // Image pixel p lands on device pixel p + (x, y): a plain copy. Images take the current
    // colour's alpha as their opacity, so the caller's colour must not leak in.
    juce::Graphics::ScopedSaveState saved(g);
    g.setColour(juce::Colours::black);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed(picture_->image,
                           juce::AffineTransform::translation(static_cast<float>(picture_->x), static_cast<float>(picture_->y))
                               .scaled(1.0f / scale));
}

}  // namespace runtime
