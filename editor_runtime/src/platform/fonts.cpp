#include "editor_runtime/src/platform/fonts.h"

#include <array>

#include <juce_graphics/juce_graphics.h>

namespace runtime::fonts {
extern const unsigned char geist_regular_data[];
extern const std::size_t geist_regular_size;
extern const unsigned char geist_medium_data[];
extern const std::size_t geist_medium_size;
extern const unsigned char geist_semibold_data[];
extern const std::size_t geist_semibold_size;
extern const unsigned char geist_mono_regular_data[];
extern const std::size_t geist_mono_regular_size;
extern const unsigned char geist_mono_medium_data[];
extern const std::size_t geist_mono_medium_size;
extern const unsigned char phosphor_data[];
extern const std::size_t phosphor_size;
}  // namespace runtime::fonts

namespace runtime {

namespace {
enum Face { geist_regular, geist_medium, geist_semibold, mono_regular, mono_medium, phosphor, face_count };

Face face_for(FontSpec spec) {
    switch (spec.family) {
        case FontFamily::geist:
            return spec.weight == FontWeight::semibold ? geist_semibold
                   : spec.weight == FontWeight::medium ? geist_medium
                                                        : geist_regular;
        case FontFamily::geist_mono:
            return spec.weight == FontWeight::normal ? mono_regular : mono_medium;
        case FontFamily::phosphor:
            return phosphor;
    }
    return geist_regular;
}

EmbeddedFont face_data(Face f) {
    using namespace runtime::fonts;
    switch (f) {
        case geist_regular: return {geist_regular_data, geist_regular_size};
        case geist_medium: return {geist_medium_data, geist_medium_size};
        case geist_semibold: return {geist_semibold_data, geist_semibold_size};
        case mono_regular: return {geist_mono_regular_data, geist_mono_regular_size};
        case mono_medium: return {geist_mono_medium_data, geist_mono_medium_size};
        case phosphor: return {phosphor_data, phosphor_size};
        default: break;
    }
    return {geist_regular_data, geist_regular_size};
}

// GUI thread only. Plain pointers, created on first use and released with the session, so
// nothing here runs at module load.
std::array<juce::Typeface*, face_count>& faces() {
    static std::array<juce::Typeface*, face_count> table{};
    return table;
}
}  // namespace

EmbeddedFont embedded_font(FontSpec spec) { return face_data(face_for(spec)); }

std::string_view family_name(FontFamily family) {
    switch (family) {
        case FontFamily::geist: return "Geist";
        case FontFamily::geist_mono: return "Geist Mono";
        case FontFamily::phosphor: return "Phosphor";
    }
    return "Geist";
}

juce::Font font(FontSpec spec, float size) {
    const Face f = face_for(spec);
    auto& slot = faces()[f];
    if (slot == nullptr) {
        const EmbeddedFont data = face_data(f);
        juce::Typeface::Ptr tf = juce::Typeface::createSystemTypefaceFor(data.data, data.size);
        tf->incReferenceCount();
        slot = tf.get();
    }
    // `size` is the em size, as text sizes are given everywhere in the editor.
    return juce::Font(juce::Typeface::Ptr(slot)).withPointHeight(size);
}

namespace detail {
void release_typefaces() {
    for (auto& slot : faces()) {
        if (slot) slot->decReferenceCount();
        slot = nullptr;
    }
}
}  // namespace detail

}  // namespace runtime
