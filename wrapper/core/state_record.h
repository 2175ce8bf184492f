#pragma once
// The saved-state record: {"version":"0.1.0","params":{...},"fields":{...}} in compact JSON
// with members sorted by key, and the host stream framings around it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "wrapper/core/param_access.h"
#include "wrapper/core/param_table.h"
#include "wrapper/core/plugin.h"

namespace wrapper::state {

// Builds the record from the parameters' unmodulated values and the persisted fields.
std::string build_record(const ParamTable& table, const FieldMap& fields);

// A record that passed every reading rule; nothing has been applied yet.
struct ParsedRecord {
    std::string version;
    // The checked text of the "params" object: a view into the bytes given to parse_record,
    // which must outlive the record. for_each_param reads it.
    std::string_view params;
    FieldMap fields;
};

// Reads a record strictly: "params" and "fields" must be objects of well-formed members,
// no top-level key twice, only white space after the record. On failure `error` says why.
// The record is read as it is checked, without a tree of its values, so its size bounds the
// memory taken; a "fields" object of more than k_max_fields members is refused, since every
// field becomes an entry of the map handed to the plugin.
inline constexpr std::size_t k_max_fields = 4096;
std::optional<ParsedRecord> parse_record(std::string_view bytes, std::string* error = nullptr);

// Calls `f` with each member of the record's "params" in document order (of a repeated
// identifier the last one counts, as it comes last).
using ParamFn = std::function<void(const std::string& id, const params::StateValue& value)>;
void for_each_param(const ParsedRecord& record, const ParamFn& f);

// Applies a parsed record: every member naming a parameter with a fitting kind is set
// (a float clamped into its range); the others are skipped and unmentioned parameters keep
// their values. With a known sample rate (> 0) each restored parameter's smoother jumps to its
// new value. All or nothing: the new values are worked out and the plugin's fields restored
// before any parameter changes, so a failure (a throw, out of memory included) changes nothing.
void apply_record(const ParsedRecord& record, const ParamTable& table, Plugin& plugin, float sample_rate);

// --- CLAP framing: an unsigned 64-bit little-endian byte count, then the record ----------

// Reads up to `size` bytes; returns the count read, 0 at the end of the stream, < 0 on error.
using ReadFn = std::function<std::int64_t(void* buffer, std::uint64_t size)>;
// Writes up to `size` bytes; returns the count written, <= 0 on error or end of stream.
using WriteFn = std::function<std::int64_t(const void* buffer, std::uint64_t size)>;

// The record bytes of a CLAP state stream, or nothing with `error` holding the message to log.
// `max_bytes` caps the declared length (256 MiB for real streams).
std::optional<std::string> read_clap_stream(const ReadFn& read, std::uint64_t max_bytes, std::string* error);
// Writes count and record, continuing after partial writes. False (with `error`) on failure.
bool write_clap_stream(const WriteFn& write, std::string_view record, std::string* error);

// --- No framing: the record runs from the stream's position to its end (VST3) ------------

// The record bytes, or nothing. `remaining` is the byte count from the position to the end when
// the stream can tell it: then exactly that many are read and a stream that ends earlier is
// refused; otherwise the stream is read to its end. Beyond `max_bytes` the stream is refused.
// On failure `error` holds the message to log, or stays empty when there is none to log.
std::optional<std::string> read_stream_to_end(const ReadFn& read, std::optional<std::uint64_t> remaining,
                                              std::uint64_t max_bytes, std::string* error);

}  // namespace wrapper::state
