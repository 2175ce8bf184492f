/*
 * Reduces a sequence of drawing calls to one number while painting nothing. Each drawing or state
 * call folds a Call tag and then its arguments into hash_, so order counts as well as content; the
 * queries fold nothing. Calls that move the canvas or narrow its clip also update state_, which
 * later calls use to place themselves in device pixels. Calls that would paint pass their logical
 * bounds to paints(), which grows painted_. Saved states and transparency layers share one stack,
 * so they must be closed in the reverse order of opening.
 */
#include "editor_runtime/src/widgets/draw_fingerprint.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace runtime {

namespace {
// What kind of call a number belongs to, so that calls cannot pass for one another.
enum Call : std::uint64_t {
    origin = 1,
    transform,
    clip_rect,
    clip_list,
    clip_exclude,
    clip_path,
    clip_image,
    save,
    restore,
    layer_begin,
    layer_end,
    fill,
    opacity,
    quality,
    rect_int,
    rect_float,
    rect_list,
    path,
    image,
    line,
    font,
    glyph,
    stand_in
};
}  // namespace

DrawFingerprint::DrawFingerprint(float scale, juce::Rectangle<int> clip) {
    // Starts with a huge clip, from -2^28 to 2^28 each way, for the first intersection to cut
    // down; the bounds still fit an int.
    state_.clip = {-(1 << 28), -(1 << 28), 1 << 29, 1 << 29};
    addTransform(juce::AffineTransform::scale(scale));
    // The scale must be in place first, as to_device maps through it: a clip of 100 by 50 at the
    // origin with scale 2 becomes -1, -1, 202 by 102.
    clip_to_device(to_device(clip.toFloat()));
    // addTransform has already folded into the hash, so it starts afresh here and takes in the
    // scale and clip explicitly.
    hash_ = 0x6a09e667f3bcc909ull;
    fold(scale);
    fold(clip.toFloat());
}

// A FingerprintingCanvas is not a DrawFingerprint, so this gives null for it, as for a canvas that
// paints.
DrawFingerprint* DrawFingerprint::of(juce::Graphics& g) { return dynamic_cast<DrawFingerprint*>(&g.getInternalContext()); }

// The old hash enters the mix, so the same numbers in another order give another result. From one
// given hash, two different values cannot lead to the same next one, since each step can be
// undone.
void DrawFingerprint::fold(std::uint64_t v) {
    std::uint64_t h = hash_ ^ (v + 0x9e3779b97f4a7c15ull + (hash_ << 6) + (hash_ >> 2));
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    hash_ = h;
}

// Folds the exact bits, so 0.0f and -0.0f count as different.
void DrawFingerprint::fold(float v) { fold(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(v))); }

void DrawFingerprint::fold(juce::Rectangle<float> r) {
    fold(r.getX());
    fold(r.getY());
    fold(r.getWidth());
    fold(r.getHeight());
}

void DrawFingerprint::stands_for(std::uint64_t inputs, juce::Rectangle<float> logical) {
    fold(Call::stand_in);
    fold(inputs);
    fold(logical);
    // What the drawing would paint depends on where the canvas puts it and what it clips away.
    fold_transform(full());
    fold(state_.clip.toFloat());
    paints(logical);
}

void DrawFingerprint::fold_transform(const juce::AffineTransform& t) {
    for (float v : {t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12}) fold(v);
}

void DrawFingerprint::fold_path(const juce::Path& p) {
    fold(static_cast<std::uint64_t>(p.isUsingNonZeroWinding()));
    juce::Path::Iterator it(p);
    while (it.next()) {
        // The element type goes in before its points and so fixes how many coordinates follow; the
        // cases fall through from the last point to the first.
        fold(static_cast<std::uint64_t>(it.elementType) + 16);
        switch (it.elementType) {
            case juce::Path::Iterator::cubicTo: fold(it.x3), fold(it.y3); [[fallthrough]];
            case juce::Path::Iterator::quadraticTo: fold(it.x2), fold(it.y2); [[fallthrough]];
            case juce::Path::Iterator::startNewSubPath:
            case juce::Path::Iterator::lineTo: fold(it.x1), fold(it.y1); break;
            case juce::Path::Iterator::closePath: break;
        }
    }
}

void DrawFingerprint::fold_image(const juce::Image& image) {
    fold(static_cast<std::uint64_t>(image.isValid()));
    if (!image.isValid()) return;
    const juce::Image::BitmapData d(image, juce::Image::BitmapData::readOnly);
    fold(static_cast<std::uint64_t>(d.width) << 32 | static_cast<std::uint32_t>(d.height));
    fold(static_cast<std::uint64_t>(d.pixelFormat));
    // Counts the pixel bytes of a row, not the line stride, so padding between rows cannot change
    // the number.
    const auto bytes = static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.pixelStride);
    for (int y = 0; y < d.height; ++y) {
        const juce::uint8* row = d.getLinePointer(y);
        std::size_t i = 0;
        for (; i + 8 <= bytes; i += 8) {
            std::uint64_t v;
            std::memcpy(&v, row + i, 8);
            fold(v);
        }
        // The tail shorter than 8 bytes is zero-filled: a row of 9 bytes folds one whole word and
        // one holding the last byte. A row that divides evenly folds a zero here.
        std::uint64_t rest = 0;
        std::memcpy(&rest, row + i, bytes - i);
        fold(rest);
    }
}

