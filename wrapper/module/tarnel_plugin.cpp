// The instrument behind both formats. Until the engine lands this drives the real parameter
// tree and the latency report but renders silence; the engine then takes over process,
// initialize, reset and the editor hook here.
#include <algorithm>
#include <cmath>
#include <memory>

#include "karvel/src/effects/effect_kind.h"
#include "karvel/src/util/logging.h"
#include "tarnel/src/params/synth_params.h"
#include "wrapper/core/json_reader.h"
#include "wrapper/core/json_writer.h"
#include "wrapper/core/plugin.h"

namespace wrapper {

namespace {

// The editor's zoom choices run from 50 % to 125 %.
constexpr float k_min_zoom = 0.5f;
constexpr float k_max_zoom = 1.25f;

class TarnelPlugin final : public Plugin {
public:
    TarnelPlugin() : params_(tarnel::params::SynthParams::create()) {}

    std::vector<karvel::params::ParamListEntry> list_params() const override { return params_->list_params(); }

    FieldMap save_fields() const override {
        FieldMap fields;
        fields["ui-zoom"] = json::float_text(params_->zoom->load(std::memory_order_relaxed));
        return fields;
    }

    void restore_fields(const FieldMap& fields) override {
        for (const auto& [name, text] : fields) {
            if (name != "ui-zoom") {
                karvel::log::get_logger("tarnel::params")
                    ->trace("Unknown serialized field name: {} (this may not be accurate when using nested param structs)",
                            name);
                continue;
            }
            // A JSON number, white space around it allowed; only a finite one is taken.
            const auto doc = json::parse(text);
            const auto zoom = doc ? json::to_f32(*doc) : std::nullopt;
            if (zoom && std::isfinite(*zoom)) {
                params_->zoom->store(std::clamp(*zoom, k_min_zoom, k_max_zoom), std::memory_order_relaxed);
            }
        }
    }

    bool initialize(const BufferConfig&) override { return true; }
    void reset() override {}

    ProcessStatus process(ProcessContext& ctx) override {
        for (float* channel : ctx.outputs) std::fill(channel, channel + ctx.frames, 0.0f);
        const bool distortion_on =
            params_->fx.on_switch(karvel::effects::EffectKind::Distortion).value();
        ctx.report_latency(distortion_on ? 31u : 0u);
        return ProcessStatus::keep_alive;
    }

private:
    std::shared_ptr<tarnel::params::SynthParams> params_;
};

}  // namespace

std::unique_ptr<Plugin> create_plugin() { return std::make_unique<TarnelPlugin>(); }

}  // namespace wrapper
