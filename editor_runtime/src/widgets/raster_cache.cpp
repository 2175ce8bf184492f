#include "editor_runtime/src/widgets/raster_cache.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "editor_runtime/src/widgets/draw_fingerprint.h"

namespace runtime {

namespace {
// Larger pictures are not worth their memory; such widgets paint directly.
constexpr float max_picture_side = 2048.0f;
// Opaque rectangles smaller than this (device pixels) are not reported as covering what lies
// under them: leaving them out of a fill would cost more calls than it saves.
constexpr long k_min_cover_pixels = 256;

Rect outset(const Rect& r) {
    const float m = RasterCache::k_outset;
    return {r.x - m, r.y - m, r.width + 2.0f * m, r.height + 2.0f * m};
}
juce::Rectangle<int> clip_of(const Rect& r) {
    return juce::Rectangle<float>(r.x, r.y, r.width, r.height).getSmallestIntegerContainer();
}
}  // namespace

// A part of a picture and where it lies in the picture: an image, or a rectangle of one opaque
// colour (no image), filled rather than copied.
struct RasterCachePiece {
    juce::Image image;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    juce::uint32 colour = 0;  // premultiplied ARGB of a rectangle of one colour
    bool opaque = false;      // every pixel of the image has full alpha
    // The image without alpha, made when first needed: the renderer copies it several times
    // faster than it blends one with alpha (see copy_opaque_image for the common case).
    mutable juce::Image rgb;
};

struct RasterCache::Picture {
    Rect bounds;
    float scale = 0.0f;
    std::uint64_t print = 0;  // the fingerprint of what was painted into it
    int x = 0;                // device position of the image's top-left pixel
    int y = 0;
    juce::Image image;
    // The picture in pieces by what drawing them takes: rectangles of one opaque colour (the
    // plain parts of a display's panel) are filled, which costs the software renderer a
    // fraction of a copy; other opaque pieces are copied row by row onto a plain software canvas
    // (else drawn from images without alpha, several times faster than blending); pieces with
    // translucent pixels are blended; fully transparent
    // ones (the margins, the gaps between a display's rows of labels) are left out, as
    // blending them changes no pixel.
    std::vector<RasterCachePiece> pieces;
    // A rectangle of opaque pixels (see opaque_box_of), found when first asked for.
    mutable std::optional<PixelBox> opaque_box;
};

namespace {

enum class RasterCover : std::uint8_t { clear, opaque, partial, solid };

// A picture that breaks into more pieces than this (a fine pattern) would spend more on drawing
// calls than it saves. A rectangle of one colour costs far less a call than an image, and
// saves far more a pixel: a cut with them may hold more of both.
constexpr std::size_t k_max_pieces = 256;
constexpr std::size_t k_max_pieces_with_solids = 1024;
constexpr std::size_t k_max_images_with_solids = 512;

// Cuts a picture into bands of a few rows; in each band, runs of columns whose pixels are all
// one opaque colour (when `solids`), all opaque, all fully transparent, or neither (runs too
// narrow to be worth a drawing call of their own are counted as neither: blending them is
// right, only slower); runs over the same columns of one kind (and colour) down the bands join
// into one piece. Returns the pieces to draw: rectangles of one colour, the others as parts of
// the picture, opaque ones marked so; transparent ones are left out. None when the
// picture breaks into more pieces than is worth it.
std::optional<std::vector<RasterCachePiece>> raster_pieces_of(const juce::Image& image, bool solids) {
    constexpr int k_band = 4;      // rows
    constexpr int k_min_run = 24;  // columns
    struct Run {
        int x0, x1, y0, y1;
        RasterCover cover;
        juce::uint32 colour = 0;
        bool extended = false;
    };
    const std::size_t max_pieces = solids ? k_max_pieces_with_solids : k_max_pieces;
    std::vector<Run> closed, open, band, next;
    std::vector<std::uint8_t> opaque, clear, plain;  // per column of the band
    std::vector<juce::uint32> colour;                // per column: its top pixel
    std::vector<int> same_run;                       // per column: see below
    {
        const juce::Image::BitmapData d(image, juce::Image::BitmapData::readOnly);
        const auto w = static_cast<std::size_t>(std::max(d.width, 0));
        opaque.resize(w);
        clear.resize(w);
        plain.resize(w);
        colour.resize(w);
        same_run.resize(w);
        const auto cover_at = [&](int x) {
            const auto i = static_cast<std::size_t>(x);
            return opaque[i] ? RasterCover::opaque : clear[i] ? RasterCover::clear : RasterCover::partial;
        };
        for (int by = 0; by < d.height; by += k_band) {
            const int bh = std::min(k_band, d.height - by);
            // What each column of the band holds, row by row (the picture is ARGB).
            std::fill(opaque.begin(), opaque.end(), std::uint8_t{1});
            std::fill(clear.begin(), clear.end(), std::uint8_t{1});
            std::fill(plain.begin(), plain.end(), std::uint8_t{1});
            const auto* top = reinterpret_cast<const juce::PixelARGB*>(d.getLinePointer(by));
            for (std::size_t x = 0; x < w; ++x) colour[x] = top[x].getNativeARGB();
            for (int y = by; y < by + bh; ++y) {
                const auto* row = reinterpret_cast<const juce::PixelARGB*>(d.getLinePointer(y));
                for (std::size_t x = 0; x < w; ++x) {
                    const juce::uint32 argb = row[x].getNativeARGB();
                    opaque[x] &= static_cast<std::uint8_t>((argb >> 24) == 0xff);
                    clear[x] &= static_cast<std::uint8_t>(argb == 0);
                    plain[x] &= static_cast<std::uint8_t>(argb == colour[x]);
                }
            }
            // How many columns from each one on hold its colour all the way down the band.
            for (std::size_t x = w; x-- > 0;) {
                const bool one = solids && opaque[x] && plain[x];
                same_run[x] = !one                                                             ? 0
                              : x + 1 < w && same_run[x + 1] > 0 && colour[x + 1] == colour[x] ? same_run[x + 1] + 1
                                                                                               : 1;
            }
            const auto solid_at = [&](int x) { return same_run[static_cast<std::size_t>(x)] >= k_min_run; };
            band.clear();
            for (int x = 0; x < d.width;) {
                if (solid_at(x)) {
                    const int end = x + same_run[static_cast<std::size_t>(x)];
                    band.push_back({x, end, by, by + bh, RasterCover::solid, colour[static_cast<std::size_t>(x)]});
                    x = end;
                    continue;
                }
                const RasterCover c = cover_at(x);
                int end = x + 1;
                // An opaque run stops where a run of one colour starts.
                while (end < d.width && cover_at(end) == c && !solid_at(end)) ++end;
                // Opaque columns beside a run of one colour stay opaque however few: blending
                // them costs more than the drawing call of their own piece.
                const bool beside_solid =
                    c == RasterCover::opaque &&
                    ((!band.empty() && band.back().cover == RasterCover::solid) || (end < d.width && solid_at(end)));
                const RasterCover kept = end - x >= k_min_run || beside_solid ? c : RasterCover::partial;
                if (!band.empty() && band.back().cover == kept && kept == RasterCover::partial)
                    band.back().x1 = end;
                else
                    band.push_back({x, end, by, by + bh, kept});
                x = end;
            }
            for (Run& o : open) o.extended = false;
            next.clear();
            for (const Run& r : band) {
                if (r.cover == RasterCover::clear) continue;
                auto same = std::find_if(open.begin(), open.end(), [&](const Run& o) {
                    return !o.extended && o.x0 == r.x0 && o.x1 == r.x1 && o.cover == r.cover && o.colour == r.colour;
                });
                if (same != open.end()) {
                    same->extended = true;
                    next.push_back({same->x0, same->x1, same->y0, by + bh, same->cover, same->colour});
                } else {
                    next.push_back(r);
                }
            }
            for (const Run& o : open)
                if (!o.extended) closed.push_back(o);
            std::swap(open, next);
            if (closed.size() + open.size() > max_pieces) return std::nullopt;
        }
    }
    closed.insert(closed.end(), open.begin(), open.end());
    if (closed.size() > max_pieces) return std::nullopt;
    const auto images =
        std::count_if(closed.begin(), closed.end(), [](const Run& r) { return r.cover != RasterCover::solid; });
    if (solids && static_cast<std::size_t>(images) > k_max_images_with_solids) return std::nullopt;
    std::vector<RasterCachePiece> pieces;
    pieces.reserve(closed.size());
    for (const Run& r : closed) {
        const int w = r.x1 - r.x0, h = r.y1 - r.y0;
        if (r.cover == RasterCover::solid) {
            pieces.push_back({juce::Image(), r.x0, r.y0, w, h, r.colour, false, {}});
            continue;
        }
        juce::Image part = image.getClippedImage({r.x0, r.y0, w, h});
        pieces.push_back({std::move(part), r.x0, r.y0, w, h, 0, r.cover == RasterCover::opaque, {}});
    }
    return pieces;
}

// A rectangle of the picture whose pixels are all opaque: the longest opaque run of its middle
// row, grown up and down while the rows stay opaque across it (a display's panel, away from
// its rounded corners). Drawing the picture replaces those pixels outright, whichever piece
// holds them: a fill of their colour, a copy, or a blend of a pixel whose alpha is full. One
// box, not the many opaque pieces, so that a fill leaving it out stays a few rectangles; and
// only its own pixels are read, so finding it costs little more than the box's area.
PixelBox opaque_box_of(const juce::Image& image) {
    const juce::Image::BitmapData d(image, juce::Image::BitmapData::readOnly);
    if (d.width <= 0 || d.height <= 0) return {};
    const auto row = [&](int y) { return reinterpret_cast<const juce::PixelARGB*>(d.getLinePointer(y)); };
    const int middle = d.height / 2;
    const juce::PixelARGB* m = row(middle);
    int best_x0 = 0, best_x1 = 0;
    for (int x = 0; x < d.width;) {
        if (m[x].getAlpha() != 255) {
            ++x;
            continue;
        }
        int end = x + 1;
        while (end < d.width && m[end].getAlpha() == 255) ++end;
        if (end - x > best_x1 - best_x0) best_x0 = x, best_x1 = end;
        x = end;
    }
    if (best_x1 <= best_x0) return {};
    const auto opaque_across = [&](int y) {
        const juce::PixelARGB* r = row(y);
        for (int x = best_x0; x < best_x1; ++x)
            if (r[x].getAlpha() != 255) return false;
        return true;
    };
    int y0 = middle, y1 = middle + 1;
    while (y0 > 0 && opaque_across(y0 - 1)) --y0;
    while (y1 < d.height && opaque_across(y1)) ++y1;
    return {best_x0, y0, best_x1, y1};
}

// The software canvas keeps its current state (image, clip, transform, fill) in a protected
// member; this names it.
struct SoftwareCanvasState : juce::LowLevelGraphicsSoftwareRenderer {
    using juce::LowLevelGraphicsSoftwareRenderer::stack;
};

// Puts an image whose pixels all have full alpha at (x, y) of the current transform onto a
// software canvas clipped by whole-pixel rectangles, row by row: the pixels drawImageAt gives
// there (the renderer replaces a pixel with an opaque one at full coverage), without its walk
// through an edge table per row. Returns false, drawing nothing, where the renderer would do
// more than copy: another canvas, a clip with partial pixels, a position off whole pixels, an
// opacity.
bool copy_opaque_image(juce::Graphics& g, const juce::Image& image, int x, int y) {
    auto* canvas = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*>(&g.getInternalContext());
    if (!canvas || image.getFormat() != juce::Image::ARGB) return false;
    auto& state = *(canvas->*(&SoftwareCanvasState::stack));
    using Rectangles =
        juce::RenderingHelpers::ClipRegions<juce::RenderingHelpers::SoftwareRendererSavedState>::RectangleListRegion;
    if (state.clip == nullptr) return true;  // nothing shows
    const auto* rectangles = dynamic_cast<const Rectangles*>(state.clip.get());
    if (!rectangles || !state.fillType.isColour() || state.fillType.colour.getAlpha() != 255) return false;
    const juce::Image::PixelFormat format = state.image.getFormat();
    if (format != juce::Image::ARGB && format != juce::Image::RGB) return false;
    // Where the renderer puts the image, as it rounds it.
    const auto t =
        state.transform.getTransformWith(juce::AffineTransform::translation(static_cast<float>(x), static_cast<float>(y)));
    constexpr float tolerance = 0.002f;
    if (!(std::abs(t.mat01) < tolerance && std::abs(t.mat10) < tolerance && std::abs(t.mat00 - 1.0f) < tolerance &&
          std::abs(t.mat11 - 1.0f) < tolerance))
        return false;
    int tx = static_cast<int>(t.getTranslationX() * 256.0f), ty = static_cast<int>(t.getTranslationY() * 256.0f);
    if (state.interpolationQuality != juce::Graphics::lowResamplingQuality && ((tx | ty) & 224) != 0) return false;
    tx = (tx + 128) >> 8;
    ty = (ty + 128) >> 8;
    const auto area =
        juce::Rectangle<int>(tx, ty, image.getWidth(), image.getHeight()).getIntersection(state.image.getBounds());
    if (area.isEmpty()) return true;
    const juce::Image::BitmapData src(image, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dest(state.image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                 juce::Image::BitmapData::readWrite);
    for (const juce::Rectangle<int>& r : rectangles->clip) {
        const auto part = r.getIntersection(area);
        for (int row = part.getY(); row < part.getBottom(); ++row) {
            juce::uint8* d = dest.getPixelPointer(part.getX() - area.getX(), row - area.getY());
            const juce::uint8* s = src.getPixelPointer(part.getX() - tx, row - ty);
            if (format == juce::Image::ARGB && dest.pixelStride == 4) {
                // Opaque premultiplied pixels are their own values.
                std::memcpy(d, s, static_cast<std::size_t>(part.getWidth()) * 4);
                continue;
            }
            for (int i = 0; i < part.getWidth(); ++i, d += dest.pixelStride, s += src.pixelStride) {
                const auto& p = *reinterpret_cast<const juce::PixelARGB*>(s);
                if (format == juce::Image::ARGB)
                    reinterpret_cast<juce::PixelARGB*>(d)->set(p);
                else
                    reinterpret_cast<juce::PixelRGB*>(d)->set(p);
            }
        }
    }
    return true;
}

// The pieces of a picture: with rectangles of one colour where it has them, else without
// (their finer cut can run past the limit where the coarser one does not), else the picture
// blended whole.
std::vector<RasterCachePiece> raster_pieces_of(const juce::Image& image) {
    if (auto pieces = raster_pieces_of(image, true)) return std::move(*pieces);
    if (auto pieces = raster_pieces_of(image, false)) return std::move(*pieces);
    return {{image, 0, 0, image.getWidth(), image.getHeight(), 0, false, {}}};
}

}  // namespace

RasterCache::RasterCache() = default;
RasterCache::~RasterCache() = default;
RasterCache::RasterCache(RasterCache&&) noexcept = default;
RasterCache& RasterCache::operator=(RasterCache&&) noexcept = default;

void RasterCache::clear() const { picture_.reset(); }

namespace {
std::uint64_t paints_in_parts = 0;
bool painting_in_parts = false;
}  // namespace

RasterCache::PaintInParts::PaintInParts() {
    ++paints_in_parts;
    painting_in_parts = true;
}
RasterCache::PaintInParts::~PaintInParts() { painting_in_parts = false; }
std::uint64_t RasterCache::paint_in_parts() { return painting_in_parts ? paints_in_parts : 0; }

namespace {

// The device pixels a picture of these bounds takes at `scale`, when it may be kept.
std::optional<PixelBox> picture_box(const Rect& bounds, float scale) {
    const Rect area = outset(bounds);
    const float x0 = std::floor(area.x * scale), y0 = std::floor(area.y * scale);
    const float x1 = std::ceil((area.x + area.width) * scale), y1 = std::ceil((area.y + area.height) * scale);
    const bool cacheable = std::isfinite(scale) && scale > 0.0f && std::isfinite(x0) && std::isfinite(y0) &&
                           std::isfinite(x1) && std::isfinite(y1) && x1 - x0 >= 1.0f && y1 - y0 >= 1.0f &&
                           x1 - x0 <= max_picture_side && y1 - y0 <= max_picture_side && std::abs(x0) < 1.0e7f &&
                           std::abs(y0) < 1.0e7f;
    if (!cacheable) return std::nullopt;
    return PixelBox{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1)};
}

// The fingerprint of what `paint` draws into a picture of these bounds at `scale`.
std::uint64_t print_of(const Rect& bounds, float scale, const RasterCache::Painter& paint) {
    DrawFingerprint print(scale, clip_of(outset(bounds)));
    juce::Graphics g(print);
    paint(g);
    return print.value();
}

}  // namespace

bool RasterCache::fingerprint_only(juce::Graphics& g, const Rect& bounds, const Painter& paint, bool keep,
                                   bool direct) const {
    DrawFingerprint* print = DrawFingerprint::of(g);
    if (!print) return false;
    if (!paint) return true;
    print->fold(std::uint64_t{0x7261737465720000ull});
    print->fold(juce::Rectangle<float>(bounds.x, bounds.y, bounds.width, bounds.height));
    const float scale = print->getPhysicalPixelScaleFactor();
    // A picture, held or painted anew, lands the same for the same content.
    if (!direct && picture_box(bounds, scale)) {
        print->fold(std::uint64_t{1});
        const bool held = keep && picture_ && picture_->bounds == bounds && picture_->scale == scale;
        print->fold(held ? picture_->print : print_of(bounds, scale, paint));
        return true;
    }
    // Straight onto the canvas.
    print->fold(std::uint64_t{2});
    const Rect area = outset(bounds);
    if (!(std::abs(area.x) < 1.0e9f && std::abs(area.y) < 1.0e9f && area.width < 1.0e9f && area.height < 1.0e9f &&
          area.width >= 0.0f && area.height >= 0.0f))
        return true;
    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(clip_of(area));
    paint(g);
    return true;
}

void RasterCache::paint_directly(juce::Graphics& g, const Rect& bounds, const Painter& paint) const {
    if (fingerprint_only(g, bounds, paint, false, true)) return;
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

void RasterCache::opaque_cover(const Rect& bounds, OpaqueCover& cover) const {
    if (!picture_ || picture_->bounds != bounds || picture_->scale != cover.scale) return;
    // The pieces land through the canvas's scale and its inverse: pixel for pixel only when
    // the two multiply to exactly one.
    const float s = cover.scale;
    if (s * (1.0f / s) != 1.0f || (1.0f / s) * s != 1.0f) return;
    const Picture& p = *picture_;
    if (!p.opaque_box) p.opaque_box = opaque_box_of(p.image);
    const PixelBox& o = *p.opaque_box;
    if (static_cast<long>(o.x1 - o.x0) * (o.y1 - o.y0) < k_min_cover_pixels) return;
    cover.boxes.push_back({p.x + o.x0, p.y + o.y0, p.x + o.x1, p.y + o.y1});
}

void RasterCache::draw(juce::Graphics& g, const Rect& bounds, const Painter& paint) const {
    if (fingerprint_only(g, bounds, paint, true, false) || !paint) return;
    const Rect area = outset(bounds);
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const std::optional<PixelBox> box = picture_box(bounds, scale);
    if (!box) {
        picture_.reset();
        paint_directly(g, bounds, paint);
        return;
    }
    if (!picture_ || picture_->bounds != bounds || picture_->scale != scale) {
        const auto x0 = static_cast<float>(box->x0), y0 = static_cast<float>(box->y0);
        auto p = std::make_unique<Picture>();
        p->bounds = bounds;
        p->scale = scale;
        p->x = box->x0;
        p->y = box->y0;
        p->image = juce::Image(juce::Image::ARGB, box->x1 - box->x0, box->y1 - box->y0, true, juce::SoftwareImageType());
        {
            // The picture's fingerprint comes from the same pass, as a fingerprint canvas would
            // make it: at this scale, clipped to the picture.
            juce::Graphics ig(p->image);
            ig.addTransform(juce::AffineTransform::scale(scale).translated(-x0, -y0));
            ig.reduceClipRegion(clip_of(area));
            DrawFingerprint print(scale, clip_of(area));
            FingerprintingCanvas both(ig.getInternalContext(), print);
            juce::Graphics bg(both);
            paint(bg);
            p->print = print.value();
        }
        p->pieces = raster_pieces_of(p->image);
        picture_ = std::move(p);
        ++paints_;
    }
    // Image pixel p lands on device pixel p + (x, y): a plain copy. Images take the current
    // colour's alpha as their opacity, so the caller's colour must not leak in. In device pixels
    // (the runtime draws with a plain scale), each piece lands where it lies in the picture.
    juce::Graphics::ScopedSaveState saved(g);
    g.setColour(juce::Colours::black);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    g.addTransform(juce::AffineTransform::scale(1.0f / scale));
    const Picture& p = *picture_;
    // The renderer clips an image it is given by working out the clip over all of the image:
    // for a large picture under the window's damage (a few small rectangles) that costs far
    // more than the copy. So it is given only the part of a piece inside the clip's bounds.
    const juce::Rectangle<int> clip = g.getClipBounds().expanded(1);
    for (const RasterCachePiece& piece : p.pieces) {
        if (piece.image.isValid()) {
            if (piece.opaque && copy_opaque_image(g, piece.image, p.x + piece.x, p.y + piece.y)) continue;
            if (piece.opaque && !piece.rgb.isValid()) piece.rgb = piece.image.convertedToFormat(juce::Image::RGB);
            const juce::Image& image = piece.opaque ? piece.rgb : piece.image;
            const juce::Rectangle<int> at(p.x + piece.x, p.y + piece.y, image.getWidth(), image.getHeight());
            const juce::Rectangle<int> shown = at.getIntersection(clip);
            if (shown.isEmpty()) continue;
            if (shown == at)
                g.drawImageAt(image, at.getX(), at.getY());
            else
                g.drawImageAt(image.getClippedImage(shown - at.getPosition()), shown.getX(), shown.getY());
            continue;
        }
        // An opaque colour at full coverage replaces the pixels, as copying them would.
        g.setColour(juce::Colour(piece.colour));
        g.fillRect(juce::Rectangle<float>(static_cast<float>(p.x + piece.x), static_cast<float>(p.y + piece.y),
                                          static_cast<float>(piece.width), static_cast<float>(piece.height)));
        g.setColour(juce::Colours::black);
    }
}

}  // namespace runtime
