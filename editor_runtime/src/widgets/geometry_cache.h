#pragma once
// A cache of drawn geometry that a widget keeps in its state: the geometry recorded in a frame
// (see frame.h) together with the rectangle it was drawn for. While the cache holds geometry
// for the same rectangle, drawing reuses it without recording again; a moved or resized
// rectangle, or an explicit clear (the widget's inputs changed), records it anew.
//
// Redrawing cached geometry blits a raster of it: the layers are rasterised once per device
// scale into an image aligned to the device pixel grid and then copied, which costs a small
// fraction of filling the paths again (three gradients, antialiased edges). The recorded
// layers stay, so a new device scale (zoom, host scale) rasterises again without recording.
// The alignment assumes the logical origin sits on a device pixel, as the editor window and
// the headless renderer set it up; under another translation the image lands on the nearest
// device pixel.
//
// GUI thread only. Drawing goes through a const cache (widget states are const while they
// draw), so the cached contents are mutable.
#include <cstdint>
#include <functional>
#include <optional>

#include "editor_runtime/src/widgets/frame.h"

namespace runtime {

class GeometryCache {
public:
    GeometryCache();
    GeometryCache(GeometryCache&&) noexcept = default;
    GeometryCache& operator=(GeometryCache&&) noexcept = default;
    GeometryCache(const GeometryCache&) = delete;
    GeometryCache& operator=(const GeometryCache&) = delete;

    // Identity of this cache, unique in the process; kept across clears and moves.
    std::uint64_t id() const { return id_; }

    // Forgets the geometry and releases its memory.
    void clear() const;
    // Whether geometry recorded for exactly these bounds is held.
    bool holds(const Rect& bounds) const;
    // Draws the geometry cached for `bounds`; records it first through `build` when the cache
    // is empty or holds geometry for other bounds.
    void draw(juce::Graphics& g, const Rect& bounds, const std::function<void(Frame&)>& build) const;

    // How often geometry was recorded and rasterised since construction (diagnostics, tests).
    std::uint64_t builds() const { return builds_; }
    std::uint64_t rasterisations() const { return rasterisations_; }

private:
    struct Raster {
        juce::Image image;
        float scale = 0.0f;
        std::uint64_t print = 0;  // the fingerprint of the geometry drawn into it
        int x = 0;                // device position of the image's top-left pixel
        int y = 0;
    };

    // Folds into a fingerprint canvas what draw would put on the canvas (see DrawFingerprint)
    // without recording or rasterising anything.
    void fingerprint(juce::Graphics& g, const Rect& bounds, const std::function<void(Frame&)>& build) const;

    std::uint64_t id_;
    mutable std::optional<Geometry> geometry_;
    mutable std::optional<Raster> raster_;
    mutable std::uint64_t builds_ = 0;
    mutable std::uint64_t rasterisations_ = 0;
};

}  // namespace runtime
