#include "wrapper/core/state_record.h"

#include <algorithm>
#include <cstdint>
#include <deque>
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

// Reads the parameter value at the reader into `out`. False when it breaks the rules, with
// `why` saying how; a fault of the JSON itself leaves the reader failed.
bool read_param_value(json::Reader& r, const std::string& id, params::StateValue& out, std::string* why) {
    using Kind = json::Value::Kind;
    using Tag = params::StateValue::Tag;
    const auto not_one_member = [&] { return fail(why, "parameter '" + id + "' is not an object with one member"); };
    if (r.next() != '{') {
        r.value();
        return not_one_member();
    }
    r.enter_object();
    std::string tag;
    if (!r.next_member(tag)) return not_one_member();
    json::Value value;
    const char c = r.next();
    if (c == '{' || c == '[') {
        r.value();  // only checked: no kind takes an array or an object
        value.kind = Kind::array;
    } else {
        r.value(&value);
    }
    std::string more;
    if (r.next_member(more)) {
        do r.value();
        while (r.next_member(more));
        return not_one_member();
    }
    if (r.failed()) return false;
    if (tag == "f32") {
        if (value.kind == Kind::null) {
            out.tag = Tag::f32_null;
            return true;
        }
        const auto f = json::to_f32(value);
        if (!f) return fail(why, "parameter '" + id + "': f32 is not a number");
        out.tag = Tag::f32;
        out.f32 = *f;
        return true;
    }
    if (tag == "i32") {
        const auto i = json::to_i32(value);
        if (!i) return fail(why, "parameter '" + id + "': i32 is not a 32-bit integer");
        out.tag = Tag::i32;
        out.i32 = *i;
        return true;
    }
    if (tag == "bool") {
        if (value.kind != Kind::boolean) return fail(why, "parameter '" + id + "': bool is not a boolean");
        out.tag = Tag::boolean;
        out.boolean = value.boolean;
        return true;
    }
    if (tag == "string") {
        if (value.kind != Kind::string) return fail(why, "parameter '" + id + "': string is not a string");
        out.tag = Tag::string;
        out.string = std::move(value.text);
        return true;
    }
    return fail(why, "parameter '" + id + "': unknown value kind '" + tag + "'");
}

std::uint64_t key_hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

// A top-level key that the record gives twice, if any. The keys' hashes come first (eight
// bytes a key, kept in a deque so that a flood of keys grows without copies); only keys whose hash repeats are read
// again and compared as text, sorted, so names made to collide still take n log n comparisons.
std::optional<std::string> repeated_key(std::string_view bytes, std::deque<std::uint64_t>& hashes) {
    std::sort(hashes.begin(), hashes.end());
    std::vector<std::uint64_t> repeated;
    for (std::size_t i = 1; i < hashes.size(); ++i) {
        if (hashes[i] == hashes[i - 1] && (repeated.empty() || repeated.back() != hashes[i])) {
            repeated.push_back(hashes[i]);
        }
    }
    if (repeated.empty()) return std::nullopt;
    std::vector<std::pair<std::uint64_t, std::string>> suspects;
    json::Reader r(bytes);
    r.enter_object();
    std::string key;
    while (r.next_member(key)) {
        const std::uint64_t h = key_hash(key);
        if (std::binary_search(repeated.begin(), repeated.end(), h)) suspects.emplace_back(h, key);
        r.value();
    }
    std::sort(suspects.begin(), suspects.end());
    const auto twice = std::adjacent_find(suspects.begin(), suspects.end());
    if (twice == suspects.end()) return std::nullopt;
    return twice->second;
}

// A member whose value must be an object: notes that it was met and whether it is one; a
// value of another kind is skipped. True when the object is next to read.
bool object_member_next(json::Reader& r, bool& met, bool& is_object) {
    met = true;
    is_object = r.next() == '{';
    if (!is_object) r.value();
    return is_object;
}

}  // namespace

std::optional<ParsedRecord> parse_record(std::string_view bytes, std::string* error) {
    json::Reader r(bytes);
    if (r.next() != '{') {
        // Read only to tell broken JSON from a value of another kind.
        if (r.value() && r.finish())
            fail(error, "the record is not a JSON object");
        else
            fail(error, "invalid JSON: " + r.error());
        return std::nullopt;
    }
    ParsedRecord record;
    // The first broken rule of each kind; they count once the JSON is known to be well formed.
    std::string version_error, param_error, field_error;
    bool have_params = false, have_fields = false, params_object = false, fields_object = false;
    std::deque<std::uint64_t> key_hashes;
    std::string key, name;
    json::Value text;
    r.enter_object();
    while (r.next_member(key)) {
        key_hashes.push_back(key_hash(key));
        if (key == "version") {
            const char c = r.next();
            if (c == '{' || c == '[') {
                r.value();
                version_error = "\"version\" is not a string";
                continue;
            }
            text = {};
            r.value(&text);
            if (text.kind == json::Value::Kind::string)
                record.version = std::move(text.text);
            else
                version_error = "\"version\" is not a string";
        } else if (key == "params") {
            if (!object_member_next(r, have_params, params_object)) continue;
            const std::size_t start = r.position();
            r.enter_object();
            params::StateValue value;
            std::string why;
            while (r.next_member(name)) {
                if (!read_param_value(r, name, value, &why) && param_error.empty()) param_error = why;
            }
            record.params = bytes.substr(start, r.position() - start);
        } else if (key == "fields") {
            if (!object_member_next(r, have_fields, fields_object)) continue;
            r.enter_object();
            std::size_t count = 0;
            while (r.next_member(name)) {
                if (++count > k_max_fields) {
                    fail(error, "\"fields\" holds more than " + std::to_string(k_max_fields) + " members");
                    return std::nullopt;
                }
                if (r.next() != '"') {
                    r.value();
                    if (field_error.empty()) field_error = "field '" + name + "' is not a string";
                    continue;
                }
                text = {};
                if (r.value(&text)) record.fields.insert_or_assign(name, std::move(text.text));  // the last counts
            }
        } else {
            r.value();  // ignored, but checked
        }
    }
    if (!r.finish()) {
        fail(error, "invalid JSON: " + r.error());
        return std::nullopt;
    }
    if (const auto twice = repeated_key(bytes, key_hashes)) {
        fail(error, "top-level key '" + *twice + "' appears twice");
        return std::nullopt;
    }
    std::string broken = version_error;
    if (broken.empty() && (!have_params || !params_object)) broken = "\"params\" is missing or not an object";
    if (broken.empty() && (!have_fields || !fields_object)) broken = "\"fields\" is missing or not an object";
    if (broken.empty()) broken = !param_error.empty() ? param_error : field_error;
    if (!broken.empty()) {
        fail(error, std::move(broken));
        return std::nullopt;
    }
    return record;
}

