// The state extension: the saved record through the host's streams.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "clap/ext/state.h"
#include "karvel/src/util/logging.h"
#include "wrapper/clap/clap_entry.h"
#include "wrapper/clap/clap_plugin_base.h"
#include "wrapper/clap/clap_values.h"
#include "wrapper/core/identity.h"
#include "wrapper/core/param_access.h"
#include "wrapper/core/state_record.h"

namespace wrapper::clap {

// Saves and loads the instance's state as one record of bytes through the host's streams. A save
// builds the record first and then writes it; a load reads the record completely before the
// instance sees it, so a failed read leaves the instance as it was. Both run inside state_call,
// and every failure reaches the host as a plain false.
struct StateExtension {
    // Runs a save or a load (`what`); what it throws is logged and answered with false.
    template <class F>
    static bool state_call(const char* what, F&& body) noexcept {
        // The function is noexcept, so an exception that got past these handlers would end the
        // process. Only a std::exception has a text to log; anything else just becomes false.
        try {
            return body();
        } catch (const std::exception& e) {
            log_error(k_log_target, "Failed to {} state: {}", what, e.what());
            return false;
        } catch (...) {
            return false;
        }
    }

    static bool CLAP_ABI state_save(const clap_plugin_t* p, const clap_ostream_t* stream) {
        ClapPlugin& s = ClapPlugin::from(p);
        if (!s.instance_ || !stream) return false;
        return state_call("save", [&] {
            // Fetched inside the body, so that a throw from here is caught by state_call as well.
            auto log = karvel::log::get_logger(k_log_target);
            const std::string record = s.instance_->save_record();
            std::string error;
            // The lambda passes the host's byte count or error value on unchanged. The stream is a
            // C struct, so it has to be handed to its own function.
            const bool ok = state::write_clap_stream(
                [stream](const void* buf, std::uint64_t size) -> std::int64_t { return stream->write(stream, buf, size); },
                record, &error);
            if (!ok) {
                log->error("{}", error);
                return false;
            }
            log->trace("Saved state ({} bytes)", record.size());
            return true;
        });
    }
    static bool CLAP_ABI state_load(const clap_plugin_t* p, const clap_istream_t* stream) {
        ClapPlugin& s = ClapPlugin::from(p);
        if (!s.instance_ || !stream) return false;
        return state_call("load", [&] {
            auto log = karvel::log::get_logger(k_log_target);
            std::string error;
            const auto record = state::read_clap_stream(
                [stream](void* buf, std::uint64_t size) -> std::int64_t { return stream->read(stream, buf, size); },
                identity::k_max_state_bytes, &error);
            // Must come before the dereference below: an empty result means reading failed, with
            // the reason in error.
            if (!record) {
                log->error("{}", error);
                return false;
            }
            // A record the instance refuses is logged at debug level, a stream failure as an
            // error; the host gets false for both.
            if (!s.instance_->load_record(*record, &error)) {
                log->debug("State record not loaded: {}", error);
                return false;
            }
            return true;
        });
    }

    static constexpr clap_plugin_state_t k_state = {entry<"state_save", &state_save, false>,
                                                    entry<"state_load", &state_load, false>};
};

const clap_plugin_state_t* state_extension() { return &StateExtension::k_state; }

}  // namespace wrapper::clap
