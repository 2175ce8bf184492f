#include "wrapper/core/state_record.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>
#include <string_view>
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

// A name that two members of the object share, or null. A crafted record may carry a million
// members, too many to compare pairwise: the names are sorted by their hash, and only names
// with equal hashes are compared as text (sorted too, so names made to collide still take
// n log n comparisons).
const std::string* repeated_name(const json::Value& object) {
    const auto& members = object.members;
    std::vector<std::pair<std::size_t, std::size_t>> by_hash;  // (hash, member index)
    by_hash.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        by_hash.emplace_back(std::hash<std::string_view>{}(members[i].first), i);
    }
    std::sort(by_hash.begin(), by_hash.end());
    std::vector<const std::string*> same_hash;
    for (std::size_t i = 0; i < by_hash.size();) {
        std::size_t end = i + 1;
        while (end < by_hash.size() && by_hash[end].first == by_hash[i].first) ++end;
        if (end - i > 1) {
            same_hash.clear();
            for (std::size_t k = i; k < end; ++k) same_hash.push_back(&members[by_hash[k].second].first);
            std::sort(same_hash.begin(), same_hash.end(), [](const auto* a, const auto* b) { return *a < *b; });
            const auto twice = std::adjacent_find(same_hash.begin(), same_hash.end(),
                                                  [](const auto* a, const auto* b) { return *a == *b; });
            if (twice != same_hash.end()) return *twice;
        }
        i = end;
    }
    return nullptr;
}

// The members of a "fields" object (strings, already checked) as a map by name; a repeated
// name keeps its last value. The names are sorted before the map is built from its end: by an
// 8-byte prefix kept next to each member's index, the text compared only on a tie, so a record
// with a million fields sorts in cache rather than chasing a pointer per comparison.
FieldMap fields_by_name(std::vector<std::pair<std::string, json::Value>>& members) {
    const auto prefix = [](const std::string& s) {
        std::uint64_t p = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            p = (p << 8) | (i < s.size() ? static_cast<unsigned char>(s[i]) : 0u);
        }
        return p;
    };
    std::vector<std::pair<std::uint64_t, std::size_t>> order;  // (prefix, member index)
    order.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) order.emplace_back(prefix(members[i].first), i);
    std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return members[a.second].first < members[b.second].first;
    });
    FieldMap out;
    for (std::size_t k = 0; k < order.size(); ++k) {
        // Of equal names (adjacent, in document order) only the last is taken.
        const bool repeated = k + 1 < order.size() && order[k + 1].first == order[k].first &&
                              members[order[k + 1].second].first == members[order[k].second].first;
        if (repeated) continue;
        auto& member = members[order[k].second];
        out.emplace_hint(out.end(), std::move(member.first), std::move(member.second.text));
    }
    return out;
}

}  // namespace

std::optional<ParsedRecord> parse_record(std::string_view bytes, std::string* error) {
    using Kind = json::Value::Kind;
    std::string parse_error;
    // Other top-level keys are ignored: their values are checked but not kept.
    static constexpr std::string_view k_used_keys[] = {"version", "params", "fields"};
    json::ParseLimits limits;
    limits.keep_top_level = k_used_keys;
    auto doc = json::parse(bytes, &parse_error, limits);
    if (!doc) {
        fail(error, "invalid JSON: " + parse_error);
        return std::nullopt;
    }
    if (doc->kind != Kind::object) {
        fail(error, "the record is not a JSON object");
        return std::nullopt;
    }
    if (const std::string* twice = repeated_name(*doc)) {
        fail(error, "top-level key '" + *twice + "' appears twice");
        return std::nullopt;
    }
    ParsedRecord record;
    if (const json::Value* version = doc->find("version")) {
        if (version->kind != Kind::string) {
            fail(error, "\"version\" is not a string");
            return std::nullopt;
        }
        record.version = version->text;
    }
    json::Value* params = doc->find("params");
    json::Value* fields = doc->find("fields");
    if (!params || params->kind != Kind::object) {
        fail(error, "\"params\" is missing or not an object");
        return std::nullopt;
    }
    if (!fields || fields->kind != Kind::object) {
        fail(error, "\"fields\" is missing or not an object");
        return std::nullopt;
    }
    record.params.reserve(params->members.size());
    for (auto& [id, value] : params->members) {
        params::StateValue v;
        if (!read_param_value(id, value, v, error)) return std::nullopt;
        record.params.emplace_back(std::move(id), std::move(v));
    }
    for (const auto& [name, value] : fields->members) {
        if (value.kind != Kind::string) {
            fail(error, "field '" + name + "' is not a string");
            return std::nullopt;
        }
    }
    record.fields = fields_by_name(fields->members);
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