void for_each_param(const ParsedRecord& record, const ParamFn& f) {
    json::Reader r(record.params);
    if (!r.enter_object()) return;
    std::string id;
    params::StateValue value;
    while (r.next_member(id)) {
        if (read_param_value(r, id, value, nullptr)) f(id, value);
    }
}

void apply_record(const ParsedRecord& record, const ParamTable& table, Plugin& plugin, float sample_rate) {
    // Every new value is worked out before anything changes (of a repeated identifier the last
    // one that applies counts): what can fail, running out of memory included, fails here.
    std::vector<std::uint8_t> found(table.size(), 0);
    std::vector<std::optional<params::StateValue>> values(table.size());
    for_each_param(record, [&](const std::string& id, const params::StateValue& value) {
        const std::int64_t index = table.index_of_id(id);
        if (index < 0) return;
        const auto i = static_cast<std::size_t>(index);
        found[i] = 1;
        if (auto resolved = params::resolve_state_value(table[i].ref, value)) values[i] = std::move(resolved);
    });
    // The fields next: restore_fields either fails before it changes anything or completes.
    plugin.restore_fields(record.fields);
    // Setting the resolved values neither fails nor allocates.
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (values[i]) params::apply_state_value(table[i].ref, *values[i]);
        if (found[i] && sample_rate > 0.0f) params::reset_smoother(table[i].ref);
    }
    plugin.params_restored();
}

std::optional<std::string> read_clap_stream(const ReadFn& read, std::uint64_t max_bytes, std::string* error) {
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
    // The buffer's room grows with the bytes that actually arrive, to at most twice what came
    // so far (at least 4 KiB), so a damaged length field makes us reserve no more memory than
    // the stream really holds, give or take. Its sizes are the declared length halved k times,
    // so the last step goes from half the length to the whole: a stream takes at most one and
    // a half times its size while it arrives, and then exactly its size. It is read in pieces
    // of at most 64 KiB, each cleared and filled while in cache.
    constexpr std::uint64_t k_first_room = std::uint64_t{1} << 12;
    constexpr std::uint64_t k_piece = std::uint64_t{1} << 16;
    std::string buffer;
    std::uint64_t filled = 0;
    while (filled < length) {
        if (filled >= buffer.capacity()) {
            std::uint64_t room = length;
            while (room > std::max(2 * filled, k_first_room)) room = (room + 1) / 2;
            try {
                std::string bigger;
                bigger.reserve(static_cast<std::size_t>(room));  // a fresh string takes just this
                bigger.assign(buffer);
                buffer.swap(bigger);
            } catch (const std::bad_alloc&) {
                fail(error, "Failed to load state: Failed to allocate buffer for state stream");
                return std::nullopt;
            }
        }
        const std::uint64_t want = std::min({k_piece, buffer.capacity() - filled, length - filled});
        buffer.resize(static_cast<std::size_t>(filled + want));  // within the room: no reallocation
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

std::optional<std::string> read_stream_to_end(const ReadFn& read, std::optional<std::uint64_t> remaining,
                                              std::uint64_t max_bytes, std::string* error) {
    std::string out;
    if (remaining) {
        const std::uint64_t length = *remaining;
        if (length > max_bytes) {
            fail(error, "Failed to load state: Malformed length");
            return std::nullopt;
        }
        try {
            out.resize(static_cast<std::size_t>(length));
        } catch (const std::bad_alloc&) {
            fail(error, "Failed to load state: Failed to allocate buffer for state stream");
            return std::nullopt;
        }
        // A read may hand out fewer bytes than asked for; the rest comes with the next ones.
        std::uint64_t done = 0;
        while (done < length) {
            const std::int64_t got = read(out.data() + done, length - done);
            if (got <= 0 || static_cast<std::uint64_t>(got) > length - done) return std::nullopt;
            done += static_cast<std::uint64_t>(got);
        }
        return out;
    }
    char chunk[65536];
    for (;;) {
        const std::int64_t got = read(chunk, sizeof(chunk));
        if (got < 0 || static_cast<std::uint64_t>(got) > sizeof(chunk)) return std::nullopt;
        if (got == 0) return out;
        if (out.size() + static_cast<std::size_t>(got) > max_bytes) {
            fail(error, "Failed to load state: Malformed length");
            return std::nullopt;
        }
        out.append(chunk, static_cast<std::size_t>(got));
    }
}

}  // namespace wrapper::state
