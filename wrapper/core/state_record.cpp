#include "wrapper/core/state_record.h"

#include <algorithm>
#include <new>
#include <vector>

#include "karvel/src/util/logging.h"
#include "wrapper/core/identity.h"
#include "wrapper/core/json_reader.h"
#include "wrapper/core/json_writer.h"

namespace wrapper::state {

std::string build_record(const ParamTable& table, const FieldMap& fields) {
    // About 27 bytes a member ("id":{"f32":0.123}); one allocation for a typical record.
    json::Writer out(64 + 32 * table.size());
    out.begin_object();
    out.key("version");
    out.string(identity::k_version);
    out.key("params");
    out.begin_object();
    for (const std::uint32_t i : table.id_order()) {  // members sorted by identifier, byte by byte
        const ParamInfo& p = table[i];
        out.key(p.id);
        params::write_state_value(p.ref, out);
    }
    out.end_object();
    out.key("fields");
    out.begin_object();
    for (const auto& [name, text] : fields) {  // std::map: already in byte order
        out.key(name);
        out.string(text);
    }
    out.end_object();
    out.end_object();
    return out.take();
}

namespace {

bool fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

bool read_param_value(const std::string& id, const json::Value& v, params::StateValue& out,
                      std::string* error) {
    using Kind = json::Value::Kind;
    using Tag = params::StateValue::Tag;
    if (v.kind != Kind::object || v.members.size() != 1) {
        return fail(error, "parameter '" + id + "' is not an object with one member");
    }
    const auto& [tag, value] = v.members.front();
    if (tag == "f32") {
        if (value.kind == Kind::null) {
            out.tag = Tag::f32_null;
            return true;
        }
        const auto f = json::to_f32(value);
        if (!f) return fail(error, "parameter '" + id + "': f32 is not a number");
        out.tag = Tag::f32;
        out.f32 = *f;
        return true;
    }
    if (tag == "i32") {
        const auto i = json::to_i32(value);
        if (!i) return fail(error, "parameter '" + id + "': i32 is not a 32-bit integer");
        out.tag = Tag::i32;
        out.i32 = *i;
        return true;
    }
    if (tag == "bool") {
        if (value.kind != Kind::boolean) return fail(error, "parameter '" + id + "': bool is not a boolean");
        out.tag = Tag::boolean;
        out.boolean = value.boolean;
        return true;
    }
    if (tag == "string") {
        if (value.kind != Kind::string) return fail(error, "parameter '" + id + "': string is not a string");
        out.tag = Tag::string;
        out.string = value.text;
        return true;
    }
    return fail(error, "parameter '" + id + "': unknown value kind '" + tag + "'");
}

}  // namespace

std::optional<ParsedRecord> parse_record(std::string_view bytes, std::string* error) {
    using Kind = json::Value::Kind;
    std::string parse_error;
    const auto doc = json::parse(bytes, &parse_error);
    if (!doc) {
        fail(error, "invalid JSON: " + parse_error);
        return std::nullopt;
    }
    if (doc->kind != Kind::object) {
        fail(error, "the record is not a JSON object");
        return std::nullopt;
    }
    for (std::size_t i = 0; i < doc->members.size(); ++i) {
        if (doc->count(doc->members[i].first) > 1) {
            fail(error, "top-level key '" + doc->members[i].first + "' appears twice");
            return std::nullopt;
        }
    }
    ParsedRecord record;
    if (const json::Value* version = doc->find("version")) {
        if (version->kind != Kind::string) {
            fail(error, "\"version\" is not a string");
            return std::nullopt;
        }
        record.version = version->text;
    }
    const json::Value* params = doc->find("params");
    const json::Value* fields = doc->find("fields");
    if (!params || params->kind != Kind::object) {
        fail(error, "\"params\" is missing or not an object");
        return std::nullopt;
    }
    if (!fields || fields->kind != Kind::object) {
        fail(error, "\"fields\" is missing or not an object");
        return std::nullopt;
    }
    for (const auto& [id, value] : params->members) {
        params::StateValue v;
        if (!read_param_value(id, value, v, error)) return std::nullopt;
        record.params[id] = std::move(v);
    }
    for (const auto& [name, value] : fields->members) {
        if (value.kind != Kind::string) {
            fail(error, "field '" + name + "' is not a string");
            return std::nullopt;
        }
        record.fields[name] = value.text;
    }
    return record;
}

void apply_record(const ParsedRecord& record, const ParamTable& table, Plugin& plugin,
                  float sample_rate) {
    for (const auto& [id, value] : record.params) {
        const std::int64_t index = table.index_of_id(id);
        if (index < 0) continue;
        const ParamInfo& p = table[static_cast<std::size_t>(index)];
        params::apply_state_value(p.ref, value);
        if (sample_rate > 0.0f) params::reset_smoother(p.ref);
    }
    plugin.restore_fields(record.fields);
    plugin.params_restored();
}

std::optional<std::string> read_clap_stream(const ReadFn& read, std::uint64_t max_bytes,
                                            std::string* error) {
    unsigned char count_bytes[8];
    std::uint64_t got = 0;
    while (got < sizeof(count_bytes)) {
        const std::int64_t n = read(count_bytes + got, sizeof(count_bytes) - got);
        if (n <= 0 || static_cast<std::uint64_t>(n) > sizeof(count_bytes) - got) {
            fail(error, "Failed to load state: Error or end of stream while reading the state length");
            return std::nullopt;
        }
        got += static_cast<std::uint64_t>(n);
    }
    std::uint64_t length = 0;
    for (int i = 7; i >= 0; --i) length = (length << 8) | count_bytes[i];
    if (length > max_bytes) {
        fail(error, "Failed to load state: Malformed length");
        return std::nullopt;
    }
    // The buffer grows with the bytes that actually arrive: each piece is at most as large
    // as what came so far (at least 4 KiB, at most 64 KiB), so a damaged length field makes
    // us reserve (and clear) no more memory than the stream really holds, give or take.
    constexpr std::uint64_t k_first_piece = std::uint64_t{1} << 12;
    constexpr std::uint64_t k_piece = std::uint64_t{1} << 16;
    std::string buffer;
    std::uint64_t filled = 0;
    while (filled < length) {
        const std::uint64_t piece = std::clamp(filled, k_first_piece, k_piece);
        const std::uint64_t want = std::min(piece, length - filled);
        try {
            buffer.resize(static_cast<std::size_t>(filled + want));
        } catch (const std::bad_alloc&) {
            fail(error, "Failed to load state: Failed to allocate buffer for state stream");
            return std::nullopt;
        }
        const std::int64_t n = read(buffer.data() + filled, want);
        if (n < 0 || static_cast<std::uint64_t>(n) > want) {
            fail(error, "Failed to load state: Error while reading the state buffer");
            return std::nullopt;
        }
        if (n == 0) break;  // early end: parse what arrived (it normally fails to parse)
        filled += static_cast<std::uint64_t>(n);
    }
    buffer.resize(static_cast<std::size_t>(filled));
    return buffer;
}

bool write_clap_stream(const WriteFn& write, std::string_view record, std::string* error) {
    const std::uint64_t length = record.size();
    unsigned char count_bytes[8];
    for (int i = 0; i < 8; ++i) count_bytes[i] = static_cast<unsigned char>(length >> (8 * i));
    std::uint64_t done = 0;
    while (done < sizeof(count_bytes)) {
        const std::int64_t n = write(count_bytes + done, sizeof(count_bytes) - done);
        if (n <= 0 || static_cast<std::uint64_t>(n) > sizeof(count_bytes) - done) {
            return fail(error, "Failed to save state: Error or end of stream while writing the state length");
        }
        done += static_cast<std::uint64_t>(n);
    }
    done = 0;
    while (done < length) {
        const std::int64_t n = write(record.data() + done, length - done);
        if (n <= 0 || static_cast<std::uint64_t>(n) > length - done) {
            return fail(error, "Failed to save state: Error or end of stream while writing the state buffer");
        }
        done += static_cast<std::uint64_t>(n);
    }
    return true;
}

}  // namespace wrapper::state
