/*
 * Presents one instrument instance to a VST3 host as a single object, component, processor and
 * controller at once, so both roles work on the same parameters. Main-thread calls pass through
 * main_entry, calls that may come on the audio thread through audio_entry, and several others use
 * guarded without a thread check. process wraps the host's parameter queues and event list in a
 * BlockEvents, which run_block reads as one numbered list. A latency change leaves process as an
 * atomic bit; run_main_tasks or run_tasks then tells the host's handler under handler_mutex_.
 * Activation uses the values that setupProcessing stored.
 */
#include "wrapper/vst3/vst3_component.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "karvel/src/util/fatal.h"
#include "karvel/src/util/logging.h"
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
#include "wrapper/core/entry_guard.h"
#include "wrapper/core/identity.h"
#include "wrapper/core/instance.h"
#include "wrapper/core/param_access.h"
#include "wrapper/core/state_record.h"
#include "wrapper/core/task_thread.h"
#include "wrapper/core/thread_check.h"
#include "wrapper/core/unit_tree.h"
#include "wrapper/vst3/vst3_main_loop.h"
#include "wrapper/vst3/vst3_plug_view.h"
#include "wrapper/vst3/vst3_util.h"

namespace wrapper::vst3 {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {
// Work bits for the task sink. Each needs a bit of its own because post ORs them into one word: a
// latency change and an audio fault raised in the same round arrive together as 3. The latency bit
// is also used in main_tasks_.
constexpr std::uint32_t k_task_latency = 1;
constexpr std::uint32_t k_task_audio_fault = 2;

// IComponent and IEditController both declare setState/getState with one signature; these
// two bases tell the component's state (the saved record) from the controller's (none).
class ComponentStates : public IComponent {
public:
    // A setState declared in Component would override the versions of both bases at once. Making
    // it final here rules that out and leaves load_component_state as the one place to change. It
    // runs inside the guard, so a throw while loading answers kResultFalse.
    tresult PLUGIN_API setState(IBStream* stream) noexcept final {
        return guarded(k_log_target, "setState", tresult{kResultFalse}, [&] { return load_component_state(stream); });
    }
    tresult PLUGIN_API getState(IBStream* stream) noexcept final {
        return guarded(k_log_target, "getState", tresult{kResultFalse}, [&] { return save_component_state(stream); });
    }

protected:
    virtual tresult load_component_state(IBStream* stream) = 0;
    virtual tresult save_component_state(IBStream* stream) = 0;
};

// The controller keeps no state of its own: the component's record holds everything.
class ControllerStates : public IEditController {
public:
    tresult PLUGIN_API setState(IBStream*) noexcept final { return kResultOk; }
    tresult PLUGIN_API getState(IBStream*) noexcept final { return kResultOk; }
};

// Must be created on the host's main thread: main_thread_ records the creating thread, and in
// checked builds a main_entry call from another one stops the process.
class Component final : public ComponentStates,
                        public IAudioProcessor,
                        public ControllerStates,
                        public IMidiMapping,
                        public IUnitInfo,
                        public GuiContext {
public:
    // Members are built in the order of their declaration, not of this list: instance_ comes
    // before units_, which reads its parameters, and tasks_ comes last, because the task thread
    // may call run_tasks as soon as the sink is registered and then needs the fault record, the
    // mutex and the handler.
    Component()
        : instance_(create_plugin()), units_(group_paths(instance_.params())),
          tasks_([this](std::uint32_t bits) { run_tasks(bits); }) {
        // A parameter whose hash fell in the MIDI range would have two meanings:
        // getParamNormalized and setParamNormalized look in the table first, while
        // take_param_queue tests for MIDI first. The host would then see one parameter and the
        // audio side would play a controller.
        for (const ParamInfo& p : instance_.params().entries()) {
            if (p.hash >= k_midi_param_base && p.hash < k_midi_param_base + k_midi_param_count) {
                karvel::fatal_error("Parameter id collides with the MIDI controller parameters: " + p.id);
            }
        }
        for (auto& v : midi_values_) v.store(0.0f, std::memory_order_relaxed);
        // Created once for the life of the object, not per view, since it receives this object as
        // its GuiContext. It may be null, as in a build without the editor, so createView and
        // terminate test it.
        editor_ = instance_.plugin().create_editor(*this);
    }

    ~Component() {
        // The sink is still registered while this body runs, so the task thread may be inside
        // with_handler; the lock waits for that call before the handler is released. The lock ends
        // with the body, before tasks_ is destroyed: unregistering waits for a running run_tasks,
        // which may itself be waiting for this mutex.
        std::lock_guard lock(handler_mutex_);
        if (handler_) handler_->release();
        handler_ = nullptr;
    }

    // --- FUnknown ------------------------------------------------------------------------------
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) noexcept override {
        // FUnknown is inherited through several bases, so a direct cast to it would be ambiguous.
        // It is answered through IComponent in each case, because hosts compare FUnknown pointers
        // to tell whether two interfaces belong to one object. IPluginBase has two paths as well
        // and takes the same one.
        return answer_query(*this, iid, obj,
                            {{{FUnknown_iid, IComponent_iid, IPluginBase_iid}, static_cast<IComponent*>(this)},
                             {{IAudioProcessor_iid}, static_cast<IAudioProcessor*>(this)},
                             {{IEditController_iid}, static_cast<IEditController*>(this)},
                             {{IMidiMapping_iid}, static_cast<IMidiMapping*>(this)},
                             {{IUnitInfo_iid}, static_cast<IUnitInfo*>(this)}});
    }
    uint32 PLUGIN_API addRef() noexcept override { return refs_.add(); }
    uint32 PLUGIN_API release() noexcept override { return refs_.release(this); }

