// A stub VST3 host driving the built module through GetPluginFactory, as a host does.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "karvel/src/util/numeric.h"
#include "crowded_block.h"
#include "distortion_switch.h"
#include "module_library.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "tarnel/src/params/synth_params.h"
#include "tests/support/vst3_timer_loop.h"
#include "wrapper/vst3/vst3_util.h"

namespace wrapper::testing {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using vst3::iid_equal;

// Null when either symbol is missing, and it stays null for the rest of the program, so callers
// check it before use.
IPluginFactory* vst3_factory() {
    using EntryFn = bool (*)(void*);
    using FactoryFn = IPluginFactory* (*)();
    // The static's initializer runs once, so ModuleEntry is called a single time, before
    // GetPluginFactory, however many tests ask for the factory.
    static IPluginFactory* f = [] {
        auto entry = reinterpret_cast<EntryFn>(module_symbol("ModuleEntry", vst3_module_path()));
        auto get = reinterpret_cast<FactoryFn>(module_symbol("GetPluginFactory", vst3_module_path()));
        EXPECT_NE(entry, nullptr);
        EXPECT_NE(get, nullptr);
        if (!entry || !get) return static_cast<IPluginFactory*>(nullptr);
        EXPECT_TRUE(entry(nullptr));
        return get();
    }();
    return f;
}

// The class id: "quillaber_qv_tn_" in reading order (Linux layout).
const TUID k_cid = {'q', 'u', 'i', 'l', 'l', 'a', 'b', 'e', 'r', '_', 'q', 'v', '_', 't', 'n', '_'};

// Minimal COM objects a host hands the plug-in. They live on the stack, so their reference
// counts are not used to free them.
#define STUB_UNKNOWN(Iface)                                                    \
    tresult PLUGIN_API queryInterface(const TUID asked, void** obj) override { \
        if (iid_equal(asked, FUnknown_iid) || iid_equal(asked, Iface##_iid)) { \
            *obj = this;                                                       \
            return kResultOk;                                                  \
        }                                                                      \
        *obj = nullptr;                                                        \
        return kNoInterface;                                                   \
    }                                                                          \
    uint32 PLUGIN_API addRef() override { return 1; }                          \
    uint32 PLUGIN_API release() override { return 1; }

// Holds a component's saved bytes in memory. The fields beyond data and pos let a test make the
// stream misbehave: claim a wrong size, hand out short reads or refuse writes.
struct MemoryStream : IBStream {
    STUB_UNKNOWN(IBStream)
    std::string data;
    // Moved by read and seek only; write leaves it alone.
    int64 pos = 0;
    int64 claimed_size = -1;  // a stream that says it is larger than it is
    int32 piece = 0;          // > 0: no read hands out more than this
    bool fail_writes = false;

    // Returns kResultOk even at the end of the data, where the count is 0, so the reader must look
    // at the count to know it is done. With 10 bytes held, pos at 8 and n of 4, it hands out 2
    // bytes.
    tresult PLUGIN_API read(void* buffer, int32 n, int32* got) override {
        const int64 avail = static_cast<int64>(data.size()) - pos;
        // The clamp to 0 covers a position beyond the data, which seek allows: avail is then
        // negative and nothing is copied.
        int32 k = static_cast<int32>(std::max<int64>(0, std::min<int64>(n, avail)));
        if (piece > 0) k = std::min(k, piece);
        if (k > 0) std::memcpy(buffer, data.data() + pos, static_cast<std::size_t>(k));
        pos += k;
        if (got) *got = k;
        return kResultOk;
    }
    // Appends at the end whatever pos says, so a stream that was just written still reads from its
    // start.
    tresult PLUGIN_API write(void* buffer, int32 n, int32* written) override {
        if (fail_writes) {
            if (written) *written = 0;
            return kResultFalse;
        }
        data.append(static_cast<const char*>(buffer), static_cast<std::size_t>(n));
        if (written) *written = n;
        return kResultOk;
    }
    tresult PLUGIN_API seek(int64 p, int32 mode, int64* result) override {
        // A seek from the end uses the claimed size when one is set. With 100 bytes held and 110
        // claimed, seeking to the end reports 110, while read still stops at 100.
        const int64 size = claimed_size >= 0 ? claimed_size : static_cast<int64>(data.size());
        if (mode == kIBSeekSet)
            pos = p;
        else if (mode == kIBSeekCur)
            pos += p;
        else
            pos = size + p;
        if (result) *result = pos;
        return kResultOk;
    }
    tresult PLUGIN_API tell(int64* p) override {
        if (p) *p = pos;
        return kResultOk;
    }
};

// One parameter's automation points for one block, each a frame offset and a normalized value.
// They are handed out in the order they were added, without sorting.
struct Queue : IParamValueQueue {
    STUB_UNKNOWN(IParamValueQueue)
    ParamID id = 0;
    std::vector<std::pair<int32, ParamValue>> points;
    ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return static_cast<int32>(points.size()); }
    tresult PLUGIN_API getPoint(int32 i, int32& offset, ParamValue& value) override {
        if (i < 0 || i >= getPointCount()) return kInvalidArgument;
        offset = points[static_cast<std::size_t>(i)].first;
        value = points[static_cast<std::size_t>(i)].second;
        return kResultOk;
    }
    // The queue is input only, so the plug-in cannot add points to it.
    tresult PLUGIN_API addPoint(int32, ParamValue, int32&) override { return kResultFalse; }
};

// The parameter changes of one block, with one queue per parameter id. Pointers from
// getParameterData point into the vector, so add must not be called while the plug-in is
// processing the block.
struct Changes : IParameterChanges {
    STUB_UNKNOWN(IParameterChanges)
    std::vector<Queue> queues;
    // A second point for the same id joins the existing queue instead of opening another. Callers
    // add points by rising offset, because VST3 expects each queue in time order and nothing here
    // sorts them.
    void add(ParamID id, int32 offset, ParamValue value) {
        for (auto& q : queues) {
            if (q.id == id) {
                q.points.emplace_back(offset, value);
                return;
            }
        }
        queues.emplace_back();
        queues.back().id = id;
        queues.back().points.emplace_back(offset, value);
    }
    int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(queues.size()); }
    IParamValueQueue* PLUGIN_API getParameterData(int32 i) override {
        return i >= 0 && i < getParameterCount() ? &queues[static_cast<std::size_t>(i)] : nullptr;
    }
    // Returns null because these are input changes, to which the plug-in has nothing to add.
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID&, int32&) override { return nullptr; }
};

