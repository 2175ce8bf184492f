/*
 * Turns saved bytes into parameter values in three steps: strip the length prefix unless the text
 * already opens with a brace, parse the record, then match its identifiers against the parameter
 * tree. A failure in the first two returns before any parameter is touched, so the tree keeps its
 * old values.
 */
#include "tools/render/state_file.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "tools/render/render.h"
#include "wrapper/core/param_access.h"
#include "wrapper/core/state_record.h"

namespace tools::render {

bool apply_state_bytes(std::string_view bytes, const tarnel::params::SynthParams& params, std::string& error) {
    std::string_view record = bytes;
    // Declared outside the branch because `record` may end up viewing it and must still be valid
    // at the parse.
    std::string unframed;
    const auto first = bytes.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || bytes[first] != '{') {
        // CLAP framing: a little-endian 64-bit byte count, then the record.
        std::size_t pos = 0;
        // Copies no more than is left: asked for 100 bytes with 30 remaining it returns 30, and 0
        // on the next call.
        const auto read = [&](void* buffer, std::uint64_t size) -> std::int64_t {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, bytes.size() - pos));
            std::memcpy(buffer, bytes.data() + pos, n);
            pos += n;
            return static_cast<std::int64_t>(n);
        };
        auto framed = wrapper::state::read_clap_stream(read, 268435456, &error);
        if (!framed) return false;
        unframed = std::move(*framed);
        record = unframed;
    }
    const auto parsed = wrapper::state::parse_record(record, &error);
    if (!parsed) return false;
    std::unordered_map<std::string, karvel::params::ParamRef> by_id;
    for (const auto& entry : params.list_params()) by_id.emplace(entry.id, entry.param);
    wrapper::state::for_each_param(*parsed, [&](const std::string& id, const wrapper::params::StateValue& value) {
        // Identifiers the tree lacks are skipped, and parameters the record omits keep their
        // values.
        if (const auto it = by_id.find(id); it != by_id.end()) wrapper::params::apply_state_value(it->second, value);
    });
    settle_smoothers(params);
    return true;
}

}  // namespace tools::render
