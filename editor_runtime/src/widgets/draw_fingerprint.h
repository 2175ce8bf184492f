#pragma once
// A canvas that paints nothing: every call that reaches pixels, with every argument and every
// piece of state it depends on (transforms, clips, fill, opacity, font, resampling quality),
// is folded into one 64-bit number. Two draws that leave the same number paint the same
// pixels, so a picture kept of the first may stand in for the second (see RetainedLayer).
//
// It answers what a drawing may ask of its canvas (device scale, clip bounds, whether a
// region is clipped away) as the software canvas would, or a little more generously: the
// clip is tracked as a device-space rectangle containing the real one. A generous answer only
// folds in a call the real canvas would skip, never leaves out one it paints.
//
// Caches that hold pictures (RasterCache, GeometryCache) recognise this canvas and change none
// of their own state for it. A picture they would copy, held or painted anew, goes in as the
// fingerprint of what was (or would be) painted into it, kept with the picture, instead of its
// pixels; what they would paint straight onto the canvas draws into this one. Any other image
// drawn is folded in pixel by pixel.
#include <cstdint>
#include <vector>

#include <juce_graphics/juce_graphics.h>

namespace runtime {

class DrawFingerprint final : public juce::LowLevelGraphicsContext {
public:
    // A canvas at `scale` device pixels per logical pixel whose clip is `clip` (logical).
    DrawFingerprint(float scale, juce::Rectangle<int> clip);

    // The fingerprint canvas behind `g`, or null when `g` paints pixels.
    static DrawFingerprint* of(juce::Graphics& g);

    std::uint64_t value() const { return hash_; }
    // The device pixels the calls so far may have painted (within the clip), generously.
    juce::Rectangle<int> painted() const { return painted_; }
    // Folds a number in (a picture's place, a nested fingerprint).
    void fold(std::uint64_t v);
    void fold(float v);
    void fold(juce::Rectangle<float> r);
    // Stands in for a drawing that `inputs` decide wholly (same inputs, same calls) and that
    // paints within `logical`: folds the inputs, the canvas's transform and clip, and marks
    // `logical` painted, instead of the calls the drawing would make. For a moving part whose
    // calls cost far more than its inputs to fold.
    void stands_for(std::uint64_t inputs, juce::Rectangle<float> logical);

    bool isVectorDevice() const override { return false; }
    void setOrigin(juce::Point<int>) override;
    void addTransform(const juce::AffineTransform&) override;
    float getPhysicalPixelScaleFactor() override;
    bool clipToRectangle(const juce::Rectangle<int>&) override;
    bool clipToRectangleList(const juce::RectangleList<int>&) override;
    void excludeClipRectangle(const juce::Rectangle<int>&) override;
    void clipToPath(const juce::Path&, const juce::AffineTransform&) override;
    void clipToImageAlpha(const juce::Image&, const juce::AffineTransform&) override;
    bool clipRegionIntersects(const juce::Rectangle<int>&) override;
    juce::Rectangle<int> getClipBounds() const override;
    bool isClipEmpty() const override;
    void saveState() override;
    void restoreState() override;
    void beginTransparencyLayer(float opacity) override;
    void endTransparencyLayer() override;
    void setFill(const juce::FillType&) override;
    void setOpacity(float) override;
    void setInterpolationQuality(juce::Graphics::ResamplingQuality) override;
    void fillRect(const juce::Rectangle<int>&, bool replace_existing_contents) override;
    void fillRect(const juce::Rectangle<float>&) override;
    void fillRectList(const juce::RectangleList<float>&) override;
    void fillPath(const juce::Path&, const juce::AffineTransform&) override;
    void drawImage(const juce::Image&, const juce::AffineTransform&) override;
    void drawLine(const juce::Line<float>&) override;
    void setFont(const juce::Font&) override;
    const juce::Font& getFont() override;
    void drawGlyph(int glyph_number, const juce::AffineTransform&) override;

private:
    struct State {
        juce::AffineTransform transform;  // logical to device
        juce::Point<int> offset;          // while only translated
        bool only_translated = true;
        juce::Rectangle<int> clip;  // device pixels, containing the real clip
        juce::Font font;
    };
    void fold_transform(const juce::AffineTransform& t);
    void fold_path(const juce::Path& p);
    void fold_image(const juce::Image& image);
    juce::AffineTransform full() const;
    juce::Rectangle<int> to_device(juce::Rectangle<float> r) const;
    void clip_to_device(juce::Rectangle<int> device);
    void paints(juce::Rectangle<float> logical);

