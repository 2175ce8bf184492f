// The VST3 state loader (the raw record, no framing) through the component's setState.
// Input: one control byte, then the stream's bytes. The control byte sets the largest piece
// one read hands out (1..31 bytes, or the whole request), whether the stream can seek, and
// whether it claims to be longer than it is.
// Every input starts from the same state (see state_baseline.h), so its outcome is its own.
// Checks: a rejected load leaves the saved state byte for byte as it was; an accepted one
// saves a state that loads again to the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/state_baseline.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "wrapper/vst3/vst3_factory.h"
#include "wrapper/vst3/vst3_util.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// A host's stream over a byte range; lives on the stack, so it is not reference counted.
struct Stream : IBStream {
    const char* data = nullptr;
    int64 size = 0;
    int64 pos = 0;
    int32 piece = 0;  // 0: whatever is asked for
    bool seekable = true;
    int64 claimed_extra = 0;  // the end a seek reports lies this far past the real one
    std::string written;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (wrapper::vst3::iid_equal(iid, FUnknown_iid) || wrapper::vst3::iid_equal(iid, IBStream_iid)) {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API read(void* buffer, int32 n, int32* got) override {
        if (n < 0) return kInvalidArgument;
        int64 k = std::clamp<int64>(size - pos, 0, n);
        if (piece) k = std::min<int64>(k, piece);
        if (k > 0) std::memcpy(buffer, data + pos, static_cast<std::size_t>(k));
        pos += k;
        if (got) *got = static_cast<int32>(k);
        return kResultOk;
    }
    tresult PLUGIN_API write(void* buffer, int32 n, int32* done) override {
        if (n < 0) return kInvalidArgument;
        written.append(static_cast<const char*>(buffer), static_cast<std::size_t>(n));
        if (done) *done = n;
        return kResultOk;
    }
    tresult PLUGIN_API seek(int64 p, int32 mode, int64* result) override {
        if (!seekable) return kNotImplemented;
        int64 to = p;
        if (mode == kIBSeekCur)
            to = pos + p;
        else if (mode == kIBSeekEnd)
            to = size + claimed_extra + p;
        if (to < 0) return kResultFalse;
        pos = std::min(to, size);
        if (result) *result = to;
        return kResultOk;
    }
    tresult PLUGIN_API tell(int64* p) override {
        if (!seekable) return kNotImplemented;
        if (p) *p = pos;
        return kResultOk;
    }
};

struct Fixture {
    IComponent* component = nullptr;
    std::string baseline;  // the saved record of the state every input starts from

    Fixture() {
        IPluginFactory* f = wrapper::vst3::create_factory();
        PClassInfo info{};
        if (!f || f->getClassInfo(0, &info) != kResultOk) std::abort();
        void* obj = nullptr;
        if (f->createInstance(info.cid, IComponent_iid, &obj) != kResultOk || !obj) std::abort();
        f->release();
        component = static_cast<IComponent*>(obj);
        if (component->initialize(nullptr) != kResultOk) std::abort();
        // Active, so restored parameters also move their smoothers.
        void* proc = nullptr;
        if (component->queryInterface(IAudioProcessor_iid, &proc) != kResultOk || !proc) std::abort();
        auto* processor = static_cast<IAudioProcessor*>(proc);
        ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
        if (processor->setupProcessing(setup) != kResultOk) std::abort();
        processor->release();
        if (component->setActive(true) != kResultOk) std::abort();
        const std::string record = fuzz::baseline_record();
        if (!load(record)) std::abort();
        baseline = save();
        if (!fuzz::same_bytes(baseline, record)) std::abort();
    }

    std::string save() const {
        Stream s;
        s.written.reserve(baseline.size() + 4096);
        if (component->getState(&s) != kResultOk) std::abort();
        return std::move(s.written);
    }
    bool load(const std::string& bytes) const {
        Stream s;
        s.data = bytes.data();
        s.size = static_cast<int64>(bytes.size());
        return component->setState(&s) == kResultOk;
    }
};

// One instance for the whole process, built before the first input so its set-up is not
// timed as part of one. Never destroyed: the module must also cope with a host that exits
// with instances alive.
Fixture* fixture = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fixture = new Fixture;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fixture& fx = *fixture;
    if (size < 1) return 0;
    const std::uint8_t control = data[0];
    Stream in;
    in.data = reinterpret_cast<const char*>(data + 1);
    in.size = static_cast<int64>(size - 1);
    in.piece = control & 0x1f;
    in.seekable = (control & 0x20) == 0;
    in.claimed_extra = (control & 0x40) ? (control & 0x80 ? int64{1} << 40 : 1 + (control & 0x1f)) : 0;

    fuzz::check_after_load(fx, fx.component->setState(&in) == kResultOk);
    return 0;
}
