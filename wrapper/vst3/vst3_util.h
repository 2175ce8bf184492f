#pragma once
// Small helpers for our VST3 COM objects: interface-id tests without the SDK's FUID objects
// (their definitions would need static initialisers), reference counting and UTF-16 text.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "pluginterfaces/base/funknown.h"

namespace wrapper::vst3 {

// The logger of the VST3 front end.
inline constexpr const char* k_log_target = "wrapper::vst3";

inline bool iid_equal(const Steinberg::TUID a, const Steinberg::TUID b) {
    return std::memcmp(a, b, sizeof(Steinberg::TUID)) == 0;
}

// A reference count for an object the host owns through FUnknown.
class RefCount {
public:
    Steinberg::uint32 add() { return ++count_; }
    Steinberg::uint32 sub() { return --count_; }
    // Drops one reference; the last one deletes `owner`.
    template <class T>
    Steinberg::uint32 release(T* owner) {
        const Steinberg::uint32 left = sub();
        if (left == 0) delete owner;
        return left;
    }

private:
    std::atomic<Steinberg::uint32> count_{1};  // [any]
};

// One interface an object hands out: the ids it answers to and the pointer it gives for them.
struct Offered {
    std::initializer_list<const char*> iids;
    void* as;
};

// queryInterface over the interfaces `self` offers: a match is handed out with a reference
// added, anything else clears `*obj`.
template <class T>
Steinberg::tresult answer_query(T& self, const Steinberg::TUID iid, void** obj, std::initializer_list<Offered> offers) {
    if (!obj) return Steinberg::kInvalidArgument;
    for (const Offered& offer : offers) {
        for (const char* id : offer.iids) {
            if (!iid_equal(iid, id)) continue;
            *obj = offer.as;
            self.addRef();
            return Steinberg::kResultOk;
        }
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
}

// UTF-8 into a NUL-terminated UTF-16 array of `size` units (cut at a whole code point).
void utf8_to_utf16(std::string_view in, Steinberg::char16* out, std::size_t size);
// A NUL-terminated UTF-16 text as UTF-8; unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(const Steinberg::char16* in, std::size_t max_units = 4096);
// ASCII/UTF-8 into a NUL-terminated char array of `size` bytes.
void copy_cstr(std::string_view in, char* out, std::size_t size);

}  // namespace wrapper::vst3
