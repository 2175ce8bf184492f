#include "editor_runtime/src/platform/fonts.h"

#include <array>
#include <atomic>
#include <thread>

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
        case FontFamily::geist_mono: return spec.weight == FontWeight::normal ? mono_regular : mono_medium;
        case FontFamily::phosphor: return phosphor;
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

// The faces, made from the embedded bytes at their first use and kept until the module is
// released: making one registers its bytes with the system (a font memory resource on
// Windows), which is worth doing once per module, not once per editor session. Constant
// initialised, so nothing here runs at module load; the flag guards making and releasing
// (several editors may open on different threads).
std::array<std::atomic<juce::Typeface*>, face_count> g_faces{};
std::atomic_flag g_faces_busy = ATOMIC_FLAG_INIT;

class FacesLock {
public:
    FacesLock() {
        while (g_faces_busy.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    }
    ~FacesLock() { g_faces_busy.clear(std::memory_order_release); }
    FacesLock(const FacesLock&) = delete;
    FacesLock& operator=(const FacesLock&) = delete;
};

juce::Typeface* registered_face(Face f) {
    if (juce::Typeface* t = g_faces[f].load(std::memory_order_acquire)) return t;
    const FacesLock lock;
    juce::Typeface* t = g_faces[f].load(std::memory_order_acquire);
    if (t == nullptr) {
        const EmbeddedFont data = face_data(f);
        juce::Typeface::Ptr made = juce::Typeface::createSystemTypefaceFor(data.data, data.size);
        made->incReferenceCount();
        t = made.get();
        g_faces[f].store(t, std::memory_order_release);
    }
    return t;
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
    // `size` is the em size, as text sizes are given everywhere in the editor.
    return juce::Font(juce::Typeface::Ptr(registered_face(face_for(spec)))).withPointHeight(size);
}

void release_embedded_fonts() {
    const FacesLock lock;
    // Fonts still held (none once every editor is closed) keep their face until dropped.
    for (auto& slot : g_faces)
        if (juce::Typeface* t = slot.exchange(nullptr, std::memory_order_acq_rel)) t->decReferenceCount();
}

}  // namespace runtime