    std::uint64_t hash_ = 0x6a09e667f3bcc909ull;
    juce::Rectangle<int> painted_;
    State state_;
    std::vector<State> saved_;
};

// Paints onto a canvas and folds the same calls into a fingerprint: the fingerprint of exactly
// what was painted, made in the same pass. Questions are answered by the canvas.
class FingerprintingCanvas final : public juce::LowLevelGraphicsContext {
public:
    FingerprintingCanvas(juce::LowLevelGraphicsContext& canvas, DrawFingerprint& print) : canvas_(canvas), print_(print) {}

    bool isVectorDevice() const override { return canvas_.isVectorDevice(); }
    void setOrigin(juce::Point<int> p) override { canvas_.setOrigin(p), print_.setOrigin(p); }
    void addTransform(const juce::AffineTransform& t) override { canvas_.addTransform(t), print_.addTransform(t); }
    float getPhysicalPixelScaleFactor() override { return canvas_.getPhysicalPixelScaleFactor(); }
    bool clipToRectangle(const juce::Rectangle<int>& r) override {
        print_.clipToRectangle(r);
        return canvas_.clipToRectangle(r);
    }
    bool clipToRectangleList(const juce::RectangleList<int>& r) override {
        print_.clipToRectangleList(r);
        return canvas_.clipToRectangleList(r);
    }
    void excludeClipRectangle(const juce::Rectangle<int>& r) override {
        canvas_.excludeClipRectangle(r), print_.excludeClipRectangle(r);
    }
    void clipToPath(const juce::Path& p, const juce::AffineTransform& t) override {
        canvas_.clipToPath(p, t), print_.clipToPath(p, t);
    }
    void clipToImageAlpha(const juce::Image& i, const juce::AffineTransform& t) override {
        canvas_.clipToImageAlpha(i, t), print_.clipToImageAlpha(i, t);
    }
    bool clipRegionIntersects(const juce::Rectangle<int>& r) override { return canvas_.clipRegionIntersects(r); }
    juce::Rectangle<int> getClipBounds() const override { return canvas_.getClipBounds(); }
    bool isClipEmpty() const override { return canvas_.isClipEmpty(); }
    void saveState() override { canvas_.saveState(), print_.saveState(); }
    void restoreState() override { canvas_.restoreState(), print_.restoreState(); }
    void beginTransparencyLayer(float o) override { canvas_.beginTransparencyLayer(o), print_.beginTransparencyLayer(o); }
    void endTransparencyLayer() override { canvas_.endTransparencyLayer(), print_.endTransparencyLayer(); }
    void setFill(const juce::FillType& f) override { canvas_.setFill(f), print_.setFill(f); }
    void setOpacity(float o) override { canvas_.setOpacity(o), print_.setOpacity(o); }
    void setInterpolationQuality(juce::Graphics::ResamplingQuality q) override {
        canvas_.setInterpolationQuality(q), print_.setInterpolationQuality(q);
    }
    void fillRect(const juce::Rectangle<int>& r, bool replace) override {
        canvas_.fillRect(r, replace), print_.fillRect(r, replace);
    }
    void fillRect(const juce::Rectangle<float>& r) override { canvas_.fillRect(r), print_.fillRect(r); }
    void fillRectList(const juce::RectangleList<float>& r) override { canvas_.fillRectList(r), print_.fillRectList(r); }
    void fillPath(const juce::Path& p, const juce::AffineTransform& t) override {
        canvas_.fillPath(p, t), print_.fillPath(p, t);
    }
    void drawImage(const juce::Image& i, const juce::AffineTransform& t) override {
        canvas_.drawImage(i, t), print_.drawImage(i, t);
    }
    void drawLine(const juce::Line<float>& l) override { canvas_.drawLine(l), print_.drawLine(l); }
    void setFont(const juce::Font& f) override { canvas_.setFont(f), print_.setFont(f); }
    const juce::Font& getFont() override { return canvas_.getFont(); }
    void drawGlyph(int glyph, const juce::AffineTransform& t) override {
        canvas_.drawGlyph(glyph, t), print_.drawGlyph(glyph, t);
    }

private:
    juce::LowLevelGraphicsContext& canvas_;
    DrawFingerprint& print_;
};

}  // namespace runtime
