#pragma once
// The VST3 side of one instance: a single object that is component, audio processor and edit
// controller at once (hosts find the controller through queryInterface), with the MIDI
// controller mapping and the unit tree. Reference counted; the host owns it.
#include "pluginterfaces/base/funknown.h"

namespace wrapper::vst3 {

// A new instance answering `iid`, or null (and *obj null) when the interface is unknown or
// creation failed.
Steinberg::tresult create_component(const Steinberg::TUID iid, void** obj);

// The 2080 hidden MIDI controller parameters: channel c (0..15), controller k (0..129, where
// 128 is channel pressure and 129 pitch bend) has id k_midi_param_base + c * 130 + k.
inline constexpr Steinberg::uint32 k_midi_channels = 16;
inline constexpr Steinberg::uint32 k_midi_controllers = 130;
inline constexpr Steinberg::uint32 k_midi_param_count = k_midi_channels * k_midi_controllers;
inline constexpr Steinberg::uint32 k_midi_param_base = 0x7fff0000;

}  // namespace wrapper::vst3
