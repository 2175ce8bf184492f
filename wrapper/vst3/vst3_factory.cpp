/*
 * Describes the plug-in to the host and creates instances of it. A host reads the class info for
 * index 0 in one of three forms, then passes the class id found there to createInstance, which
 * forwards the requested interface id to create_component. The texts come from identity, and the
 * object holds no state besides its reference count. The methods are noexcept, so the info and
 * creation bodies run inside guarded, with kInternalError as the fallback result.
 */
#include "wrapper/vst3/vst3_factory.h"

#include <cstring>

#include "wrapper/core/entry_guard.h"
#include "wrapper/core/identity.h"
#include "wrapper/vst3/vst3_component.h"
#include "wrapper/vst3/vst3_util.h"

namespace wrapper::vst3 {

using namespace Steinberg;

namespace {

// INLINE_UID lays the four words out as the platform's VST3 hosts expect.
constexpr TUID k_class_id = INLINE_UID(identity::k_vst3_cid_words[0], identity::k_vst3_cid_words[1],
                                       identity::k_vst3_cid_words[2], identity::k_vst3_cid_words[3]);

// The fields every form of class info shares; the rest start empty.
template <class Info>
void fill_class_basics(Info& info) {
    // Zeroing comes first so that a field the caller does not fill later reads as empty or 0 and
    // not as whatever the host's memory held. This is a template because the info structs share
    // these field names but no base class.
    info = {};
    std::memcpy(info.cid, k_class_id, sizeof(TUID));
    info.cardinality = PClassInfo::kManyInstances;
    copy_cstr(identity::k_vst3_category, info.category, sizeof(info.category));
}

class Factory final : public IPluginFactory3 {
public:
    tresult PLUGIN_API queryInterface(const TUID id, void** obj) noexcept override {
        // The four interfaces form one inheritance chain, so a single IPluginFactory3 pointer
        // serves for each of their ids.
        return answer_query(*this, id, obj,
                            {{{FUnknown_iid, IPluginFactory_iid, IPluginFactory2_iid, IPluginFactory3_iid},
                              static_cast<IPluginFactory3*>(this)}});
    }
    uint32 PLUGIN_API addRef() noexcept override { return refs_.add(); }
    uint32 PLUGIN_API release() noexcept override { return refs_.release(this); }

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) noexcept override {
        return guarded(k_log_target, "getFactoryInfo", tresult{kInternalError}, [&]() -> tresult {
            if (!info) return kInvalidArgument;
            *info = {};
            copy_cstr(identity::k_vendor, info->vendor, sizeof(info->vendor));
            copy_cstr(identity::k_url, info->url, sizeof(info->url));
            copy_cstr(identity::k_email, info->email, sizeof(info->email));
            info->flags = PFactoryInfo::kUnicode;
            return kResultOk;
        });
    }
    int32 PLUGIN_API countClasses() noexcept override { return 1; }
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) noexcept override {
        return guarded(k_log_target, "getClassInfo", tresult{kInternalError}, [&]() -> tresult {
            // countClasses reports 1, so 0 is the sole valid index; another value, negative ones
            // included, is refused before info is written.
            if (index != 0 || !info) return kInvalidArgument;
            fill_class_basics(*info);
            copy_cstr(identity::k_name, info->name, sizeof(info->name));
            return kResultOk;
        });
    }
    tresult PLUGIN_API createInstance(FIDString cid, FIDString id, void** obj) noexcept override {
        return guarded(k_log_target, "createInstance", tresult{kInternalError}, [&]() -> tresult {
            if (!obj) return kInvalidArgument;
            *obj = nullptr;
            // *obj is already null here, so a refused call leaves no stale pointer. cid and id are
            // typed as strings but hold 16 raw bytes that may include zeros, so they must not be
            // compared or copied with string functions.
            if (!cid || !id || !iid_equal(cid, k_class_id)) return kInvalidArgument;
            return create_component(id, obj);
        });
    }
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) noexcept override {
        return guarded(k_log_target, "getClassInfo2", tresult{kInternalError}, [&]() -> tresult {
            if (index != 0 || !info) return kInvalidArgument;
            fill_class_basics(*info);
            copy_cstr(identity::k_name, info->name, sizeof(info->name));
            info->classFlags = 0;
            copy_cstr(identity::k_vst3_subcategories, info->subCategories, sizeof(info->subCategories));
            copy_cstr(identity::k_vendor, info->vendor, sizeof(info->vendor));
            copy_cstr(identity::k_version, info->version, sizeof(info->version));
            copy_cstr(identity::k_vst3_sdk_version, info->sdkVersion, sizeof(info->sdkVersion));
            return kResultOk;
        });
    }
    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) noexcept override {
        return guarded(k_log_target, "getClassInfoUnicode", tresult{kInternalError}, [&]() -> tresult {
            if (index != 0 || !info) return kInvalidArgument;
            fill_class_basics(*info);
            // The UTF-16 limits count characters, not bytes: kNameSize is 64 while info->name
            // takes 128 bytes, so sizeof would double the limit. category and subCategories stay
            // 8-bit in this struct and still go through copy_cstr.
            utf8_to_utf16(identity::k_name, info->name, PClassInfo::kNameSize);
            info->classFlags = 0;
            copy_cstr(identity::k_vst3_subcategories, info->subCategories, sizeof(info->subCategories));
            utf8_to_utf16(identity::k_vendor, info->vendor, PClassInfo2::kVendorSize);
            utf8_to_utf16(identity::k_version, info->version, PClassInfo2::kVersionSize);
            utf8_to_utf16(identity::k_vst3_sdk_version, info->sdkVersion, PClassInfo2::kVersionSize);
            return kResultOk;
        });
    }
    // The context is accepted but not kept; create_component gets just the interface id and the
    // output pointer.
    tresult PLUGIN_API setHostContext(FUnknown*) noexcept override { return kResultOk; }

private:
    RefCount refs_;
};

}  // namespace

IPluginFactory* create_factory() { return new Factory(); }

}  // namespace wrapper::vst3
