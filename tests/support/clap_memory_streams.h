#pragma once
// In-memory streams for the CLAP state extension, as a host keeps a saved state: what the
// plug-in writes to `out` it can read back from `in`.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "clap/stream.h"

namespace tarnel_test {

struct ClapMemoryStreams {
    std::string bytes;
    std::size_t read_at = 0;
    clap_ostream_t out{};
    clap_istream_t in{};

    explicit ClapMemoryStreams(std::string saved = {}) : bytes(std::move(saved)) {
        out.ctx = in.ctx = this;
        out.write = [](const clap_ostream_t* o, const void* buf, uint64_t size) -> int64_t {
            static_cast<ClapMemoryStreams*>(o->ctx)->bytes.append(static_cast<const char*>(buf), size);
            return static_cast<int64_t>(size);
        };
        in.read = [](const clap_istream_t* i, void* buf, uint64_t size) -> int64_t {
            auto* self = static_cast<ClapMemoryStreams*>(i->ctx);
            const std::size_t n = std::min<std::size_t>(size, self->bytes.size() - self->read_at);
            std::memcpy(buf, self->bytes.data() + self->read_at, n);
            self->read_at += n;
            return static_cast<int64_t>(n);
        };
    }
    ClapMemoryStreams(const ClapMemoryStreams&) = delete;
    ClapMemoryStreams& operator=(const ClapMemoryStreams&) = delete;
};

}  // namespace tarnel_test
