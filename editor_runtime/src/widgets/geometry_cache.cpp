#include "editor_runtime/src/widgets/geometry_cache.h"

#include <atomic>
#include <cmath>

#include "editor_runtime/src/widgets/draw_fingerprint.h"

namespace runtime {

namespace {
std::atomic<std::uint64_t> next_cache_id{1};  // [any]

// Larger rasters than this are not worth their memory; such geometry is filled directly.
constexpr int max_raster_side = 2048;

bool rasterisable(float scale, float x0, float y0, float x1, float y1) {
    return std::isfinite(scale) && scale > 0.0f && std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) &&
           std::isfinite(y1) && x1 - x0 >= 1.0f && y1 - y0 >= 1.0f && x1 - x0 <= max_raster_side &&
           y1 - y0 <= max_raster_side && std::abs(x0) < 1.0e7f && std::abs(y0) < 1.0e7f;
}
}  // namespace

GeometryCache::GeometryCache() : id_(next_cache_id.fetch_add(1, std::memory_order_relaxed)) {}

void GeometryCache::clear() const {
    geometry_.reset();
    raster_.reset();
}

bool GeometryCache::holds(const Rect& bounds) const { return geometry_ && geometry_->bounds() == bounds; }

namespace {
// The fingerprint of geometry rasterised at `scale`.
std::uint64_t print_of(const Geometry& geometry, float scale) {
    DrawFingerprint print(scale, {-(1 << 24), -(1 << 24), 1 << 25, 1 << 25});
    juce::Graphics g(print);
    geometry.draw(g);
    return print.value();
}
}  // namespace

void GeometryCache::fingerprint(juce::Graphics& g, const Rect& bounds, const std::function<void(Frame&)>& build) const {
    DrawFingerprint& print = *DrawFingerprint::of(g);
    print.fold(std::uint64_t{0x67656f6d00000000ull});
    print.fold(juce::Rectangle<float>(bounds.x, bounds.y, bounds.width, bounds.height));
    std::optional<Geometry> fresh;
    if (!holds(bounds)) {
        Frame frame(bounds);
        if (build) build(frame);
        fresh = std::move(frame).into_geometry();
    }
    const Geometry& geometry = fresh ? *fresh : *geometry_;
    if (geometry.empty()) return;
    const float scale = print.getPhysicalPixelScaleFactor();
    const float x0 = std::floor(bounds.x * scale), y0 = std::floor(bounds.y * scale);
    const float x1 = std::ceil((bounds.x + bounds.width) * scale), y1 = std::ceil((bounds.y + bounds.height) * scale);
    if (!rasterisable(scale, x0, y0, x1, y1)) {
        print.fold(std::uint64_t{2});
        geometry.draw(g);
        return;
    }
    // A raster, kept or made anew, lands the same for the same geometry.
    print.fold(std::uint64_t{1});
    print.fold(!fresh && raster_ && raster_->scale == scale ? raster_->print : print_of(geometry, scale));
}

void GeometryCache::draw(juce::Graphics& g, const Rect& bounds, const std::function<void(Frame&)>& build) const {
    if (DrawFingerprint::of(g)) {
        fingerprint(g, bounds, build);
        return;
    }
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
    if (!rasterisable(scale, x0, y0, x1, y1)) {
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
        r.print = print_of(*geometry_, scale);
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
    g.drawImageTransformed(raster_->image,
                           juce::AffineTransform::translation(static_cast<float>(raster_->x), static_cast<float>(raster_->y))
                               .scaled(1.0f / scale));
}

}  // namespace runtime