    // --- IPluginBase (shared by component and controller) ------------------------------------
    tresult PLUGIN_API initialize(FUnknown* context) noexcept override {
        return main_entry("initialize", tresult{kInternalError}, [&]() -> tresult {
            // A false from start does not fail the initialisation: it only makes process send
            // latency changes by way of the task thread.
            main_loop_running_.store(main_loop_.start(context), std::memory_order_release);
            return kResultOk;
        });
    }
    tresult PLUGIN_API terminate() noexcept override {
        return main_entry("terminate", tresult{kInternalError}, [&]() -> tresult {
            // Cleared before the loop stops, so that a process call that sees the new value posts
            // its latency change to the task thread and not to a loop that no longer runs.
            main_loop_running_.store(false, std::memory_order_release);
            main_loop_.stop();
            if (view_open_ && editor_) editor_->close();
            return kResultOk;
        });
    }

    // --- IComponent ---------------------------------------------------------------------------
    // One object plays both roles, so there is no separate controller class.
    tresult PLUGIN_API getControllerClassId(TUID) noexcept override { return kResultFalse; }
    tresult PLUGIN_API setIoMode(IoMode) noexcept override { return kResultOk; }
    int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) noexcept override {
        return main_entry("getBusCount", int32{0}, [&]() -> int32 {
            if (type == kAudio && dir == kOutput) return 1;
            if (type == kEvent && dir == kInput) return 1;
            return 0;
        });
    }
    tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) noexcept override {
        return main_entry("getBusInfo", tresult{kInternalError}, [&]() -> tresult {
            if (index != 0) return kInvalidArgument;
            std::memset(&bus, 0, sizeof(bus));
            bus.mediaType = type;
            bus.direction = dir;
            bus.busType = kMain;
            bus.flags = BusInfo::kDefaultActive;
            if (type == kAudio && dir == kOutput) {
                bus.channelCount = static_cast<int32>(identity::k_output_channels);
                utf8_to_utf16("Output", bus.name, 128);
                return kResultOk;
            }
            if (type == kEvent && dir == kInput) {
                // Sixteen as in MIDI, though take_event passes on pitch and velocity without the
                // channel.
                bus.channelCount = 16;
                utf8_to_utf16(identity::k_note_port_name, bus.name, 128);
                return kResultOk;
            }
            return kInvalidArgument;
        });
    }
    tresult PLUGIN_API getRoutingInfo(RoutingInfo&, RoutingInfo&) noexcept override { return kNotImplemented; }
    tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool) noexcept override {
        return main_entry("activateBus", tresult{kInternalError}, [&]() -> tresult {
            // getBusCount answers at most 1, so index 0 of the audio output or the event input is
            // accepted and the rest refused. The requested state is not stored.
            return getBusCount(type, dir) > index && index >= 0 ? kResultOk : kInvalidArgument;
        });
    }
    tresult PLUGIN_API setActive(TBool state) noexcept override {
        return main_entry("setActive", tresult{kResultFalse}, [&]() -> tresult {
            if (state) {
                // Uses the rate and block size that setupProcessing stored; the VST3 call order
                // puts that call before activation. A new setup therefore takes effect at the next
                // activation, not at once.
                return instance_.activate(setup_sample_rate_, setup_max_block_) ? kResultOk : kResultFalse;
            }
            instance_.deactivate();
            return kResultOk;
        });
    }

    tresult load_component_state(IBStream* stream) override {
        if (!stream) return kInvalidArgument;
        auto log = karvel::log::get_logger(k_log_target);
        std::string error;
        const auto bytes = read_stream(*stream, &error);
        if (!bytes) {
            // The error stays empty when there is nothing to log, for example when read_stream
            // finds the stream's end before its position. The host still gets kResultFalse.
            if (!error.empty()) log->error("{}", error);
            return kResultFalse;
        }
        if (!instance_.load_record(*bytes, &error)) {
            log->debug("State record not loaded: {}", error);
            return kResultFalse;
        }
        return kResultOk;
    }

    tresult save_component_state(IBStream* stream) override {
        if (!stream) return kInvalidArgument;
        auto log = karvel::log::get_logger(k_log_target);
        std::string record = instance_.save_record();
        // IBStream::write takes its byte count as int32, so a larger record would turn into a
        // wrong or negative count in the cast below.
        if (record.size() > static_cast<std::size_t>(INT32_MAX)) {
            log->error("Failed to save state: record too large");
            return kResultFalse;
        }
        int32 written = 0;
        const tresult r = stream->write(record.data(), static_cast<int32>(record.size()), &written);
        // The record has to go out in this one call: a short count is a failure even when the
        // stream answers kResultOk, and the remainder is not retried.
        if (r != kResultOk || written != static_cast<int32>(record.size())) {
            log->error("Failed to save state: Error or end of stream while writing the state buffer");
            return kResultFalse;
        }
        log->trace("Saved state ({} bytes)", record.size());
        return kResultOk;
    }

    // --- IAudioProcessor ----------------------------------------------------------------------
    tresult PLUGIN_API setBusArrangements(SpeakerArrangement*, int32 num_ins, SpeakerArrangement* outs,
                                          int32 num_outs) noexcept override {
        return main_entry("setBusArrangements", tresult{kInternalError}, [&]() -> tresult {
            // Only an instrument layout passes: no inputs and one stereo output. The count is
            // tested before outs[0] is read. After a refusal a VST3 host asks getBusArrangement
            // for the layout to use, which is stereo as well.
            if (num_ins == 0 && num_outs == 1 && outs && outs[0] == SpeakerArr::kStereo) return kResultTrue;
            return kResultFalse;
        });
    }
    tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) noexcept override {
        return main_entry("getBusArrangement", tresult{kInternalError}, [&]() -> tresult {
            if (dir != kOutput || index != 0) return kInvalidArgument;
            arr = SpeakerArr::kStereo;
            return kResultOk;
        });
    }
    tresult PLUGIN_API canProcessSampleSize(int32 size) noexcept override {
        return size == kSample32 ? kResultTrue : kResultFalse;
    }
    uint32 PLUGIN_API getLatencySamples() noexcept override {
        return audio_entry("getLatencySamples", uint32{0}, [&]() -> uint32 { return instance_.latency(); });
    }
    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) noexcept override {
        return main_entry("setupProcessing", tresult{kInternalError}, [&]() -> tresult {
            if (setup.symbolicSampleSize != kSample32) return kResultFalse;
            setup_sample_rate_ = setup.sampleRate;
            // A negative size becomes 0; cast directly, -1 would turn into 4294967295 frames.
            setup_max_block_ = setup.maxSamplesPerBlock > 0 ? static_cast<std::uint32_t>(setup.maxSamplesPerBlock) : 0;
            return kResultOk;
        });
    }
    // The host may call this on its audio thread.
    tresult PLUGIN_API setProcessing(TBool state) noexcept override {
        return audio_entry("setProcessing", tresult{kInternalError}, [&]() -> tresult {
            // Only a start resets the instrument; a stop leaves its state as it is until the next
            // start.
            if (state) instance_.reset();
            return kResultOk;
        });
    }
    tresult PLUGIN_API process(ProcessData& data) noexcept override {
        // Parts the host leaves out become null or zero and run_block is called all the same. A
        // VST3 host may call process without buffers or samples just to deliver parameter changes,
        // so returning early for an empty block would drop them.
        return audio_entry("process", tresult{kInternalError}, [&]() -> tresult {
            std::optional<double> tempo;
            // The context's tempo field has a meaning only when this flag is set; otherwise tempo
            // stays empty instead of carrying a leftover number.
            if (data.processContext && (data.processContext->state & Vst::ProcessContext::kTempoValid)) {
                tempo = data.processContext->tempo;
            }
            float* const* outputs = nullptr;
            std::uint32_t channels = 0;
            // The sample size is tested before channelBuffers32 is read because that pointer
            // shares a union with the 64-bit buffers. With another size outputs stays null and
            // channels 0.
            if (data.numOutputs > 0 && data.outputs && data.symbolicSampleSize == kSample32) {
                outputs = data.outputs[0].channelBuffers32;
                channels = data.outputs[0].numChannels > 0 ? static_cast<std::uint32_t>(data.outputs[0].numChannels) : 0;
                // Clears the host's silence marks, so that it does not skip a channel that the
                // block is about to fill.
                data.outputs[0].silenceFlags = 0;
            }
            const std::uint32_t frames = data.numSamples > 0 ? static_cast<std::uint32_t>(data.numSamples) : 0;
            // The BlockEvents is a temporary that lives until run_block returns and holds the
            // host's pointers, which are valid for this call only. A new one per block also starts
            // with its read position at zero.
            instance_.run_block(BlockEvents(instance_.params(), data.inputParameterChanges, data.inputEvents), outputs,
                                channels, frames, tempo);
            // restartComponent belongs to the main thread. A host that offers no main-thread
            // timer is told from the task thread, which is better than never.
            if (instance_.take_latency_change()) {
                // Both routes only set an atomic bit, since taking handler_mutex_ here could make
                // the audio thread wait for a host callback. Several changes before the bit is
                // taken end in one restartComponent call.
                if (main_loop_running_.load(std::memory_order_acquire)) {
                    main_tasks_.fetch_or(k_task_latency, std::memory_order_release);
                } else {
                    tasks_.post(k_task_latency);
                }
            }
            return kResultOk;
        });
    }
    // Process keeps the instrument alive, so its tail is unbounded.
    uint32 PLUGIN_API getTailSamples() noexcept override { return kInfiniteTail; }

    // --- IEditController ----------------------------------------------------------------------
    // Component and controller share the parameters: the component state is already applied.
    tresult PLUGIN_API setComponentState(IBStream*) noexcept override { return kResultOk; }
    int32 PLUGIN_API getParameterCount() noexcept override {
        return main_entry("getParameterCount", int32{0},
                          [&]() -> int32 { return static_cast<int32>(instance_.params().size() + k_midi_param_count); });
    }
    tresult PLUGIN_API getParameterInfo(int32 index, ParameterInfo& info) noexcept override {
        return main_entry("getParameterInfo", tresult{kInternalError}, [&]() -> tresult {
            // This inner catch makes a failure answer kResultFalse; left to main_entry it would
            // come back as kInternalError.
            try {
                return parameter_info(index, info);
            } catch (...) {
                return kResultFalse;
            }
        });
    }
    // Indices run through the parameter table first and then through the MIDI controller
    // parameters, matching the sum in getParameterCount. info is cleared before it is filled, so
    // fields not set below are zero.
    tresult parameter_info(int32 index, ParameterInfo& info) {
        if (index < 0) return kInvalidArgument;
        std::memset(&info, 0, sizeof(info));
        const auto& table = instance_.params();
        if (static_cast<std::size_t>(index) < table.size()) {
            const ParamInfo& p = table[static_cast<std::size_t>(index)];
            const auto flags = params::flags(p.ref);
            // The host names the parameter by its hash in later calls, and find looks that up; the
            // index serves only for listing.
            info.id = p.hash;
            utf8_to_utf16(params::name(p.ref), info.title, 128);
            utf8_to_utf16(params::name(p.ref), info.shortTitle, 128);
            utf8_to_utf16(params::unit(p.ref), info.units, 128);
            const auto steps = params::step_count(p.ref);
            // In VST3 a step count of 0 means continuous and n means n + 1 distinct values, so an
            // on/off switch has 1.
            info.stepCount = steps ? static_cast<int32>(*steps) : 0;
            info.defaultNormalizedValue = params::default_normalized(p.ref);
            info.unitId = units_.unit_of(p.group);
            int32 f = ParameterInfo::kNoFlags;
            // Hidden wins over automatable: a hidden parameter is also reported read-only and
            // never gets kCanAutomate, whatever its other flag says.
            if (flags.is_hidden())
                f |= ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden;
            else if (flags.is_automatable())
                f |= ParameterInfo::kCanAutomate;
            if (flags.is_bypass()) f |= ParameterInfo::kIsBypass;
            info.flags = f;
            return kResultOk;
        }
        const std::size_t midi = static_cast<std::size_t>(index) - table.size();
        if (midi >= k_midi_param_count) return kInvalidArgument;
        // Undoes the numbering of getMidiControllerAssignment. With 100 table parameters, index
        // 100 + k_midi_controllers + 1 gives midi = k_midi_controllers + 1, so channel 1 and
        // controller 1, titled "MIDI Ch. 2 CC 1" because titles count channels from one.
        const std::uint32_t channel = static_cast<std::uint32_t>(midi) / k_midi_controllers;
        const std::uint32_t controller = static_cast<std::uint32_t>(midi) % k_midi_controllers;
        info.id = k_midi_param_base + static_cast<std::uint32_t>(midi);
        std::string title = "MIDI Ch. " + std::to_string(channel + 1) + " ";
        if (controller == kAfterTouch)
            title += "Channel Pressure";
        else if (controller == kPitchBend)
            title += "Pitch Bend";
        else
            title += "CC " + std::to_string(controller);
        utf8_to_utf16(title, info.title, 128);
        utf8_to_utf16(title, info.shortTitle, 128);
        info.stepCount = 0;
        info.defaultNormalizedValue = controller == kPitchBend ? 0.5 : 0.0;
        info.unitId = kRootUnitId;
        info.flags = ParameterInfo::kIsHidden;
        return kResultOk;
    }
    tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue value, String128 out) noexcept override {
        return main_entry("getParamStringByValue", tresult{kInternalError}, [&]() -> tresult {
            if (!out || !std::isfinite(value)) return kInvalidArgument;
            try {
                if (const ParamInfo* p = find(id)) {
                    utf8_to_utf16(params::value_text(p->ref, params::host_value_to_f32(value), false), out, 128);
                    return kResultOk;
                }
                if (is_midi(id)) {
                    // A MIDI parameter has no unit or formatter, so its text is the plain
                    // normalized number: 0.5 reads "0.500000".
                    utf8_to_utf16(std::to_string(value), out, 128);
                    return kResultOk;
                }
            } catch (...) {
                return kResultFalse;
            }
            return kInvalidArgument;
        });
    }
    tresult PLUGIN_API getParamValueByString(ParamID id, TChar* text, ParamValue& value) noexcept override {
        return main_entry("getParamValueByString", tresult{kInternalError}, [&]() -> tresult {
            const ParamInfo* p = find(id);
            // MIDI parameters end here too, as find knows only the table: they can be shown as
            // text but not entered as text. value is written only on success.
            if (!p || !text) return kInvalidArgument;
            try {
                const auto normalized = params::text_to_normalized(p->ref, utf16_to_utf8(text));
                if (!normalized) return kResultFalse;
                value = *normalized;
                return kResultOk;
            } catch (...) {
                return kResultFalse;
            }
        });
    }
    ParamValue PLUGIN_API normalizedParamToPlain(ParamID id, ParamValue value) noexcept override {
        return guarded(k_log_target, "normalizedParamToPlain", ParamValue{0.0}, [&]() -> ParamValue {
            const ParamInfo* p = find(id);
            const auto steps = p ? params::step_count(p->ref) : std::nullopt;
            // Plain values of a stepped parameter are step positions, not display units: with 4
            // steps 0.5 becomes 2.0. There is no rounding, so 0.6 gives 2.4. Continuous, MIDI and
            // unknown ids return the value unchanged.
            return steps ? value * static_cast<double>(*steps) : value;
        });
    }
    ParamValue PLUGIN_API plainParamToNormalized(ParamID id, ParamValue plain) noexcept override {
        return guarded(k_log_target, "plainParamToNormalized", ParamValue{0.0}, [&]() -> ParamValue {
            const ParamInfo* p = find(id);
            const auto steps = p ? params::step_count(p->ref) : std::nullopt;
            // The inverse of normalizedParamToPlain: with 4 steps, 3 becomes 0.75. A step count of
            // 0 is passed through, as it would divide by zero.
            return steps && *steps > 0 ? plain / static_cast<double>(*steps) : plain;
        });
    }
    ParamValue PLUGIN_API getParamNormalized(ParamID id) noexcept override {
        return guarded(k_log_target, "getParamNormalized", ParamValue{0.0}, [&]() -> ParamValue {
            if (const ParamInfo* p = find(id)) return params::unmodulated_normalized(p->ref);
            if (is_midi(id)) return midi_values_[id - k_midi_param_base].load(std::memory_order_relaxed);
            return 0.0;
        });
    }
    tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) noexcept override {
        return guarded(k_log_target, "setParamNormalized", tresult{kInternalError}, [&]() -> tresult {
            if (!std::isfinite(value)) return kInvalidArgument;
            if (const ParamInfo* p = find(id)) {
                // Writes the parameter that the audio side also uses, and does not call the
                // handler: the change came from the host, so reporting it back would echo it.
                // Edits made in the editor take set_normalized instead.
                params::set_normalized(p->ref, params::host_value_to_f32(value), instance_.sample_rate());
                return kResultOk;
            }
            if (is_midi(id)) {
                // Kept only so that getParamNormalized can read it back. What is heard of a MIDI
                // controller comes from the queues given to process.
                midi_values_[id - k_midi_param_base].store(params::host_value_to_f32(value), std::memory_order_relaxed);
                return kResultOk;
            }
            return kInvalidArgument;
        });
    }
    tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) noexcept override {
        return main_entry("setComponentHandler", tresult{kInternalError}, [&]() -> tresult {
            // The lock keeps the old handler from being released while the task thread is calling
            // it. The new handler gets its reference before the old one loses its own, and setting
            // the same handler again changes no count.
            std::lock_guard lock(handler_mutex_);
            if (handler == handler_) return kResultOk;
            if (handler) handler->addRef();
            if (handler_) handler_->release();
            handler_ = handler;
            return kResultOk;
        });
    }
    IPlugView* PLUGIN_API createView(FIDString name) noexcept override {
        return main_entry("createView", static_cast<IPlugView*>(nullptr), [&]() -> IPlugView* {
            // One view at a time: view_open_ is handed to the PlugView and is true while one
            // exists, so a second request gets null until the first view is gone.
            if (!editor_ || !name || std::strcmp(name, ViewType::kEditor) != 0 || view_open_) return nullptr;
            // NOLINTNEXTLINE(bugprone-unhandled-exception-at-new): main_entry catches
            return new PlugView(*static_cast<IComponent*>(this), *editor_, view_open_);
        });
    }

    // --- IMidiMapping ---------------------------------------------------------------------------
    tresult PLUGIN_API getMidiControllerAssignment(int32 bus, int16 channel, CtrlNumber controller,
                                                   ParamID& id) noexcept override {
        return guarded(k_log_target, "getMidiControllerAssignment", tresult{kInternalError}, [&]() -> tresult {
            if (bus != 0 || channel < 0 || channel >= static_cast<int16>(k_midi_channels) || controller < 0 ||
                controller >= static_cast<CtrlNumber>(k_midi_controllers)) {
                return kResultFalse;
            }
            // VST3 hosts deliver MIDI controllers as parameter changes, so each channel and
            // controller pair needs an id. Channel 2 with controller 7 gives base + 2 *
            // k_midi_controllers + 7. parameter_info and take_param_queue decode this layout, so
            // the three must change together.
            id = k_midi_param_base + static_cast<std::uint32_t>(channel) * k_midi_controllers +
                 static_cast<std::uint32_t>(controller);
            return kResultTrue;
        });
    }

    // --- IUnitInfo ------------------------------------------------------------------------------
    int32 PLUGIN_API getUnitCount() noexcept override {
        return main_entry("getUnitCount", int32{0}, [&]() -> int32 { return static_cast<int32>(units_.units().size()); });
    }
    tresult PLUGIN_API getUnitInfo(int32 index, UnitInfo& info) noexcept override {
        return main_entry("getUnitInfo", tresult{kInternalError}, [&]() -> tresult {
            if (index < 0 || static_cast<std::size_t>(index) >= units_.units().size()) return kInvalidArgument;
            const Unit& u = units_.units()[static_cast<std::size_t>(index)];
            std::memset(&info, 0, sizeof(info));
            info.id = u.id;
            info.parentUnitId = u.parent < 0 ? kNoParentUnitId : u.parent;
            utf8_to_utf16(u.name, info.name, 128);
            info.programListId = kNoProgramListId;
            return kResultOk;
        });
    }
    int32 PLUGIN_API getProgramListCount() noexcept override { return 0; }
    tresult PLUGIN_API getProgramListInfo(int32, ProgramListInfo&) noexcept override { return kResultFalse; }
    tresult PLUGIN_API getProgramName(ProgramListID, int32, String128) noexcept override { return kResultFalse; }
    tresult PLUGIN_API getProgramInfo(ProgramListID, int32, Vst::CString, String128) noexcept override {
        return kResultFalse;
    }
    tresult PLUGIN_API hasProgramPitchNames(ProgramListID, int32) noexcept override { return kResultFalse; }
    tresult PLUGIN_API getProgramPitchName(ProgramListID, int32, int16, String128) noexcept override { return kResultFalse; }
    UnitID PLUGIN_API getSelectedUnit() noexcept override {
        return guarded(k_log_target, "getSelectedUnit", UnitID{kRootUnitId},
                       [&]() -> UnitID { return selected_unit_.load(std::memory_order_relaxed); });
    }
    // The host's selection is only remembered: the editor has no page per unit to show.
    tresult PLUGIN_API selectUnit(UnitID id) noexcept override {
        return main_entry("selectUnit", tresult{kInternalError}, [&]() -> tresult {
            // Unit ids equal their positions in units(), so this range check is enough to know
            // that the unit exists.
            if (id < 0 || static_cast<std::size_t>(id) >= units_.units().size()) return kInvalidArgument;
            selected_unit_.store(id, std::memory_order_relaxed);
            return kResultOk;
        });
    }
    tresult PLUGIN_API getUnitByBus(MediaType, BusDirection, int32, int32, UnitID&) noexcept override {
        return kResultFalse;
    }
    tresult PLUGIN_API setUnitProgramData(int32, int32, IBStream*) noexcept override { return kResultFalse; }

    // --- GuiContext: editor gestures go to the host and to the parameter -----------------------
    void begin_gesture(const std::string& param) override {
        // The host takes the performEdit calls between beginEdit and endEdit as one gesture, for
        // instance when recording automation, so each begin needs its end. Names not in the table
        // are ignored.
        if (const ParamInfo* p = find_id(param)) with_handler([&](IComponentHandler* h) { h->beginEdit(p->hash); });
    }
    void set_normalized(const std::string& param, float normalized) override {
        const ParamInfo* p = find_id(param);
        if (!p || !std::isfinite(normalized)) return;
        // The parameter is set before the host hears of it, so a host that reads it back during
        // performEdit finds the new value. It also changes when no handler has been set.
        params::set_normalized(p->ref, normalized, instance_.sample_rate());
        with_handler([&](IComponentHandler* h) { h->performEdit(p->hash, normalized); });
    }
    void end_gesture(const std::string& param) override {
        if (const ParamInfo* p = find_id(param)) with_handler([&](IComponentHandler* h) { h->endEdit(p->hash); });
    }

