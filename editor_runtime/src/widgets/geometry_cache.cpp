#include "editor_runtime/src/widgets/geometry_cache.h"

#include <atomic>
#include <cmath>

namespace runtime {

namespace {
std::atomic<std::uint64_t> next_cache_id{1};  // [any]

// Larger rasters than this are not worth their memory; such geometry is filled directly.
constexpr int max_raster_side = 2048;
}  // namespace

GeometryCache::GeometryCache() : id_(next_cache_id.fetch_add(1, std::memory_order_relaxed)) {}

void GeometryCache::clear() const {
    geometry_.reset();
    raster_.reset();
}

bool GeometryCache::holds(const Rect& bounds) const { return geometry_ && geometry_->bounds() == bounds; }

void GeometryCache::draw(juce::Graphics& g, const Rect& bounds, const std::function<void(Frame&)>& build) const {
    if (!holds(bounds)) {
        clear();
        Frame frame(bounds);
        if (build) build(frame);
        geometry_ = std::move(frame).into_geometry();
        ++builds_;
    }
    if (geometry_->empty()) return;

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const float x0 = std::floor(bounds.x * scale), y0 = std::floor(bounds.y * scale);
    const float x1 = std::ceil((bounds.x + bounds.width) * scale), y1 = std::ceil((bounds.y + bounds.height) * scale);
    const bool rasterisable = std::isfinite(scale) && scale > 0.0f && std::isfinite(x0) && std::isfinite(y0) &&
                              std::isfinite(x1) && std::isfinite(y1) && x1 - x0 >= 1.0f && y1 - y0 >= 1.0f &&
                              x1 - x0 <= max_raster_side && y1 - y0 <= max_raster_side &&
                              std::abs(x0) < 1.0e7f && std::abs(y0) < 1.0e7f;
    if (!rasterisable) {
        geometry_->draw(g);
        return;
    }
    if (!raster_ || raster_->scale != scale) {
        Raster r;
        r.scale = scale;
        r.x = static_cast<int>(x0);
        r.y = static_cast<int>(y0);
        r.image = juce::Image(juce::Image::ARGB, static_cast<int>(x1 - x0), static_cast<int>(y1 - y0), true,
                              juce::SoftwareImageType());
        {
            juce::Graphics ig(r.image);
            ig.addTransform(juce::AffineTransform::scale(scale).translated(-x0, -y0));
            geometry_->draw(ig);
        }
        raster_ = std::move(r);
        ++rasterisations_;
    }
    // Image pixel p lands on device pixel p + (x, y): a plain copy for the renderer. The
    // composed transform is an integer translation up to float error, which the low quality
    // setting rounds away instead of resampling. Images take the current colour's alpha as
    // their opacity, so the caller's colour must not leak in.
    juce::Graphics::ScopedSaveState saved(g);
    g.setColour(juce::Colours::black);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed(raster_->image, juce::AffineTransform::translation(static_cast<float>(raster_->x),
                                                                                static_cast<float>(raster_->y))
                                               .scaled(1.0f / scale));
}

}  // namespace runtime