juce::AffineTransform DrawFingerprint::full() const {
    return state_.only_translated
               ? juce::AffineTransform::translation(static_cast<float>(state_.offset.x), static_cast<float>(state_.offset.y))
               : state_.transform;
}

juce::Rectangle<int> DrawFingerprint::to_device(juce::Rectangle<float> r) const {
    const juce::Rectangle<float> d = r.transformedBy(full());
    // One pixel more each way: the device clip holds the real one however it rounds.
    if (!(std::abs(d.getX()) < 1.0e8f && std::abs(d.getY()) < 1.0e8f && d.getWidth() < 1.0e8f && d.getHeight() < 1.0e8f))
        return state_.clip;
    return d.getSmallestIntegerContainer().expanded(1);
}

void DrawFingerprint::clip_to_device(juce::Rectangle<int> device) { state_.clip = state_.clip.getIntersection(device); }

void DrawFingerprint::paints(juce::Rectangle<float> logical) {
    // Even an empty rectangle can mark a few pixels, because to_device grows it by one each way.
    const juce::Rectangle<int> d = to_device(logical).getIntersection(state_.clip);
    if (d.isEmpty()) return;
    painted_ = painted_.isEmpty() ? d : painted_.getUnion(d);
}

void DrawFingerprint::setOrigin(juce::Point<int> p) {
    fold(Call::origin);
    // The cast to 32 bits unsigned keeps a negative y from spreading its sign over x in the upper
    // half.
    fold(static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.x)) << 32 | static_cast<std::uint32_t>(p.y));
    if (state_.only_translated)
        state_.offset += p;
    else
        state_.transform = juce::AffineTransform::translation(p.toFloat()).followedBy(state_.transform);
}

void DrawFingerprint::addTransform(const juce::AffineTransform& t) {
    fold(Call::transform);
    fold_transform(t);
    // As the software canvas keeps it: whole-pixel translations stay an offset.
    if (state_.only_translated && t.isOnlyTranslation()) {
        // In 256ths of a pixel, a fraction under 1/32 counts as whole: 3.02 gives 773, passes the
        // mask and moves the offset by 3, while 3.5 gives 896 and goes to the full matrix.
        const auto tx = static_cast<int>(t.getTranslationX() * 256.0f);
        const auto ty = static_cast<int>(t.getTranslationY() * 256.0f);
        if (((tx | ty) & 0xf8) == 0) {
            state_.offset += juce::Point<int>(tx >> 8, ty >> 8);
            return;
        }
    }
    // full() reads only_translated, so the flag may change only after this line. The new transform
    // applies first, then the one already in place.
    state_.transform = t.followedBy(full());
    state_.only_translated = false;
}

float DrawFingerprint::getPhysicalPixelScaleFactor() {
    // The square root of the area scale: 2 across and 8 down gives 4.
    return state_.only_translated ? 1.0f : std::sqrt(std::abs(state_.transform.getDeterminant()));
}

bool DrawFingerprint::clipToRectangle(const juce::Rectangle<int>& r) {
    fold(Call::clip_rect);
    fold(r.toFloat());
    clip_to_device(to_device(r.toFloat()));
    return !isClipEmpty();
}

bool DrawFingerprint::clipToRectangleList(const juce::RectangleList<int>& list) {
    fold(Call::clip_list);
    for (const auto& r : list) fold(r.toFloat());
    // The clip narrows to the bounding box of the list; gaps between rectangles show up in the
    // hash alone.
    clip_to_device(to_device(list.getBounds().toFloat()));
    return !isClipEmpty();
}

void DrawFingerprint::excludeClipRectangle(const juce::Rectangle<int>& r) {
    // The clip's bounds may stay as they are: they only have to contain the real clip.
    fold(Call::clip_exclude);
    fold(r.toFloat());
}

void DrawFingerprint::clipToPath(const juce::Path& p, const juce::AffineTransform& t) {
    fold(Call::clip_path);
    fold_path(p);
    fold_transform(t);
    // The software canvas keeps the bounds it had: its edge table spans them.
}

// Leaves the clip bounds as they were, which still contain whatever the mask lets through.
void DrawFingerprint::clipToImageAlpha(const juce::Image& image, const juce::AffineTransform& t) {
    fold(Call::clip_image);
    fold_image(image);
    fold_transform(t);
}

bool DrawFingerprint::clipRegionIntersects(const juce::Rectangle<int>& r) { return getClipBounds().intersects(r); }

juce::Rectangle<int> DrawFingerprint::getClipBounds() const {
    if (state_.clip.isEmpty()) return {};
    if (state_.only_translated) return state_.clip - state_.offset;
    // Maps back to logical units and grows by one against rounding: a device clip of 200 by 100 at
    // the origin with scale 2 gives -1, -1, 102 by 52.
    return state_.clip.toFloat().transformedBy(state_.transform.inverted()).getSmallestIntegerContainer().expanded(1);
}

