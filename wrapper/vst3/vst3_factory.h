#pragma once
// The VST3 plug-in factory: one audio-module class.
#include "pluginterfaces/base/ipluginbase.h"

namespace wrapper::vst3 {

// A new factory object with one reference for the caller.
Steinberg::IPluginFactory* create_factory();

}  // namespace wrapper::vst3
