/*
 * Draws single lines of text from a cache of finished glyph layouts. A call that passes the
 * visibility test builds a key from text, font and area, looks it up in one shared map, lays the
 * line out on a miss, and draws the result. The map lives in a singleton that JUCE deletes at
 * shutdown and that the next use creates anew.
 */
#include "editor_runtime/src/platform/text_layouts.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <string>
#include <unordered_map>

namespace runtime {

namespace {

// Position is part of the key because the stored glyphs are already placed in their area: the same
// label one pixel further right is another entry.
struct TextLayoutKey {
    std::string text;
    FontSpec spec;
    float size, x, y, width, height;
    friend bool operator==(const TextLayoutKey&, const TextLayoutKey&) = default;
};

struct TextLayoutKeyHash {
    std::size_t operator()(const TextLayoutKey& k) const noexcept {
        std::size_t h = std::hash<std::string>{}(k.text);
        const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
        // Packs both enums into one value: geist_mono (1) with medium (1) gives 1 << 8 | 1 = 257.
        mix(static_cast<std::size_t>(k.spec.family) << 8 | static_cast<std::size_t>(k.spec.weight));
        for (float v : {k.size, k.x, k.y, k.width, k.height}) mix(std::hash<float>{}(v));
        return h;
    }
};

// Deleted with JUCE's other singletons when the last GUI session shuts JUCE down.
class TextLayouts : public juce::DeletedAtShutdown {
public:
    // Without this reset, a session opened after a shutdown would get a pointer to the deleted
    // object.
    ~TextLayouts() override { instance_slot() = nullptr; }
    static TextLayouts& get() {
        TextLayouts*& slot = instance_slot();
        if (slot == nullptr) slot = new TextLayouts();
        return *slot;
    }
    // Font and text are read on a miss only, so they must agree with the key. The reference holds
    // until a later call empties the map.
    const juce::GlyphArrangement& layout(TextLayoutKey&& key, const juce::Font& font, const juce::String& text) {
        auto it = layouts_.find(key);
        if (it != layouts_.end()) return it->second;
        // Labels the editor draws number a few hundred; values that keep changing would grow
        // the map without end, so it starts again when full.
        if (layouts_.size() >= k_most) layouts_.clear();
        juce::GlyphArrangement arrangement;
        // Laid out from the origin and cut at the width without an ellipsis, then moved into the
        // area by the justification.
        arrangement.addCurtailedLineOfText(font, text, 0.0f, 0.0f, key.width, false);
        arrangement.justifyGlyphs(0, arrangement.getNumGlyphs(), key.x, key.y, key.width, key.height,
                                  juce::Justification::centredLeft);
        return layouts_.emplace(std::move(key), std::move(arrangement)).first->second;
    }

private:
    static constexpr std::size_t k_most = 1024;
    static TextLayouts*& instance_slot() {
        static TextLayouts* slot = nullptr;  // constant-initialised: nothing runs at load
        return slot;
    }
    std::unordered_map<TextLayoutKey, juce::GlyphArrangement, TextLayoutKeyHash> layouts_;
};

}  // namespace

void draw_text_line(juce::Graphics& g, std::string_view text, const juce::String& shown, FontSpec spec, float size,
                    const juce::Rectangle<float>& area) {
    // Tested before the key is built, so clipped text costs no string copy and takes no place in
    // the map.
    if (shown.isEmpty() || !g.clipRegionIntersects(area.getSmallestIntegerContainer())) return;
    TextLayouts::get()
        .layout({std::string(text), spec, size, area.getX(), area.getY(), area.getWidth(), area.getHeight()},
                g.getCurrentFont(), shown)
        .draw(g);
}

}  // namespace runtime