bool DrawFingerprint::isClipEmpty() const { return state_.clip.isEmpty(); }

void DrawFingerprint::saveState() {
    fold(Call::save);
    saved_.push_back(state_);
}

// Brings back transform, clip and font, but neither hash_ nor painted_. A restore with nothing
// saved is folded and otherwise ignored.
void DrawFingerprint::restoreState() {
    fold(Call::restore);
    if (saved_.empty()) return;
    state_ = std::move(saved_.back());
    saved_.pop_back();
}

void DrawFingerprint::beginTransparencyLayer(float opacity) {
    fold(Call::layer_begin);
    fold(opacity);
    saved_.push_back(state_);
}

void DrawFingerprint::endTransparencyLayer() {
    fold(Call::layer_end);
    if (saved_.empty()) return;
    state_ = std::move(saved_.back());
    saved_.pop_back();
}

void DrawFingerprint::setFill(const juce::FillType& f) {
    fold(Call::fill);
    fold(f.getOpacity());
    fold_transform(f.transform);
    // The numbers 1, 2 and 3 tell colour, gradient and image fills apart before their own data
    // follows.
    if (f.isColour()) {
        fold(std::uint64_t{1});
        fold(static_cast<std::uint64_t>(f.colour.getARGB()));
    } else if (f.isGradient()) {
        const juce::ColourGradient& gr = *f.gradient;
        fold(std::uint64_t{2});
        fold(static_cast<std::uint64_t>(gr.isRadial));
        for (float v : {gr.point1.x, gr.point1.y, gr.point2.x, gr.point2.y}) fold(v);
        for (int i = 0; i < gr.getNumColours(); ++i) {
            fold(static_cast<float>(gr.getColourPosition(i)));
            fold(static_cast<std::uint64_t>(gr.getColour(i).getARGB()));
        }
    } else {
        fold(std::uint64_t{3});
        fold_image(f.image);
    }
}

void DrawFingerprint::setOpacity(float o) {
    fold(Call::opacity);
    fold(o);
}

void DrawFingerprint::setInterpolationQuality(juce::Graphics::ResamplingQuality q) {
    fold(Call::quality);
    fold(static_cast<std::uint64_t>(q));
}

void DrawFingerprint::fillRect(const juce::Rectangle<int>& r, bool replace_existing_contents) {
    fold(Call::rect_int);
    fold(r.toFloat());
    fold(static_cast<std::uint64_t>(replace_existing_contents));
    paints(r.toFloat());
}

void DrawFingerprint::fillRect(const juce::Rectangle<float>& r) {
    fold(Call::rect_float);
    fold(r);
    paints(r);
}

void DrawFingerprint::fillRectList(const juce::RectangleList<float>& list) {
    fold(Call::rect_list);
    for (const auto& r : list) fold(r);
    paints(list.getBounds());
}

void DrawFingerprint::fillPath(const juce::Path& p, const juce::AffineTransform& t) {
    fold(Call::path);
    fold_path(p);
    fold_transform(t);
    paints(p.getBoundsTransformed(t));
}

void DrawFingerprint::drawImage(const juce::Image& image, const juce::AffineTransform& t) {
    fold(Call::image);
    fold_image(image);
    fold_transform(t);
    paints(image.getBounds().toFloat().transformedBy(t));
}

void DrawFingerprint::drawLine(const juce::Line<float>& l) {
    fold(Call::line);
    for (float v : {l.getStartX(), l.getStartY(), l.getEndX(), l.getEndY()}) fold(v);
    // A level line has a box of no height, so it is widened: from 10, 5 to 50, 5 it marks 9, 4, 42
    // by 2.
    paints(juce::Rectangle<float>(l.getStart(), l.getEnd()).expanded(1.0f));
}

void DrawFingerprint::setFont(const juce::Font& f) {
    fold(Call::font);
    fold(static_cast<std::uint64_t>(f.getTypefaceName().hashCode64()));
    fold(static_cast<std::uint64_t>(f.getTypefaceStyle().hashCode64()));
    fold(f.getHeight());
    fold(f.getHorizontalScale());
    fold(f.getExtraKerningFactor());
    fold(static_cast<std::uint64_t>(f.getStyleFlags()));
    // Kept for getFont and for the glyph box in drawGlyph.
    state_.font = f;
}

const juce::Font& DrawFingerprint::getFont() { return state_.font; }

void DrawFingerprint::drawGlyph(int glyph_number, const juce::AffineTransform& t) {
    fold(Call::glyph);
    fold(static_cast<std::uint64_t>(static_cast<std::uint32_t>(glyph_number)));
    fold_transform(t);
    // A glyph stands on its baseline at the origin; a box of a few font heights holds any.
    const float h = state_.font.getHeight();
    // With a font height of 20 the box runs from -20 to 60 across and from -40 to 20 down, before
    // the transform.
    paints(juce::Rectangle<float>(-h, -2.0f * h, 4.0f * h, 3.0f * h).transformedBy(t));
}

}  // namespace runtime
