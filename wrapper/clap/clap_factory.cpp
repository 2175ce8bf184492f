/*
 * Describes the one plug-in on offer and builds instances of it for the host. The host takes the
 * function table from plugin_factory, reads the count and the descriptor, and asks for an instance
 * by id. The same static descriptor serves the factory and, through descriptor(), the plug-in
 * objects.
 */
#include "wrapper/clap/clap_plugin.h"

#include <cstring>

#include "wrapper/clap/clap_entry.h"
#include "wrapper/clap/clap_plugin_base.h"
#include "wrapper/core/identity.h"

namespace wrapper::clap {

namespace {

// Not const: the descriptor type wants a mutable array; it is never written.
const char* k_features[] = {identity::k_clap_features[0], identity::k_clap_features[1], identity::k_clap_features[2],
                            nullptr};

constexpr clap_plugin_descriptor_t k_descriptor = {
    CLAP_VERSION_INIT,
    identity::k_clap_id,
    identity::k_name,
    identity::k_vendor,
    identity::k_url,
    identity::k_url,  // manual
    "",               // no support address
    identity::k_version,
    identity::k_description,
    k_features,
};

uint32_t CLAP_ABI factory_count(const clap_plugin_factory_t*) { return 1; }

const clap_plugin_descriptor_t* CLAP_ABI factory_descriptor(const clap_plugin_factory_t*, uint32_t index) {
    return index == 0 ? &k_descriptor : nullptr;
}

const clap_plugin_t* CLAP_ABI factory_create(const clap_plugin_factory_t*, const clap_host_t* host, const char* plugin_id) {
    // The null checks come first because strcmp and the version test read through these pointers.
    if (!host || !plugin_id || std::strcmp(plugin_id, identity::k_clap_id) != 0) return nullptr;
    if (!clap_version_is_compatible(host->clap_version)) return nullptr;
    try {
        // The host now holds the object, which lives until the plug-in's destroy entry deletes it.
        return (new ClapPlugin(host))->clap();
    } catch (...) {
        return nullptr;
    }
}

// The values follow the field order of clap_plugin_factory_t; each last argument is the host's
// answer if something escapes.
constexpr clap_plugin_factory_t k_factory = {any_thread_entry<"factory.get_plugin_count", &factory_count, 0u>,
                                             any_thread_entry<"factory.get_plugin_descriptor", &factory_descriptor, nullptr>,
                                             any_thread_entry<"factory.create_plugin", &factory_create, nullptr>};

}  // namespace

const clap_plugin_descriptor_t* descriptor() { return &k_descriptor; }
const clap_plugin_factory_t* plugin_factory() { return &k_factory; }

}  // namespace wrapper::clap
