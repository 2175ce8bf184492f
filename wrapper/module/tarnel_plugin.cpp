// The instrument behind both formats: the parameter tree and persisted fields here, the sound
// (initialize, reset, process) and the editor's shared objects from tarnel::engine::Engine.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "karvel/src/util/logging.h"
#include "tarnel/src/engine/engine.h"
#include "tarnel/src/params/synth_params.h"
#include "wrapper/core/json_reader.h"
#include "wrapper/core/json_writer.h"
#include "wrapper/core/plugin.h"
#if TARNEL_HAS_EDITOR
#include <string>
#include <unordered_map>

#include "karvel/src/params/model/param_list.h"
#include "tarnel/src/widgets/editor/editor_factory.h"
#endif

namespace wrapper {

namespace {

// The editor's zoom choices run from 50 % to 125 %.
constexpr float k_min_zoom = 0.5f;
constexpr float k_max_zoom = 1.25f;

class TarnelPlugin final : public Plugin {
public:
    TarnelPlugin() : engine_(std::make_unique<tarnel::engine::Engine>()), params_(engine_->params()) {}

    std::vector<karvel::params::ParamListEntry> list_params() const override { return params_->list_params(); }

    FieldMap save_fields() const override {
        FieldMap fields;
        fields["ui-zoom"] = json::float_text(params_->zoom->load(std::memory_order_relaxed));
        return fields;
    }

    // The zoom is stored last, once nothing more can fail.
    void restore_fields(const FieldMap& fields) override {
        const auto log = karvel::log::get_logger("tarnel::params");
        std::optional<float> zoom;
        for (const auto& [name, text] : fields) {
            if (name != "ui-zoom") {
                log->trace("Unknown serialized field name: {} (this may not be accurate when using nested param structs)",
                           name);
                continue;
            }
            // A JSON number, white space around it allowed. A zoom of 0 or below (or none at
            // all) leaves the window's scale as it is; a positive one is kept to the choices.
            const auto z = json::number_text_to_f32(text);
            if (z && std::isfinite(*z) && *z > 0.0f) zoom = std::clamp(*z, k_min_zoom, k_max_zoom);
        }
        if (zoom) params_->zoom->store(*zoom, std::memory_order_relaxed);
    }

    bool initialize(const BufferConfig& config) override {
        return engine_->initialize(config.sample_rate, config.max_block);
    }
    void reset() override { engine_->reset(); }

    ProcessStatus process(ProcessContext& ctx) override {
        tarnel::engine::EngineBlock block;
        block.frames = ctx.frames;
        block.outputs = ctx.outputs;
        block.events = ctx.events;
        block.tempo = ctx.tempo;
        engine_->process(block);
        ctx.report_latency(block.latency);
        return ProcessStatus::keep_alive;
    }
    std::uint32_t latency() const override { return engine_->params_latency(); }

    // The editor's shared objects are handed out once, at creation (the zoom is read here).
    std::unique_ptr<EditorView> create_editor(GuiContext& gui) override {
        editor_handles_ = engine_->editor();
#if TARNEL_HAS_EDITOR
        if (!editor_handles_) return nullptr;
        host_gui_ = std::make_unique<HostGuiBridge>(gui, params_->list_params());
        tarnel::widgets::editor::EditorSetup setup;
        setup.handles = *editor_handles_;
        setup.host_gui = host_gui_.get();
        const auto state = editor_handles_->editor_state;
        const auto zoom = params_->zoom;
        // Each opening takes the persisted zoom first when it is usable.
        setup.zoom = [state, zoom] {
            const float z = zoom->load(std::memory_order_relaxed);
            if (std::isfinite(z) && z > 0.0f) state->scale_factor.store(z, std::memory_order_relaxed);
            return state->scale_factor.load(std::memory_order_relaxed);
        };
        setup.set_open = [state](bool open) { state->open.store(open, std::memory_order_relaxed); };
        return tarnel::widgets::editor::create_editor_window(std::move(setup));
#else
        return nullptr;
#endif
    }

private:
#if TARNEL_HAS_EDITOR
    // The editor's gestures by parameter object, handed to the wrapper by identifier.
    class HostGuiBridge final : public wendral::gestures::HostGui {
    public:
        HostGuiBridge(GuiContext& gui, const std::vector<karvel::params::ParamListEntry>& list) : gui_(gui) {
            for (const auto& e : list) ids_.emplace(e.param.address(), e.id);
        }
        void begin_change(karvel::params::ParamRef p) override {
            if (const auto* id = find(p)) gui_.begin_gesture(*id);
        }
        void set_normalized(karvel::params::ParamRef p, float v) override {
            if (const auto* id = find(p)) gui_.set_normalized(*id, v);
        }
        void end_change(karvel::params::ParamRef p) override {
            if (const auto* id = find(p)) gui_.end_gesture(*id);
        }

    private:
        const std::string* find(karvel::params::ParamRef p) const {
            const auto it = ids_.find(p.address());
            return it == ids_.end() ? nullptr : &it->second;
        }
        GuiContext& gui_;
        std::unordered_map<const void*, std::string> ids_;
    };
    std::unique_ptr<HostGuiBridge> host_gui_;
#endif
    std::unique_ptr<tarnel::engine::Engine> engine_;
    std::shared_ptr<tarnel::params::SynthParams> params_;
    std::optional<tarnel::engine::EditorHandles> editor_handles_;
};

}  // namespace

std::unique_ptr<Plugin> create_plugin() { return std::make_unique<TarnelPlugin>(); }

}  // namespace wrapper
