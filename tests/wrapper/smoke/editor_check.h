#pragma once
// Windows only: opens a module's editor as a child of a top-level window of the smoke host,
// the way a host does, and checks from the window's pixels that it drew; repeated a few times.
#include "clap/plugin.h"
#include "pluginterfaces/vst/ivstcomponent.h"

namespace smoke {

using CheckFn = void (*)(bool ok, const char* what);

void check_clap_editor(const clap_plugin_t* plugin, CheckFn check);
void check_vst3_editor(Steinberg::Vst::IComponent* component, CheckFn check);

}  // namespace smoke
