/*
 * Stands in for a real instrument with behaviour simple enough to predict: the output is the gain
 * value itself, and state is five parameters plus a zoom. Tests set the public members directly,
 * drive the plugin through the wrapper's interface, then read the members back. The fail switches
 * make a restore or a process call throw before it changes anything here.
 */
#pragma once
// A small instrument for the wrapper's own tests: one parameter of each kind, a persisted
// field, and a record of every process piece it was given.
#include <new>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "karvel/src/params/model/bool_parameter.h"
#include "karvel/src/params/model/enum_parameter.h"
#include "karvel/src/params/model/float_parameter.h"
#include "karvel/src/params/model/int_parameter.h"
#include "karvel/src/params/model/param_list.h"
#include "wrapper/core/plugin.h"

namespace wrapper::testing {

inline constexpr std::string_view k_wave_names[] = {"Saw", "Square", "Pulse"};
// Runs parallel to k_wave_names: index 2 shows as Pulse and is saved as "pulse".
inline constexpr std::string_view k_wave_ids[] = {"saw", "square", "pulse"};

struct Piece {
    std::uint32_t frames;
    float gain_at_start;
    // An owned copy, so it can be inspected after process has returned.
    std::vector<tarnel::notes::NoteEvent> events;
};

class FakePlugin final : public Plugin {
public:
    karvel::params::FloatParameter gain{"Gain", 0.5f, karvel::params::ValueRange::linear(0.0f, 1.0f)};
    karvel::params::IntParameter octave{"Octave", 0, karvel::params::IntValueRange::linear(-3, 3)};
    karvel::params::BoolParameter porta{"Portamento", false};
    karvel::params::EnumParameter wave{"Wave", 0, k_wave_names, k_wave_ids};
    karvel::params::FloatParameter hidden{
        karvel::params::FloatParameter("Pad X", 0.25f, karvel::params::ValueRange::linear(0.0f, 1.0f))
            .with_flags(karvel::params::ParamHostFlags::hidden | karvel::params::ParamHostFlags::not_automatable)};
    float zoom = 1.0f;
    std::uint32_t latency_samples = 0;  // what the parameters call for
    std::vector<Piece> pieces;
    int resets = 0;
    bool record = true;         // off for allocation tests
    bool fail_fields = false;   // restore_fields runs out of memory
    bool fail_process = false;  // process throws

    std::vector<karvel::params::ParamListEntry> list_params() const override {
        // Deliberately not in identifier order, whereas the saved record is expected sorted by
        // key.
        return {{"gain", gain, ""},
                {"octave", octave, "Line 1"},
                {"porta_on", porta, "Line 1/Glide"},
                {"l1_wave", wave, "Line 1"},
                {"fx_x_1", hidden, "Effects/Pad 1"}};
    }
    // Only two texts exist: any zoom other than 1.0 is saved as "0.75", so 0.5 would come back as
    // 0.75.
    FieldMap save_fields() const override { return {{"ui-zoom", zoom == 1.0f ? "1.0" : "0.75"}}; }
    void restore_fields(const FieldMap& fields) override {
        // Throws before zoom is touched, so a failed restore leaves it unchanged.
        if (fail_fields) throw std::bad_alloc();
        // A missing key keeps the current zoom; any text but "0.75" gives 1.0.
        if (auto it = fields.find("ui-zoom"); it != fields.end()) zoom = it->second == "0.75" ? 0.75f : 1.0f;
    }
    bool initialize(const BufferConfig&) override { return true; }
    void reset() override { ++resets; }
    ProcessStatus process(ProcessContext& ctx) override {
        if (fail_process) throw std::runtime_error("process failed");
        // Growing the list and copying events both allocate.
        if (record) pieces.push_back(Piece{ctx.frames, gain.value(), {ctx.events.begin(), ctx.events.end()}});
        for (float* ch : ctx.outputs) {
            // Gain is read anew for each sample, so a change within the piece would show in the
            // output.
            for (std::uint32_t i = 0; i < ctx.frames; ++i) ch[i] = gain.value();
        }
        ctx.report_latency(latency_samples);
        return ProcessStatus::keep_alive;
    }
    std::uint32_t latency() const override { return latency_samples; }
};

}  // namespace wrapper::testing
