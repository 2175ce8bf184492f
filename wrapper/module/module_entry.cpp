// The module's exported entry points, for both formats. Nothing here runs at load: every
// object is built when the host calls in, and each initialisation first sets up logging.
#include "clap/entry.h"
#include "clap/plugin-factory.h"
#include "karvel/src/util/logging.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "wrapper/clap/clap_plugin.h"
#include "wrapper/vst3/vst3_factory.h"

#include <cstring>

#if TARNEL_HAS_EDITOR
#include "editor_runtime/src/platform/fonts.h"
#endif

namespace {

// The host starts using the module: logging is set up; false when that fails.
bool start_module() noexcept {
    try {
        karvel::log::init_logging();
        return true;
    } catch (...) {
        return false;
    }
}

bool CLAP_ABI clap_init(const char*) noexcept { return start_module(); }

// The host is done with the module: what the editors kept for the module's life goes.
void release_module() noexcept {
    try {
#if TARNEL_HAS_EDITOR
        runtime::release_embedded_fonts();
#endif
        karvel::log::shutdown_logging();
    } catch (...) {
    }
}

void CLAP_ABI clap_deinit() noexcept { release_module(); }

const void* CLAP_ABI clap_get_factory(const char* factory_id) noexcept {
    if (factory_id && std::strcmp(factory_id, CLAP_PLUGIN_FACTORY_ID) == 0) return wrapper::clap::plugin_factory();
    return nullptr;
}

}  // namespace

extern "C" {

const clap_plugin_entry_t clap_entry = {CLAP_VERSION_INIT, &clap_init, &clap_deinit, &clap_get_factory};

// Not marked noexcept: the SDK declares it without, and a redeclaration must match (clang
// rejects the mismatch). Nothing escapes the body all the same.
SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() {
    // Hosts may skip the module initialisation; logging set-up is idempotent.
    try {
        karvel::log::init_logging();
        return wrapper::vst3::create_factory();
    } catch (...) {
        return nullptr;
    }
}

#ifdef _WIN32
SMTG_EXPORT_SYMBOL bool InitDll() noexcept { return start_module(); }
SMTG_EXPORT_SYMBOL bool ExitDll() noexcept {
    release_module();
    return true;
}
#else
SMTG_EXPORT_SYMBOL bool ModuleEntry(void*) noexcept { return start_module(); }
SMTG_EXPORT_SYMBOL bool ModuleExit() noexcept {
    release_module();
    return true;
}
#endif

}  // extern "C"
