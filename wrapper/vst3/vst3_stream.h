#pragma once
// Reading a saved state from a host's VST3 stream.
#include <string>
#include <string_view>

#include "pluginterfaces/base/ibstream.h"

namespace wrapper::vst3 {

// The stream from its current position to its end into `out`, refused beyond the state size
// cap. A read may hand out fewer bytes than asked for; a stream that ends before the size it
// reported is refused. Streams that cannot seek are read to their end.
bool read_vst3_stream(Steinberg::IBStream& stream, std::string& out, std::string_view log_target);

}  // namespace wrapper::vst3
