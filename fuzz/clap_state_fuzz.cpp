// The CLAP state loader, framing included, through the plug-in's own clap_plugin_state_t.
// Input: one control byte, then the stream's bytes (an 8-byte little-endian length, then the
// record). The control byte sets the largest piece one read hands out (1..64 bytes, or the
// whole request) and whether the stream ends with an error instead of a clean end.
// Every input starts from the same state (see state_baseline.h), so its outcome is its own.
// Checks: a rejected load leaves the saved state byte for byte as it was; an accepted one
// saves a state that loads again to the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "clap/ext/state.h"
#include "clap/plugin-factory.h"
#include "clap/plugin.h"
#include "fuzz/state_baseline.h"
#include "wrapper/clap/clap_plugin.h"

namespace {

struct Host {
    clap_host_t host{};
    Host() {
        host.clap_version = CLAP_VERSION;
        host.host_data = this;
        host.name = "fuzz";
        host.vendor = "tarnel";
        host.url = "";
        host.version = "1";
        host.get_extension = [](const clap_host_t*, const char*) -> const void* { return nullptr; };
        host.request_restart = [](const clap_host_t*) {};
        host.request_process = [](const clap_host_t*) {};
        host.request_callback = [](const clap_host_t*) {};
    }
};

struct InStream {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    std::size_t piece = 0;  // 0: whatever is asked for
    bool error_at_end = false;
    clap_istream_t in{this, &InStream::read};

    static int64_t CLAP_ABI read(const clap_istream_t* s, void* buffer, uint64_t n) {
        auto* self = static_cast<InStream*>(s->ctx);
        const std::size_t left = self->size - self->pos;
        if (left == 0) return self->error_at_end ? -1 : 0;
        std::size_t k = static_cast<std::size_t>(std::min<uint64_t>(n, left));
        if (self->piece) k = std::min(k, self->piece);
        std::memcpy(buffer, self->data + self->pos, k);
        self->pos += k;
        return static_cast<int64_t>(k);
    }
};

struct OutStream {
    std::string bytes;
    clap_ostream_t out{this, &OutStream::write};

    static int64_t CLAP_ABI write(const clap_ostream_t* s, const void* buffer, uint64_t n) {
        auto* self = static_cast<OutStream*>(s->ctx);
        self->bytes.append(static_cast<const char*>(buffer), static_cast<std::size_t>(n));
        return static_cast<int64_t>(n);
    }
};

std::string clap_frame(const std::string& record) {
    std::string out;
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((record.size() >> (8 * i)) & 0xff));
    return out + record;
}

struct Fixture {
    Host host;
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_state_t* state = nullptr;
    std::string baseline;  // the saved stream of the state every input starts from

    Fixture() {
        const clap_plugin_factory_t* f = wrapper::clap::plugin_factory();
        plugin = f->create_plugin(f, &host.host, wrapper::clap::descriptor()->id);
        if (!plugin || !plugin->init(plugin)) std::abort();
        // Active, so restored parameters also move their smoothers.
        if (!plugin->activate(plugin, 48000.0, 1, 512)) std::abort();
        state = static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
        if (!state) std::abort();
        const std::string stream = clap_frame(fuzz::baseline_record());
        if (!load(stream)) std::abort();
        baseline = save();
        if (!fuzz::same_bytes(baseline, stream)) std::abort();
    }

    std::string save() const {
        OutStream out;
        out.bytes.reserve(baseline.size() + 4096);
        if (!state->save(plugin, &out.out)) std::abort();
        return std::move(out.bytes);
    }

    bool load(const std::uint8_t* data, std::size_t size, std::size_t piece, bool error_at_end) const {
        InStream in;
        in.data = data;
        in.size = size;
        in.piece = piece;
        in.error_at_end = error_at_end;
        return state->load(plugin, &in.in);
    }
    bool load(const std::string& bytes) const {
        return load(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), 0, false);
    }
};

// One instance for the whole process, built before the first input so its set-up is not
// timed as part of one. Never destroyed: the module must also cope with a host that exits
// with instances alive.
Fixture* fixture = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fixture = new Fixture;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fixture& fx = *fixture;
    if (size < 1) return 0;
    const std::uint8_t control = data[0];
    const std::size_t piece = control & 0x3f;  // 0: whole requests
    const bool error_at_end = (control & 0x40) != 0;

    fuzz::check_after_load(fx, fx.load(data + 1, size - 1, piece, error_at_end));
    return 0;
}
