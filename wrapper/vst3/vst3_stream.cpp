#include "wrapper/vst3/vst3_stream.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "karvel/src/util/logging.h"
#include "wrapper/core/identity.h"

namespace wrapper::vst3 {

using namespace Steinberg;

bool read_vst3_stream(IBStream& stream, std::string& out, std::string_view log_target) {
    auto log = karvel::log::get_logger(log_target);
    int64 start = 0;
    int64 end = 0;
    if (stream.tell(&start) == kResultOk && stream.seek(0, IBStream::kIBSeekEnd, &end) == kResultOk &&
        stream.seek(start, IBStream::kIBSeekSet, nullptr) == kResultOk) {
        if (end < start) return false;
        const std::uint64_t length = static_cast<std::uint64_t>(end - start);
        if (length > identity::k_max_state_bytes) {
            log->error("Failed to load state: Malformed length");
            return false;
        }
        try {
            out.resize(static_cast<std::size_t>(length));
        } catch (const std::bad_alloc&) {
            log->error("Failed to load state: Failed to allocate buffer for state stream");
            return false;
        }
        // A read may hand out fewer bytes than asked for; the rest comes with the next ones.
        // A stream that ends before the size it reported is refused.
        std::uint64_t done = 0;
        while (done < length) {
            const int32 want = static_cast<int32>(std::min<std::uint64_t>(length - done, INT32_MAX));
            int32 got = 0;
            if (stream.read(out.data() + done, want, &got) != kResultOk || got <= 0 || got > want) {
                return false;
            }
            done += static_cast<std::uint64_t>(got);
        }
        return true;
    }
    // A stream that cannot seek: read it to its end, within the cap.
    out.clear();
    char chunk[65536];
    for (;;) {
        int32 got = 0;
        if (stream.read(chunk, sizeof(chunk), &got) != kResultOk || got < 0) return false;
        if (got == 0) return true;
        if (out.size() + static_cast<std::size_t>(got) > identity::k_max_state_bytes) {
            log->error("Failed to load state: Malformed length");
            return false;
        }
        out.append(chunk, static_cast<std::size_t>(got));
    }
}

}  // namespace wrapper::vst3
