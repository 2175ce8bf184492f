#pragma once
// One CLAP plug-in instance: the clap_plugin_t the host holds, its extensions, and the
// translation of CLAP calls and events into the shared Instance.
#include "clap/plugin-factory.h"
#include "clap/plugin.h"

namespace wrapper::clap {

// The descriptor, built once (a constant) and kept for the life of the module.
const clap_plugin_descriptor_t* descriptor();

// The plug-in factory the entry record hands out.
const clap_plugin_factory_t* plugin_factory();

}  // namespace wrapper::clap