struct Events : IEventList {
    STUB_UNKNOWN(IEventList)
    std::vector<Event> events;
    // Offsets are frames within the block. The zeroed Event puts the note on bus 0, channel 0.
    void note_on(int32 offset, int16 pitch, float velocity) {
        Event e{};
        e.type = Event::kNoteOnEvent;
        e.sampleOffset = offset;
        e.noteOn.pitch = pitch;
        e.noteOn.velocity = velocity;
        // -1 is VST3's value for a note without an id, so the matching note-off can only be found
        // by channel and pitch.
        e.noteOn.noteId = -1;
        events.push_back(e);
    }
    void note_off(int32 offset, int16 pitch) {
        Event e{};
        e.type = Event::kNoteOffEvent;
        e.sampleOffset = offset;
        e.noteOff.pitch = pitch;
        e.noteOff.noteId = -1;
        events.push_back(e);
    }
    int32 PLUGIN_API getEventCount() override { return static_cast<int32>(events.size()); }
    tresult PLUGIN_API getEvent(int32 i, Event& e) override {
        if (i < 0 || i >= getEventCount()) return kInvalidArgument;
        e = events[static_cast<std::size_t>(i)];
        return kResultOk;
    }
    tresult PLUGIN_API addEvent(Event&) override { return kResultFalse; }
};

