// The params extension: the parameter listing, values and texts, and the flush outside process.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "clap/ext/params.h"
#include "wrapper/clap/clap_entry.h"
#include "wrapper/clap/clap_plugin_base.h"
#include "wrapper/clap/clap_values.h"
#include "wrapper/core/param_access.h"

namespace wrapper::clap {

// Serves the host's parameter calls from the instance's table. Listing goes by index, while the
// other calls look a parameter up by its hash. Host values run from 0 to clap_max, and the
// instance works with normalised ones, so values are converted on the way in and out.
struct ParamsExtension {
    static uint32_t CLAP_ABI params_count(const clap_plugin_t* p) {
        ClapPlugin& s = ClapPlugin::from(p);
        return s.instance_ ? static_cast<uint32_t>(s.instance_->params().size()) : 0;
    }
    static bool CLAP_ABI params_get_info(const clap_plugin_t* p, uint32_t index, clap_param_info_t* info) {
        ClapPlugin& s = ClapPlugin::from(p);
        // The bound is tested before the table is read; without an instance no index is valid.
        if (!s.instance_ || !info || index >= s.instance_->params().size()) return false;
        const ParamInfo& pi = s.instance_->params()[index];
        const auto flags = params::flags(pi.ref);
        // Clears the whole struct first, so nothing the host left in it survives in a field or in
        // the tail of a text.
        std::memset(info, 0, sizeof(*info));
        // The id given out is the hash, which find and take_event use to get back to the table
        // entry.
        info->id = pi.hash;
        uint32_t f = 0;
        // Hidden wins over automatable: a parameter that is both is reported read-only. One that
        // is neither gets none of these four flags.
        if (flags.is_hidden())
            f |= CLAP_PARAM_IS_HIDDEN | CLAP_PARAM_IS_READONLY;
        else if (flags.is_automatable())
            f |= CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_MODULATABLE;
        if (flags.is_bypass()) f |= CLAP_PARAM_IS_BYPASS;
        if (params::step_count(pi.ref)) f |= CLAP_PARAM_IS_STEPPED;
        info->flags = f;
        info->cookie = nullptr;
        copy_text(info->name, sizeof(info->name), params::name(pi.ref));
        copy_text(info->module, sizeof(info->module), pi.group);
        const double max = clap_max(pi);
        info->min_value = 0.0;
        info->max_value = max;
        info->default_value = clap_value(pi, params::default_normalized(pi.ref));
        return true;
    }
    // Returns a pointer into the instance's own table, or null for an unknown id or a missing
    // instance; callers must not keep it beyond the instance.
    static const ParamInfo* find(ClapPlugin& s, clap_id id) {
        if (!s.instance_) return nullptr;
        const std::int64_t index = s.instance_->params().index_of_hash(id);
        return index < 0 ? nullptr : &s.instance_->params()[static_cast<std::size_t>(index)];
    }
    static bool CLAP_ABI params_get_value(const clap_plugin_t* p, clap_id id, double* value) {
        const ParamInfo* pi = find(ClapPlugin::from(p), id);
        // The value handed out below is the unmodulated one, so the host does not read its own
        // modulation back as a parameter change.
        if (!pi || !value) return false;
        *value = clap_value(*pi, params::unmodulated_normalized(pi->ref));
        return true;
    }
    static bool CLAP_ABI params_value_to_text(const clap_plugin_t* p, clap_id id, double value, char* display,
                                              uint32_t size) {
        const ParamInfo* pi = find(ClapPlugin::from(p), id);
        // A size of zero leaves no room even for the terminator.
        if (!pi || !display || size == 0 || !std::isfinite(value)) return false;
        try {
            // Undoes the host scale: with a maximum of 4, a value of 3 is 0.75 normalised.
            const float normalized = params::host_value_to_f32(value / clap_max(*pi));
            copy_text(display, size, params::value_text(pi->ref, normalized, true));
        } catch (...) {
            return false;
        }
        return true;
    }
    static bool CLAP_ABI params_text_to_value(const clap_plugin_t* p, clap_id id, const char* display, double* value) {
        const ParamInfo* pi = find(ClapPlugin::from(p), id);
        if (!pi || !display || !value) return false;
        try {
            const auto normalized = params::text_to_normalized(pi->ref, display);
            // Text that cannot be read as a value leaves the host's variable untouched.
            if (!normalized) return false;
            *value = clap_value(*pi, *normalized);
        } catch (...) {
            return false;
        }
        return true;
    }
    // Carries parameter changes both ways without audio. Either list may be null.
    static void CLAP_ABI params_flush(const clap_plugin_t* p, const clap_input_events_t* in,
                                      const clap_output_events_t* out) {
        ClapPlugin& s = ClapPlugin::from(p);
        if (!s.instance_) return;
        if (in) {
            const uint32_t n = in->size(in);
            for (uint32_t i = 0; i < n; ++i) {
                const clap_event_header_t* h = in->get(in, i);
                // A null block makes take_event apply parameter events immediately; notes are
                // passed over, as there is no block to play them in.
                if (h) s.take_event(h, nullptr);
            }
        }
        // Runs even without input, since waiting editor gestures are a common reason for the
        // flush.
        s.send_gestures(out);
    }

    // params_flush can come on the audio thread while the plug-in is active, so it uses the entry
    // that records a failure instead of logging it.
    static constexpr clap_plugin_params_t k_params = {entry<"params_count", &params_count, 0u>,
                                                      entry<"params_get_info", &params_get_info, false>,
                                                      entry<"params_get_value", &params_get_value, false>,
                                                      entry<"params_value_to_text", &params_value_to_text, false>,
                                                      entry<"params_text_to_value", &params_text_to_value, false>,
                                                      realtime_entry<"params_flush", &params_flush>};
};

const clap_plugin_params_t* params_extension() { return &ParamsExtension::k_params; }

}  // namespace wrapper::clap
