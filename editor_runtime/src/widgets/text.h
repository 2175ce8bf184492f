#pragma once
// One line of text in an embedded face.
#include <optional>
#include <string>

#include "editor_runtime/src/core/color.h"
#include "editor_runtime/src/core/widget.h"
#include "editor_runtime/src/platform/fonts.h"

namespace runtime {

class Text : public Widget {
public:
    static constexpr Color k_default_color = Color::hex(0xe9ebee);

    explicit Text(std::string content) : content_(std::move(content)) {}

    Text& font(FontSpec f) {
        font_ = f;
        return *this;
    }
    Text& size(float s) {
        size_ = s;
        return *this;
    }
    Text& color(Color c) {
        color_ = c;
        return *this;
    }
    Text& width(Length l) {
        width_ = l;
        return *this;
    }
    Text& height(Length l) {
        height_ = l;
        return *this;
    }
    Text& align_x(Alignment a) {
        align_x_ = a;
        return *this;
    }
    Text& align_y(Alignment a) {
        align_y_ = a;
        return *this;
    }

    const std::string& content() const { return content_; }

    SizeHint size() const override { return {width_, height_}; }
    LayoutNode layout(Tree& tree, const Limits& limits) override;
    void draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const override;

private:
    std::string content_;
    FontSpec font_;
    float size_ = 16.0f;          // the editor's default text size
    std::optional<Color> color_;  // none: the surrounding style's text colour, else the default
    Length width_ = Length::shrink();
    Length height_ = Length::shrink();
    Alignment align_x_ = Alignment::start;
    Alignment align_y_ = Alignment::center;
};

inline std::unique_ptr<Text> text(std::string content) { return std::make_unique<Text>(std::move(content)); }

// Width of one line of text in a face, in logical pixels.
float measure_text(const std::string& content, FontSpec font, float size);

}  // namespace runtime