private:
    // A host entry point of the main (UI) thread, run through the entry guard.
    template <typename R, typename F>
    R main_entry(const char* entry, R failure, F&& body) noexcept {
        // The check stands outside the guard and, in checked builds, aborts instead of returning
        // the failure value. It compares with the thread that constructed this object.
        check_entry_thread([this] { return main_thread_.current(); }, entry);
        return guarded(k_log_target, entry, failure, std::forward<F>(body));
    }

    // A host entry point that may run on the audio thread: a failure is recorded, and the task
    // thread logs it.
    template <typename R, typename F>
    R audio_entry(const char* entry, R failure, F&& body) noexcept {
        // There is no thread check, as the host may use either thread here. The fault callback
        // only posts a bit, which is wait-free; the logging happens later in run_tasks.
        return guarded_audio(audio_fault_, entry, failure, std::forward<F>(body),
                             [this]() noexcept { tasks_.post(k_task_audio_fault); });
    }

    // Static because the constructor calls it while members are still being built. Repeated and
    // empty groups may stay in the list: UnitTree gives each path one unit, numbered by first
    // appearance in table order.
    static std::vector<std::string> group_paths(const ParamTable& table) {
        std::vector<std::string> out;
        out.reserve(table.size());
        for (const ParamInfo& p : table.entries()) out.push_back(p.group);
        return out;
    }

    // The stream from its position to its end, within the state size cap.
    static std::optional<std::string> read_stream(IBStream& stream, std::string* error) {
        int64 start = 0;
        int64 end = 0;
        std::optional<std::uint64_t> remaining;
        // Measures the rest of the stream by going to its end and back: start 100 and end 340
        // leave 240 bytes. The seek back is needed because reading continues from the current
        // position. If one of the calls fails, remaining stays empty and the length is found by
        // reading to the end.
        if (stream.tell(&start) == kResultOk && stream.seek(0, IBStream::kIBSeekEnd, &end) == kResultOk &&
            stream.seek(start, IBStream::kIBSeekSet, nullptr) == kResultOk) {
            if (end < start) return std::nullopt;
            remaining = static_cast<std::uint64_t>(end - start);
        }
        const auto read = [&stream](void* buffer, std::uint64_t size) -> std::int64_t {
            // IBStream counts in int32, so a larger request is cut to what fits; the ReadFn
            // contract allows returning fewer bytes than asked.
            const auto want = static_cast<int32>(std::min<std::uint64_t>(size, INT32_MAX));
            int32 got = 0;
            // A count outside 0 to want is treated as an error, so the caller cannot advance past
            // its buffer. A count of 0 with kResultOk passes through and means the end of the
            // stream.
            if (stream.read(buffer, want, &got) != kResultOk || got < 0 || got > want) return -1;
            return got;
        };
        return state::read_stream_to_end(read, remaining, identity::k_max_state_bytes, error);
    }

    // Test this before subtracting k_midi_param_base: ids are unsigned, and the difference is used
    // as an index into midi_values_.
    static bool is_midi(ParamID id) { return id >= k_midi_param_base && id < k_midi_param_base + k_midi_param_count; }

    const ParamInfo* find(ParamID id) const {
        const std::int64_t index = instance_.params().index_of_hash(id);
        return index < 0 ? nullptr : &instance_.params()[static_cast<std::size_t>(index)];
    }
    const ParamInfo* find_id(const std::string& id) const {
        const std::int64_t index = instance_.params().index_of_id(id);
        return index < 0 ? nullptr : &instance_.params()[static_cast<std::size_t>(index)];
    }

    template <typename F>
    void with_handler(F&& f) {
        // The lock is held while f calls into the host, so the handler cannot be replaced or
        // released meanwhile. std::mutex is not recursive, so f must not lead back to with_handler
        // or setComponentHandler on the same thread.
        std::lock_guard lock(handler_mutex_);
        if (handler_) f(handler_);
    }

    // [main]
    void run_main_tasks() {
        // Taking and clearing the bits is one step, so a change that process reports during the
        // callback stays set for the next run.
        if (main_tasks_.exchange(0, std::memory_order_acq_rel) & k_task_latency) {
            with_handler([](IComponentHandler* h) { h->restartComponent(kLatencyChanged); });
        }
    }

    // [task thread]
    void run_tasks(std::uint32_t bits) {
        // The task thread calls this with its own lock held, so other instances' posted work waits
        // until it returns.
        if (bits & k_task_audio_fault) audio_fault_.report(k_log_target);
        if (bits & k_task_latency) {
            with_handler([](IComponentHandler* h) { h->restartComponent(kLatencyChanged); });
        }
    }

    // [audio] The parameter queues and the event list of one process call, as one list: the
    // queues' points in queue order, then the events.
    class BlockEvents final : public InputEventSource {
    public:
        BlockEvents(const ParamTable& table, IParameterChanges* changes, IEventList* events)
            : table_(table), changes_(changes), events_(events) {}
        // Delivers the entries from place `first` on. With queues of 3 and 2 points, the points
        // have places 0 to 2 and 3 to 4, and the events begin at 5. A read from 4 skips the first
        // queue, takes the second from its point 1, then continues with event 0.
        void read(InputEventSink& sink, std::uint32_t first) const override {
            // The passes over a crowded block read forward, run after run: a read that starts
            // at or after the queue where the last one started skips the queues before it.
            int32 q = 0;
            std::uint32_t base = 0;
            // Queues before start_queue_ hold only places below start_base_, so they can be
            // skipped here. A smaller `first` starts again at queue 0.
            if (first >= start_base_) {
                q = start_queue_;
                base = start_base_;
            }
            const int32 queues = changes_ ? changes_->getParameterCount() : 0;
            for (; q < queues; ++q) {
                IParamValueQueue* queue = changes_->getParameterData(q);
                // A missing queue or a negative count is taken as no points, so the places of the
                // following entries do not shift.
                const std::uint32_t points = queue ? static_cast<std::uint32_t>(std::max(queue->getPointCount(), 0)) : 0;
                if (first < base + points) {
                    // Stored at each queue that is entered, so after a read it marks the last
                    // queue taken from. base never exceeds `first` in this loop, which keeps the
                    // unsigned difference below from wrapping.
                    start_queue_ = q;
                    start_base_ = base;
                    if (!take_param_queue(table_, *queue, sink, base, first - base)) return;
                    first = base + points;
                }
                base += points;
            }
            if (events_) {
                const int32 count = events_->getEventCount();
                // By now base is the total number of points, so the difference is an index into
                // the event list. The cap keeps the cast from going negative for a very large
                // `first`; such a start simply finds no events.
                for (int32 i = static_cast<int32>(std::min<std::uint32_t>(first - base, 0x7fffffff)); i < count; ++i) {
                    Event e{};
                    if (events_->getEvent(i, e) == kResultOk && !take_event(e, base + static_cast<std::uint32_t>(i), sink))
                        return;
                }
            }
        }

    private:
        const ParamTable& table_;
        IParameterChanges* changes_;
        IEventList* events_;
        mutable int32 start_queue_ = 0;
        mutable std::uint32_t start_base_ = 0;
    };

    // [audio] The queue's points from `from` on, the first at place `base`. False when the sink
    // wants no more events.
    static bool take_param_queue(const ParamTable& table, IParamValueQueue& queue, InputEventSink& sink, std::uint32_t base,
                                 std::uint32_t from) {
        const ParamID id = queue.getParameterId();
        const int32 points = queue.getPointCount();
        const auto first = static_cast<int32>(from);
        if (is_midi(id)) {
            // The remainder drops the channel: controller 7 of channel 2 and of channel 0 both
            // give 7, and the note event carries no channel.
            const std::uint32_t controller = (id - k_midi_param_base) % k_midi_controllers;
            for (int32 i = first; i < points; ++i) {
                int32 offset = 0;
                ParamValue value = 0.0;
                if (queue.getPoint(i, offset, value) != kResultOk || !std::isfinite(value)) continue;
                InputEvent e;
                e.offset = offset > 0 ? static_cast<std::uint32_t>(offset) : 0;
                // The place comes from the point's index in its queue, not from a count of
                // delivered points. A point skipped as unreadable or not finite still uses up its
                // place, so numbering stays the same from one read to the next.
                e.seq = base + static_cast<std::uint32_t>(i);
                // Asked once offset and place are known and before the event is built, so passes
                // that do not need the point skip the conversion.
                if (!sink.wants(e.offset, e.seq)) continue;
                const float v = static_cast<float>(std::clamp(value, 0.0, 1.0));
                e.type = InputEvent::Type::note;
                if (controller == kAfterTouch)
                    e.note = tarnel::notes::NoteEvent::channel_pressure(v, e.offset);
                else if (controller == kPitchBend)
                    e.note = tarnel::notes::NoteEvent::pitch_bend(v, e.offset);
                else
                    e.note = tarnel::notes::NoteEvent::cc(static_cast<std::uint8_t>(controller), v, e.offset);
                if (!sink.add(e)) return false;
            }
            return true;
        }
        const std::int64_t index = table.index_of_hash(id);
        // An unknown id drops this queue but answers true, because false would end the whole read
        // and lose the queues and events after it.
        if (index < 0) return true;
        for (int32 i = first; i < points; ++i) {
            int32 offset = 0;
            ParamValue value = 0.0;
            if (queue.getPoint(i, offset, value) != kResultOk || !std::isfinite(value)) continue;
            InputEvent e;
            e.offset = offset > 0 ? static_cast<std::uint32_t>(offset) : 0;
            e.seq = base + static_cast<std::uint32_t>(i);
            if (!sink.wants(e.offset, e.seq)) continue;
            e.type = InputEvent::Type::param_value;
            // Carries the table index, so the receiver need not look up the hash again for each
            // point.
            e.param_index = static_cast<std::uint32_t>(index);
            e.value = params::host_value_to_f32(value);
            if (!sink.add(e)) return false;
        }
        return true;
    }

    // [audio] The list's event at place `place`. False when the sink wants no more events.
    static bool take_event(const Event& ev, std::uint32_t place, InputEventSink& sink) {
        InputEvent e;
        e.type = InputEvent::Type::note;
        e.offset = ev.sampleOffset > 0 ? static_cast<std::uint32_t>(ev.sampleOffset) : 0;
        e.seq = place;
        // Unwanted events and, below, unhandled types answer true: the read goes on to the next
        // event, and their places stay used.
        if (!sink.wants(e.offset, e.seq)) return true;
        switch (ev.type) {
            case Event::kNoteOnEvent:
                e.note = tarnel::notes::NoteEvent::note_on(ev.noteOn.pitch, ev.noteOn.velocity, e.offset);
                break;
            case Event::kNoteOffEvent: e.note = tarnel::notes::NoteEvent::note_off(ev.noteOff.pitch, e.offset); break;
            default: return true;
        }
        return sink.add(e);
    }

    RefCount refs_;
    MainThread main_thread_;  // the thread that created the instance
    // Declared before editor_ as well, so it is destroyed after it: the editor uses objects that
    // belong to the instance's plugin.
    Instance instance_;
    UnitTree units_;
    std::atomic<UnitID> selected_unit_{kRootUnitId};                  // [any] the unit the host selected last
    double setup_sample_rate_ = 44100.0;                              // [main]
    std::uint32_t setup_max_block_ = 0;                               // [main]
    std::array<std::atomic<float>, k_midi_param_count> midi_values_;  // [any] controller view of the MIDI parameters
    std::mutex handler_mutex_;
    IComponentHandler* handler_ = nullptr;  // guarded by handler_mutex_
    std::unique_ptr<EditorView> editor_;
    bool view_open_ = false;  // [main] a plug view exists
    AudioFault audio_fault_;
    std::atomic<std::uint32_t> main_tasks_{0};    // [any] work waiting for the main loop
    std::atomic<bool> main_loop_running_{false};  // [any]
    // Comes after the mutex, the handler and main_tasks_, which its callback uses, so it is
    // destroyed before them.
    MainLoop main_loop_{[this] { run_main_tasks(); }};
    TaskSink tasks_;  // last: unregisters before the rest goes
};

}  // namespace

// Creates the object for a class request. *obj is null on each failure before the query, and an
// exception from the constructor answers kOutOfMemory whatever its cause.
tresult create_component(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    Component* c = nullptr;
    try {
        c = new Component();
    } catch (const std::exception& e) {
        log_error(k_log_target, "Failed to create the instance: {}", e.what());
        return kOutOfMemory;
    } catch (...) {
        return kOutOfMemory;
    }
    // A successful query takes a reference for the caller, and the release then gives up the one
    // held from creation. When the interface is not supported, that release is what frees the
    // object, so it must run in both cases.
    const tresult r = c->queryInterface(iid, obj);
    c->release();
    return r;
}

}  // namespace wrapper::vst3
