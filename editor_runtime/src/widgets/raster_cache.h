#pragma once
// A picture of what a widget painted, kept at device resolution. While the bounds, the device
// scale and the caller's key stay the same, drawing again copies the picture instead of
// painting it; the key names the inputs the picture shows (a display's settings), so a changed
// input paints anew. For displays whose still part (background, grid, labels, curves) costs
// more to paint than to copy; what moves (a hovered handle) is painted on top each time.
//
// Any drawing works inside the picture (text, gradients, quads), unlike the geometry cache,
// which records paths only. The picture covers the bounds and a margin of k_outset around
// them (a panel's highlight line just below its edge); painting further out is clipped, also
// when bounds beyond the largest picture side are painted directly every time. The picture is
// aligned to the device pixel grid as the geometry cache's raster is.
//
// GUI thread only. Widget states are const while they draw, so the contents are mutable.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "editor_runtime/src/core/geometry.h"
#include "editor_runtime/src/core/opaque_cover.h"

namespace juce {
class Graphics;
}

namespace runtime {

class RasterCache {
public:
    RasterCache();
    ~RasterCache();
    RasterCache(RasterCache&&) noexcept;
    RasterCache& operator=(RasterCache&&) noexcept;

    using Painter = std::function<void(juce::Graphics&)>;
    static constexpr float k_outset = 2.0f;  // logical pixels kept around the bounds

    // Copies the picture held for these bounds at the canvas's device scale; paints it first
    // through `paint` (in logical coordinates, as if drawing straight into `g`) when none is held.
    void draw(juce::Graphics& g, const Rect& bounds, const Painter& paint) const;
    // Forgets the picture.
    void clear() const;
    // Paints through `paint` straight onto the canvas, clipped as a picture would be; keeps
    // nothing. Bounds that are not numbers paint nothing.
    void paint_directly(juce::Graphics& g, const Rect& bounds, const Painter& paint) const;
    bool holds(const Rect& bounds) const;
    // Adds the device pixels that drawing these bounds at the cover's scale paints with opaque
    // colour from the picture held (a large rectangle of its opaque pixels); none when no
    // picture is held for them, as drawing would paint one anew.
    void opaque_cover(const Rect& bounds, OpaqueCover& cover) const;
    // How often a picture was painted (diagnostics, tests).
    std::uint64_t paints() const { return paints_; }
    // While one lives, the window is painted one changed part after another (GUI thread): a
    // cache drawn again in a later part of the same paint paints what it painted in the earlier
    // one, and a drawing painted straight onto the canvas does not count as drawn twice.
    class PaintInParts {
    public:
        PaintInParts();
        ~PaintInParts();
        PaintInParts(const PaintInParts&) = delete;
        PaintInParts& operator=(const PaintInParts&) = delete;
    };
    // The paint in parts under way (0: none).
    static std::uint64_t paint_in_parts();
    // When `g` is a fingerprint canvas (see DrawFingerprint): folds in what drawing would put
    // on the canvas, without changing this cache, and returns true: the fingerprint of the
    // picture's content (the one held for these bounds at this scale when `keep`, else what
    // `paint` would paint into a new one), or, when it would paint straight onto the canvas
    // (`direct`), what it paints. Returns false for any other canvas.
    bool fingerprint_only(juce::Graphics& g, const Rect& bounds, const Painter& paint, bool keep, bool direct) const;

private:
    struct Picture;
    mutable std::unique_ptr<Picture> picture_;
    mutable std::uint64_t paints_ = 0;
};

// What a keyed cache does while its key changes on every draw (a drag moving a display's
// inputs each frame): keep making pictures, or paint straight onto the canvas, which costs one
// paint instead of a paint and a copy, and make the picture again at the first draw whose key
// stays. Or, stricter, paint straight onto the canvas at every new key (the first draw too) and
// make a picture only of a key drawn twice in a row: a drawing that changes once costs no more
// than painting it.
enum class WhileMoving : std::uint8_t { keep_picture, paint_directly, picture_when_repeated };

// A raster cache that forgets its picture whenever the key differs from the last one drawn.
// Keys compare with ==; a key holding NaN never equals, so it paints every time.
template <typename Key>
class KeyedRasterCache {
public:
    explicit KeyedRasterCache(WhileMoving moving = WhileMoving::keep_picture) : policy_(moving) {}

    void draw(juce::Graphics& g, const Rect& bounds, const Key& key, const RasterCache::Painter& paint) const {
        const bool same = key_ && *key_ == key;
        const bool direct =
            !same && ((moving_ && policy_ == WhileMoving::paint_directly) || policy_ == WhileMoving::picture_when_repeated);
        if (raster_.fingerprint_only(g, bounds, paint, same, direct)) return;
        const std::uint64_t part_of = RasterCache::paint_in_parts();
        if (part_of != 0 && part_of == paint_ && same && moving_) {
            raster_.paint_directly(g, bounds, paint);
            return;
        }
        paint_ = part_of;
        if (!same) {
            raster_.clear();
            key_ = key;
            if (direct) {
                moving_ = true;
                raster_.paint_directly(g, bounds, paint);
                return;
            }
        }
        moving_ = !same;
        raster_.draw(g, bounds, paint);
    }
    // Adds the device pixels that a draw with these bounds and key would paint with opaque
    // colour from the picture held: none unless the key is the one last drawn (a new key
    // paints anew, perhaps straight onto the canvas) and the picture is held for the bounds.
    void opaque_cover(const Rect& bounds, const Key& key, OpaqueCover& cover) const {
        if (key_ && *key_ == key) raster_.opaque_cover(bounds, cover);
    }
    void clear() const {
        raster_.clear();
        key_.reset();
        moving_ = false;
    }
    std::uint64_t paints() const { return raster_.paints(); }

private:
    WhileMoving policy_;
    mutable std::optional<Key> key_;
    mutable bool moving_ = false;      // the last draw came with a new key
    mutable std::uint64_t paint_ = 0;  // the paint in parts of the last draw
    RasterCache raster_;
};

}  // namespace runtime