// Records the restart requests the plug-in makes. The fields it writes are atomic because
// restartComponent can arrive on another thread while the test polls them.
struct Handler : IComponentHandler {
    STUB_UNKNOWN(IComponentHandler)
    std::atomic<int> restarts{0};
    std::atomic<int32> last_flags{0};
    // Taken at construction, so a Handler must be created on the thread the test treats as the
    // main one.
    std::thread::id main_thread = std::this_thread::get_id();
    std::atomic<bool> restarted_off_main{false};
    tresult PLUGIN_API beginEdit(ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit(ParamID, ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit(ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent(int32 flags) override {
        // Stored before the count goes up, so a test that has seen the new count also sees the
        // flags and the thread check that belong to it.
        last_flags = flags;
        if (std::this_thread::get_id() != main_thread) restarted_off_main = true;
        ++restarts;
        return kResultOk;
    }
};

// On success the caller holds a reference and must release it. A null object or an unsupported
// interface gives null.
template <typename T>
T* query(FUnknown* unknown, const TUID iid) {
    void* obj = nullptr;
    if (!unknown || unknown->queryInterface(iid, &obj) != kResultOk) return nullptr;
    return static_cast<T*>(obj);
}

// One plug-in instance with its output buffers. The three pointers are interfaces of the same
// object, each holding its own reference. The usual order is construct, activate, process, then
// switch processing and activity off before destruction.
struct Plugin {
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
    std::vector<float> left = std::vector<float>(1024), right = std::vector<float>(1024);

    // Failures are recorded but do not stop the test, and the pointers not yet reached stay null,
    // so a test asserts the ones it needs before using them.
    explicit Plugin(FUnknown* host_context = nullptr) {
        IPluginFactory* f = vst3_factory();
        if (!f) return;
        void* obj = nullptr;
        // The class id is sixteen raw bytes with no terminator, cast only because createInstance
        // takes a string type.
        EXPECT_EQ(f->createInstance(reinterpret_cast<FIDString>(k_cid), IComponent_iid, &obj), kResultOk);
        component = static_cast<IComponent*>(obj);
        if (!component) return;
        // VST3 wants initialize before other calls on the component, so the processor and
        // controller are queried after it.
        EXPECT_EQ(component->initialize(host_context), kResultOk);
        processor = query<IAudioProcessor>(component, IAudioProcessor_iid);
        controller = query<IEditController>(component, IEditController_iid);
    }
    // Drops the two queried references first, then terminates the component and gives up the last
    // one. Null pointers are skipped, so a test that has released the plug-in itself clears them
    // to avoid a second release.
    ~Plugin() {
        if (controller) controller->release();
        if (processor) processor->release();
        if (component) {
            component->terminate();
            component->release();
        }
    }
    // Sizes the buffers to max_frames, the largest block process may be given afterwards. The
    // three calls follow VST3's order: setup while inactive, then active, then processing. A
    // failed ASSERT leaves this method only, not the calling test.
    void activate(int32 max_frames = 1024) {
        left.resize(static_cast<std::size_t>(max_frames));
        right.resize(static_cast<std::size_t>(max_frames));
        ProcessSetup setup{kRealtime, kSample32, max_frames, 48000.0};
        ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
        ASSERT_EQ(component->setActive(true), kResultOk);
        ASSERT_EQ(processor->setProcessing(true), kResultOk);
    }
    // Runs one block and leaves the output at the start of left and right, overwriting the last
    // block's. Frames beyond `frames` keep their old contents. Null changes or events reach the
    // plug-in as null pointers.
    void process(int32 frames, Changes* changes = nullptr, Events* events = nullptr, bool null_buffers = false) {
        float* channels[2] = {left.data(), right.data()};
        AudioBusBuffers out{};
        out.numChannels = 2;
        // Null here means there is no channel array at all, although the bus still announces two
        // channels.
        out.channelBuffers32 = null_buffers ? nullptr : channels;
        ProcessContext ctx{};
        // Only the tempo is flagged as valid; the other context fields are zero and not meant to
        // be read.
        ctx.state = ProcessContext::kTempoValid;
        ctx.tempo = 128.0;
        ProcessData data{};
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = frames;
        data.numInputs = 0;
        data.numOutputs = 1;
        data.outputs = &out;
        data.inputParameterChanges = changes;
        data.inputEvents = events;
        data.processContext = &ctx;
        EXPECT_EQ(processor->process(data), kResultOk);
    }
    std::string save() {
        MemoryStream s;
        EXPECT_EQ(component->getState(&s), kResultOk);
        return s.data;
    }
    // Each call reads from a fresh stream at position 0. The result is returned, not checked,
    // because some tests expect the load to fail.
    tresult load(const std::string& bytes, int64 claimed_size = -1, int32 piece = 0) {
        MemoryStream s;
        s.data = bytes;
        s.claimed_size = claimed_size;
        s.piece = piece;
        return component->setState(&s);
    }
};

std::string utf8(const char16* s) { return vst3::utf16_to_utf8(s); }

TEST(Vst3Host, FactoryListsOneInstrumentClass) {
    IPluginFactory* f = vst3_factory();
    ASSERT_NE(f, nullptr);
    PFactoryInfo fi{};
    ASSERT_EQ(f->getFactoryInfo(&fi), kResultOk);
    EXPECT_STREQ(fi.vendor, "harrowmere");
    EXPECT_GT(std::strlen(fi.url), 0u);
    EXPECT_GT(std::strlen(fi.email), 0u);
    ASSERT_EQ(f->countClasses(), 1);
    PClassInfo ci{};
    ASSERT_EQ(f->getClassInfo(0, &ci), kResultOk);
    // Compared as sixteen bytes, since the id has no terminator for a string comparison to stop
    // at.
    EXPECT_EQ(std::memcmp(ci.cid, k_cid, 16), 0);
    EXPECT_STREQ(ci.category, "Audio Module Class");
    EXPECT_STREQ(ci.name, "tarnel");
    // Index 1 is the first one past the single class, and must be refused.
    EXPECT_NE(f->getClassInfo(1, &ci), kResultOk);

    auto* f3 = query<IPluginFactory3>(f, IPluginFactory3_iid);
    ASSERT_NE(f3, nullptr);
    PClassInfo2 c2{};
    ASSERT_EQ(f3->getClassInfo2(0, &c2), kResultOk);
    EXPECT_STREQ(c2.subCategories, "Instrument|Synth");
    EXPECT_STREQ(c2.vendor, "harrowmere");
    EXPECT_STREQ(c2.version, "0.1.0");
    EXPECT_STREQ(c2.sdkVersion, "VST 3.6.14");
    PClassInfoW cw{};
    ASSERT_EQ(f3->getClassInfoUnicode(0, &cw), kResultOk);
    EXPECT_EQ(utf8(cw.name), "tarnel");
    EXPECT_EQ(utf8(cw.vendor), "harrowmere");
    f3->release();

    void* obj = nullptr;
    const TUID other = {0};
    // An unknown class id must fail and also leave the output pointer null, so a host that looks
    // only at the pointer gets no object.
    EXPECT_NE(f->createInstance(reinterpret_cast<FIDString>(other), IComponent_iid, &obj), kResultOk);
    EXPECT_EQ(obj, nullptr);
}

TEST(Vst3Host, BusesAndArrangements) {
    Plugin p;
    ASSERT_NE(p.component, nullptr);
    ASSERT_NE(p.processor, nullptr);
    ASSERT_NE(p.controller, nullptr);
    TUID controller_cid;
    EXPECT_NE(p.component->getControllerClassId(controller_cid), kResultOk);  // one object plays both
    EXPECT_EQ(p.component->getBusCount(kAudio, kInput), 0);
    EXPECT_EQ(p.component->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(p.component->getBusCount(kEvent, kInput), 1);
    EXPECT_EQ(p.component->getBusCount(kEvent, kOutput), 0);
    BusInfo bus{};
    ASSERT_EQ(p.component->getBusInfo(kAudio, kOutput, 0, bus), kResultOk);
    EXPECT_EQ(bus.channelCount, 2);
    EXPECT_EQ(bus.busType, kMain);
    ASSERT_EQ(p.component->getBusInfo(kEvent, kInput, 0, bus), kResultOk);
    EXPECT_EQ(utf8(bus.name), "Note Input");
    EXPECT_EQ(bus.channelCount, 16);
    EXPECT_TRUE(bus.flags & BusInfo::kDefaultActive);
    EXPECT_NE(p.component->getBusInfo(kEvent, kInput, 1, bus), kResultOk);
    SpeakerArrangement stereo = SpeakerArr::kStereo, mono = SpeakerArr::kMono;
    // The arguments are the input arrangements and their count, then the outputs. Only no input
    // with one stereo output is accepted; the calls below change one side each.
    EXPECT_EQ(p.processor->setBusArrangements(nullptr, 0, &stereo, 1), kResultTrue);
    EXPECT_NE(p.processor->setBusArrangements(nullptr, 0, &mono, 1), kResultTrue);
    EXPECT_NE(p.processor->setBusArrangements(&stereo, 1, &stereo, 1), kResultTrue);
    EXPECT_EQ(p.processor->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_NE(p.processor->canProcessSampleSize(kSample64), kResultTrue);
}

TEST(Vst3Host, ParametersUnitsAndMidiMapping) {
    Plugin p;
    ASSERT_NE(p.controller, nullptr);
    const auto tree = tarnel::params::SynthParams::create();
    const auto listing = tree->list_params();
    // 2080 is 16 MIDI channels times 130 controllers: a hidden parameter for each pair, listed
    // after the instrument's own parameters.
    ASSERT_EQ(p.controller->getParameterCount(), static_cast<int32>(listing.size() + 2080));
    auto* units = query<IUnitInfo>(p.component, IUnitInfo_iid);
    ASSERT_NE(units, nullptr);
    // Unit names by id, to check each parameter's group path.
    std::vector<std::pair<std::string, int32>> unit_of_id(static_cast<std::size_t>(units->getUnitCount()));
    for (int32 i = 0; i < units->getUnitCount(); ++i) {
        UnitInfo u{};
        ASSERT_EQ(units->getUnitInfo(i, u), kResultOk);
        // Unit ids must equal their indexes and each parent must come before its children. That
        // lets the vector be indexed by id and makes the upward walk in unit_path end.
        ASSERT_EQ(u.id, i);
        if (i == 0)
            EXPECT_EQ(u.parentUnitId, kNoParentUnitId);
        else
            ASSERT_TRUE(u.parentUnitId >= 0 && u.parentUnitId < i);
        unit_of_id[static_cast<std::size_t>(i)] = {utf8(u.name), u.parentUnitId};
    }
    // Climbs from a unit to the root, putting each parent's name in front. A unit "B" under "A"
    // under the root gives "A/B"; the root itself gives an empty path, as its name is left out.
    auto unit_path = [&](int32 id) {
        std::string path;
        while (id > 0) {
            path = path.empty() ? unit_of_id[static_cast<std::size_t>(id)].first
                                : unit_of_id[static_cast<std::size_t>(id)].first + "/" + path;
            id = unit_of_id[static_cast<std::size_t>(id)].second;
        }
        return path;
    };
    for (std::size_t i = 0; i < listing.size(); ++i) {
        const auto& e = listing[i];
        ParameterInfo info{};
        ASSERT_EQ(p.controller->getParameterInfo(static_cast<int32>(i), info), kResultOk);
        EXPECT_EQ(info.id, karvel::num::param_id_hash(e.id)) << e.id;
        EXPECT_EQ(utf8(info.title), e.param.name());
        EXPECT_EQ(utf8(info.shortTitle), e.param.name());
        const bool is_enum = e.param.kind() == karvel::params::ParamKind::enum_kind;
        // An enum parameter must show no unit in the host, whatever its own unit() returns.
        EXPECT_EQ(utf8(info.units), is_enum ? std::string() : e.param.unit()) << e.id;
        const auto steps = e.param.step_count();
        // A step count of 0 is how VST3 marks a continuous parameter, so a parameter without steps
        // must report 0.
        EXPECT_EQ(info.stepCount, steps ? *steps : 0) << e.id;
        EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, e.param.default_normalized());
        EXPECT_EQ(unit_path(info.unitId), e.group) << e.id;
        const auto flags = e.param.flags();
        int32 want = 0;
        // Hidden wins over automatable: a parameter with both flags must be read-only and hidden.
        // One with neither flag reports 0.
        if (flags.is_hidden())
            want = ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden;
        else if (flags.is_automatable())
            want = ParameterInfo::kCanAutomate;
        EXPECT_EQ(info.flags, want) << e.id;
        String128 text{};
        ASSERT_EQ(p.controller->getParamStringByValue(info.id, e.param.default_normalized(), text), kResultOk);
        EXPECT_EQ(utf8(text), e.param.value_text(e.param.default_normalized(), false)) << e.id;
    }
    // The unit the host selects is the one it reads back; an id that names no unit changes nothing.
    EXPECT_EQ(units->getSelectedUnit(), kRootUnitId);
    // Counting down makes the first selection differ from the root, which is already selected at
    // this point.
    for (int32 i = units->getUnitCount() - 1; i >= 0; --i) {
        ASSERT_EQ(units->selectUnit(i), kResultOk);
        EXPECT_EQ(units->getSelectedUnit(), i);
    }
    // Selecting 3 first gives the refused calls a known value, other than the root, that they must
    // leave in place.
    ASSERT_EQ(units->selectUnit(3), kResultOk);
    EXPECT_NE(units->selectUnit(units->getUnitCount()), kResultOk);
    EXPECT_NE(units->selectUnit(-1), kResultOk);
    EXPECT_EQ(units->getSelectedUnit(), 3);
    units->release();

    auto* mapping = query<IMidiMapping>(p.component, IMidiMapping_iid);
    ASSERT_NE(mapping, nullptr);
    ParamID id = 0;
    ASSERT_EQ(mapping->getMidiControllerAssignment(0, 15, kPitchBend, id), kResultTrue);
    ParamID first = 0;
    ASSERT_EQ(mapping->getMidiControllerAssignment(0, 0, 0, first), kResultTrue);
    // Channel 15 with pitch bend, controller 129, is the last pair: 15 * 130 + 129 = 2079 above
    // the first id, which fills all 2080 ids without a gap.
    EXPECT_EQ(id, first + 15 * 130 + 129);
    // Each of these four calls has one argument out of range: bus 1, channel 16, controller 130,
    // channel -1.
    EXPECT_NE(mapping->getMidiControllerAssignment(1, 0, 7, id), kResultTrue);
    EXPECT_NE(mapping->getMidiControllerAssignment(0, 16, 7, id), kResultTrue);
    EXPECT_NE(mapping->getMidiControllerAssignment(0, 0, 130, id), kResultTrue);
    EXPECT_NE(mapping->getMidiControllerAssignment(0, -1, 7, id), kResultTrue);
    mapping->release();
    ParameterInfo midi{};
    ASSERT_EQ(p.controller->getParameterInfo(static_cast<int32>(listing.size()), midi), kResultOk);
    EXPECT_EQ(midi.id, first);
    EXPECT_TRUE(midi.flags & ParameterInfo::kIsHidden);
    // The first index past the last MIDI parameter.
    EXPECT_NE(p.controller->getParameterInfo(static_cast<int32>(listing.size() + 2080), midi), kResultOk);
    // Every MIDI parameter id differs from every parameter's id.
    for (const auto& e : listing) {
        const uint32 h = karvel::num::param_id_hash(e.id);
        // The MIDI ids are one run starting at `first`, while the other ids are hashes of names,
        // so a newly named parameter could land inside the run. This check would catch it.
        EXPECT_TRUE(h < first || h >= first + 2080) << e.id;
    }
    // Text typed by the user reads as the parameter's own parser reads it.
    ParamValue v = -1;
    String128 typed{};
    vst3::utf8_to_utf16("0.5", typed, 128);
    ASSERT_EQ(p.controller->getParamValueByString(karvel::num::param_id_hash("porta_t"), typed, v), kResultOk);
    // The typed 0.5 is a plain value, so the expected result is what the parameter's own mapping
    // makes of it, not 0.5 itself.
    EXPECT_FLOAT_EQ(static_cast<float>(v), tree->porta_t.to_normalized(0.5f));
}

TEST(Vst3Host, ProcessesBlocksAndReportsLatencyThroughRestart) {
    Plugin p;
    ASSERT_NE(p.processor, nullptr);
    Handler handler;
    ASSERT_EQ(p.controller->setComponentHandler(&handler), kResultOk);
    EXPECT_EQ(p.processor->getLatencySamples(), 0u);  // before activation
    p.activate();
    const ParamID porta_t = karvel::num::param_id_hash("porta_t");
    auto* mapping = query<IMidiMapping>(p.component, IMidiMapping_iid);
    ParamID mod_wheel = 0;
    ASSERT_EQ(mapping->getMidiControllerAssignment(0, 0, 1, mod_wheel), kResultTrue);
    mapping->release();
    // From an empty block up to the activated maximum. With 77 frames the porta_t point falls at
    // 38, the mod wheel at 76, the last frame, and the note at 25. With one frame they all share
    // offset 0.
    for (int32 frames : {0, 1, 77, 1024}) {
        Changes changes;
        Events events;
        if (frames > 0) {
            changes.add(porta_t, frames / 2, 0.5);
            changes.add(mod_wheel, frames - 1, 0.25);
            events.note_on(frames / 3, 60, 0.9f);
        }
        p.process(frames, &changes, &events);
        for (int32 i = 0; i < frames; ++i) {
            ASSERT_TRUE(std::isfinite(p.left[static_cast<std::size_t>(i)]));
        }
    }
    // The value arrived through the audio block's queue, yet the controller side must report it
    // too.
    EXPECT_DOUBLE_EQ(p.controller->getParamNormalized(porta_t), 0.5);
    p.process(64, nullptr, nullptr, true);  // null buffers

    Changes on;
    // Offset 0 switches the effect on from the block's first frame, and the new latency must be
    // readable as soon as process returns.
    on.add(distortion_switch_id(), 0, 1.0);
    p.process(32, &on);
    EXPECT_EQ(p.processor->getLatencySamples(), 31u);
    // This plug-in got no host context, so it has no run loop and the restart comes from another
    // thread. The wait ends at the first restart, or after about two seconds.
    for (int i = 0; i < 2000 && handler.restarts.load() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(handler.restarts.load(), 1);
    EXPECT_EQ(handler.last_flags.load(), kLatencyChanged);
    p.process(32);
    // Gives a wrongly repeated restart time to arrive before the count is checked again.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(handler.restarts.load(), 1);  // only on a change
    p.processor->setProcessing(false);
    p.component->setActive(false);
    // The handler is declared after the plug-in and so destroyed before it. Clearing the pointer
    // keeps the plug-in from holding a dead one while it shuts down.
    p.controller->setComponentHandler(nullptr);
}

// A host context offering a run loop whose timers the test fires on its own (main) thread.
struct RunLoopContext : tarnel_test::Vst3TimerLoop {
    // The macro joins _iid to the qualified name, so the context answers to Linux::IRunLoop_iid as
    // well as FUnknown_iid.
    STUB_UNKNOWN(Linux::IRunLoop)
    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler*, Linux::FileDescriptor) override { return kResultFalse; }
    // Succeeds with nothing to do, since registerEventHandler never accepts a handler.
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler*) override { return kResultOk; }
};

// The plug-in took the host's run loop and has `handler` for its restarts.
void connect_host(Plugin& p, const RunLoopContext& loop, Handler& handler) {
    // These assertions leave only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well.
    ASSERT_NE(p.processor, nullptr);
    ASSERT_NE(loop.timer, nullptr);
    ASSERT_EQ(p.controller->setComponentHandler(&handler), kResultOk);
}

TEST(Vst3Host, LatencyRestartArrivesOnTheMainThreadWhenTheHostOffersARunLoop) {
    RunLoopContext loop;
    Handler handler;
    {
        // The inner scope destroys the plug-in while the loop still exists, so the last check can
        // see whether its timer was given back.
        Plugin p(&loop);
        ASSERT_NO_FATAL_FAILURE(connect_host(p, loop, handler));
        p.activate();
        Changes on;
        on.add(distortion_switch_id(), 0, 1.0);
        // The block runs on a second thread, as a host's audio does, so a restart made directly
        // from process would show up as off the main thread.
        std::thread audio([&] { p.process(32, &on); });
        audio.join();
        // The task thread would have called within a few milliseconds; the call waits for the loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(handler.restarts.load(), 0);
        // Firing the timer by hand stands for the host's loop turning once; the pending restart
        // must be delivered inside this call, on this thread.
        loop.timer->onTimer();
        EXPECT_EQ(handler.restarts.load(), 1);
        EXPECT_EQ(handler.last_flags.load(), kLatencyChanged);
        EXPECT_FALSE(handler.restarted_off_main.load());
        p.processor->setProcessing(false);
        p.component->setActive(false);
        p.controller->setComponentHandler(nullptr);
    }
    EXPECT_EQ(loop.timer, nullptr);  // terminate let the run loop go
}

// A project that opens with the Distortion on: the latency is known before the first block,
// and nothing asks for a restart.
TEST(Vst3Host, LatencyOfALoadedStateIsKnownAtActivation) {
    std::string dist_on;
    {
        Plugin maker;
        ASSERT_NE(maker.controller, nullptr);
        // Set through the controller on an instance that is never activated, so the saved state
        // must pick up the change without any block being processed.
        ASSERT_EQ(maker.controller->setParamNormalized(distortion_switch_id(), 1.0), kResultOk);
        dist_on = maker.save();
    }
    RunLoopContext loop;
    Handler handler;
    Plugin p(&loop);
    ASSERT_NO_FATAL_FAILURE(connect_host(p, loop, handler));
    // Loaded after the handler is connected and before activation, so an unwanted restart request
    // would have somewhere to go and be counted.
    ASSERT_EQ(p.load(dist_on), kResultOk);
    EXPECT_EQ(p.processor->getLatencySamples(), 31u);
    p.activate();
    EXPECT_EQ(p.processor->getLatencySamples(), 31u);
    for (int i = 0; i < 8; ++i) {
        p.process(64);
        // Fires the timer after each block, since with a run loop a restart shows up only when the
        // timer runs. Without this the zero count below would prove nothing.
        loop.timer->onTimer();
    }
    EXPECT_EQ(handler.restarts.load(), 0);
    EXPECT_EQ(p.processor->getLatencySamples(), 31u);
    p.processor->setProcessing(false);
    p.component->setActive(false);
    p.controller->setComponentHandler(nullptr);
}

// Some hosts release the component before its editor view, at project close: the view keeps
// working and frees the component when it goes (the ASan tree checks for freed memory).
TEST(Vst3Host, AViewOutlivesTheComponentReleasedBeforeIt) {
    Plugin p;
    ASSERT_NE(p.controller, nullptr);
    // The view must hold its own reference to the component; the rest of the test depends on it.
    IPlugView* view = p.controller->createView(ViewType::kEditor);
    if (!view) GTEST_SKIP() << "a module without the editor";
    // The same order as the destructor of Plugin, done early while the view is still alive.
    p.controller->release();
    p.processor->release();
    p.component->terminate();
    p.component->release();
    // Cleared so that the destructor of Plugin does not release the same references again.
    p.controller = nullptr;
    p.processor = nullptr;
    p.component = nullptr;
    ViewRect r{};
    ASSERT_EQ(view->getSize(&r), kResultOk);
    EXPECT_GT(r.getWidth(), 0);
    EXPECT_GT(r.getHeight(), 0);
    // Drops the view's own reference, the last thing keeping the component alive.
    view->release();
}

// The crowded block in blocks of `block` frames, then two seconds without events: the output.
// Each block's queues come before its notes, as VST3 delivers them.
std::vector<float> play_crowded(int32 block) {
    // A fresh instance for each run, so neither run inherits sound or parameter values from the
    // other.
    Plugin p;
    EXPECT_NE(p.processor, nullptr);
    if (!p.processor) return {};
    // Both runs activate with the same maximum, so the only difference between them is how the
    // events are split into blocks.
    p.activate(static_cast<int32>(crowded::k_frames));
    const auto ids = crowded::param_ids();
    EXPECT_EQ(ids.size(), crowded::k_params);
    std::vector<float> out;
    // `block` must divide k_frames evenly. Otherwise the last block would run past the end and the
    // note-off below would never be sent.
    for (int32 from = 0; from < static_cast<int32>(crowded::k_frames); from += block) {
        Changes changes;
        Events events;
        for (std::size_t q = 0; q < ids.size(); ++q) {
            const ParamID id = karvel::num::param_id_hash(ids[q]);
            // `f` counts frames from the start of the whole passage, while the queued offset
            // counts from the start of the block. With blocks of 256, frame 300 is queued at
            // offset 44 of the second block. The value depends on `f`, so both runs automate
            // alike.
            for (int32 f = from; f < from + block && f < static_cast<int32>(crowded::k_automated_frames); ++f)
                changes.add(id, f - from, crowded::value(q, static_cast<std::uint32_t>(f)));
        }
        if (from == 0) events.note_on(0, crowded::k_key, 0.9f);
        // Falls on frame k_frames - 1 of the passage for either block size.
        if (from + block == static_cast<int32>(crowded::k_frames)) events.note_off(block - 1, crowded::k_key);
        p.process(block, &changes, &events);
        out.insert(out.end(), p.left.begin(), p.left.begin() + block);
    }
    // The tail runs in full-size blocks in both runs. Each output is thus 13 times k_frames long,
    // and the two can be compared sample by sample.
    for (int i = 0; i < 12; ++i) {
        p.process(static_cast<int32>(crowded::k_frames));
        out.insert(out.end(), p.left.begin(), p.left.end());
    }
    return out;
}

TEST(Vst3Host, EveryEventOfACrowdedBlockIsTaken) {
    // 100,002 events in one block sound as they do spread over blocks that each hold few.
    const std::vector<float> one_block = play_crowded(static_cast<int32>(crowded::k_frames));
    // The reference run, with the same events cut into blocks of 256 frames.
    const std::vector<float> small_blocks = play_crowded(256);
    // The note-on after 100,000 queued changes and the note-off were both taken.
    crowded::expect_every_event_taken(one_block, small_blocks);
}

TEST(Vst3Host, StateIsTheRecordAloneAndRoundTrips) {
    Plugin a;
    ASSERT_NE(a.controller, nullptr);
    ASSERT_EQ(a.controller->setParamNormalized(karvel::num::param_id_hash("porta_t"), 0.375), kResultOk);
    const std::string saved = a.save();
    // A reverse search from position 0 can match only at the very start, so a result of 0 means
    // the record begins with exactly this text and no header comes before it.
    EXPECT_EQ(saved.rfind(R"({"version":"0.1.0","params":{)", 0), 0u);
    EXPECT_EQ(saved.back(), '}');
    // Saving must not alter the state, and must give the same bytes for the same state. The
    // comparisons below rely on that.
    EXPECT_EQ(a.save(), saved);

    Plugin b;
    ASSERT_EQ(b.load(saved), kResultOk);
    EXPECT_EQ(b.save(), saved);
    // 0.375 is 3/8, which both float and double hold exactly, so an exact comparison is fair.
    EXPECT_DOUBLE_EQ(b.controller->getParamNormalized(karvel::num::param_id_hash("porta_t")), 0.375);

    // The controller keeps no state of its own; the component's record holds everything.
    MemoryStream controller_state;
    EXPECT_EQ(a.controller->getState(&controller_state), kResultOk);
    EXPECT_TRUE(controller_state.data.empty());
    // Bytes offered to the controller must be accepted and ignored, leaving the component's record
    // as it was.
    controller_state.data = "anything";
    EXPECT_EQ(a.controller->setState(&controller_state), kResultOk);
    EXPECT_EQ(a.save(), saved);

    // A stream that hands out its bytes a few at a time is read to its end.
    Plugin c;
    // No read gives more than 7 bytes, so a 20-byte record would arrive as 7, 7 and 6. A short
    // read must not be taken for the end.
    ASSERT_EQ(c.load(saved, -1, 7), kResultOk);
    EXPECT_EQ(c.save(), saved);

    // A write failure is reported as one.
    MemoryStream failing;
    failing.fail_writes = true;
    EXPECT_NE(a.component->getState(&failing), kResultOk);
}

TEST(Vst3Host, BadStreamsFailAndChangeNothing) {
    Plugin p;
    ASSERT_NE(p.controller, nullptr);
    ASSERT_EQ(p.controller->setParamNormalized(karvel::num::param_id_hash("porta_t"), 0.625), kResultOk);
    const std::string before = p.save();
    // Among these are a record cut in half, a whole one with one byte too many, and valid JSON
    // that is an array instead of an object.
    const std::string bad[] = {"",           "garbage", before.substr(0, before.size() / 2),
                               before + "x", "[]",      std::string(100, '\0')};
    for (const std::string& b : bad) {
        EXPECT_NE(p.load(b), kResultOk) << b.size();
        // The save is compared after each bad input, so a load that fails halfway but has already
        // changed something is caught.
        EXPECT_EQ(p.save(), before);
    }
    // A stream claiming more than 256 MiB, and one claiming more than it holds.
    EXPECT_NE(p.load(before, int64{0x10000001}), kResultOk);
    // The whole record is there, but the stream ends 10 bytes short of its claim, which must count
    // as a failure.
    EXPECT_NE(p.load(before, static_cast<int64>(before.size() + 10)), kResultOk);
    // The same claim with at most 5 bytes per read: the load must tell a short read, which is
    // fine, from a stream that ends too early.
    EXPECT_NE(p.load(before, static_cast<int64>(before.size() + 10), 5), kResultOk);
    EXPECT_EQ(p.save(), before);
    EXPECT_NE(p.component->setState(nullptr), kResultOk);
}

}  // namespace
}  // namespace wrapper::testing
