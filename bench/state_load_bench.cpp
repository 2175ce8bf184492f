// Loading a saved state as a host hands it over: the CLAP framing read, the record parsed and
// applied to a real instance. Besides an ordinary state, the worst records at the reader's
// limits, loaded or refused: a flood of unknown top-level keys (every one must be checked
// against all the others), of unknown parameter identifiers and of fields (short ones, about
// 15 MB, and ones with long names, near the size cap); and the largest streams in bytes,
// padded with one long string: ignored ASCII, or two-byte UTF-8 kept as a field's value.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "wrapper/core/instance.h"
#include "wrapper/core/json_reader.h"
#include "wrapper/core/state_record.h"

namespace {

constexpr std::uint64_t k_max_stream_bytes = std::uint64_t{1} << 28;  // what hosts may hand us

std::string framed(const std::string& record) {
    std::string out(8, '\0');
    for (int i = 0; i < 8; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(record.size() >> (8 * i));
    return out + record;
}

// JSON values in a record (the reader's limit counts them): the default record's own values.
std::size_t values_in(const std::string& record) {
    std::size_t n = 0;
    const auto count = [&](const auto& self, const wrapper::json::Value& v) -> void {
        ++n;
        for (const auto& item : v.items) self(self, item);
        for (const auto& member : v.members) self(self, member.second);
    };
    count(count, *wrapper::json::parse(record));
    return n;
}

// The default record with `extra` inserted before its closing brace.
std::string with_top_level(const std::string& record, const std::string& extra) {
    return record.substr(0, record.size() - 1) + extra + "}";
}

// The default record with `extra` inserted at the start of an object member's braces.
std::string with_inside(const std::string& record, const char* member, const std::string& extra) {
    std::string r = record;
    const std::size_t at = r.find(member) + std::strlen(member);
    r.insert(at, extra);
    return r;
}

enum class Shape { ordinary, top_level_keys, parameters, fields, long_field_names, bytes, two_byte_field };

// How many repeated members fill the reader's value limit next to the default record.
std::size_t members_at_limit(Shape shape, const std::string& record) {
    const std::size_t room = wrapper::json::ParseLimits{}.max_values - values_in(record);
    return shape == Shape::parameters ? room / 2 : room;  // a parameter member is two values
}

// The CLAP stream of the default record with `count` members of the shape added (0: as many
// as the value limit allows).
std::string build_stream(Shape shape, std::size_t count) {
    wrapper::Instance inst(wrapper::create_plugin());
    const std::string record = inst.save_record();
    if (count == 0) count = members_at_limit(shape == Shape::long_field_names ? Shape::fields : shape, record);
    std::string extra;
    switch (shape) {
        case Shape::ordinary: return framed(record);
        case Shape::top_level_keys:
            for (std::size_t i = 0; i < count; ++i) extra += ",\"k" + std::to_string(i) + "\":0";
            return framed(with_top_level(record, extra));
        case Shape::parameters:
            for (std::size_t i = 0; i < count; ++i) extra += "\"p" + std::to_string(i) + "\":{\"f32\":0.5},";
            return framed(with_inside(record, "\"params\":{", extra));
        case Shape::fields:
            for (std::size_t i = 0; i < count; ++i) extra += "\"f" + std::to_string(i) + "\":\"1\",";
            return framed(with_inside(record, "\"fields\":{", extra));
        case Shape::long_field_names: {
            // As many fields as values allow, each name as long as the size cap allows.
            const std::size_t name = (k_max_stream_bytes - record.size()) / count - 16;
            const std::string stem(name, 'n');
            extra.reserve(static_cast<std::size_t>(k_max_stream_bytes));
            for (std::size_t i = 0; i < count; ++i)
                extra.append("\"").append(stem).append(std::to_string(i)).append("\":\"1\",");
            return framed(with_inside(record, "\"fields\":{", extra));
        }
        case Shape::two_byte_field: {
            // One field whose value fills the stream to its size limit with U+00E9.
            const std::string open = "\"pad\":\"";
            const std::size_t pairs = (k_max_stream_bytes - record.size() - open.size() - 2) / 2;
            std::string value;
            value.reserve(pairs * 2 + open.size() + 2);
            value.append(open);
            for (std::size_t i = 0; i < pairs; ++i) value.append("\xc3\xa9");
            value.append("\",");
            return framed(with_inside(record, "\"fields\":{", value));
        }
        case Shape::bytes: {
            // Filled to the stream's size limit by one ignored top-level string.
            const std::string open = ",\"pad\":\"";
            const std::size_t pad = k_max_stream_bytes - record.size() - open.size() - 1;
            std::string r;
            r.reserve(static_cast<std::size_t>(k_max_stream_bytes));
            r.append(record, 0, record.size() - 1).append(open).append(pad, 'x').append("\"}");
            return framed(r);
        }
    }
    return {};
}

void BM_StateLoad(benchmark::State& state, Shape shape, std::size_t count) {
    const std::string stream = build_stream(shape, count);
    wrapper::Instance inst(wrapper::create_plugin());
    inst.activate(48000.0, 512);
    bool loaded = false;
    for (auto _ : state) {
        std::size_t pos = 0;
        const auto read = [&](void* buffer, std::uint64_t size) -> std::int64_t {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, stream.size() - pos));
            std::memcpy(buffer, stream.data() + pos, n);
            pos += n;
            return static_cast<std::int64_t>(n);
        };
        std::string error;
        const auto record = wrapper::state::read_clap_stream(read, k_max_stream_bytes, &error);
        loaded = record && inst.load_record(*record, &error);
    }
    state.counters["MB"] = static_cast<double>(stream.size()) * 1e-6;
    state.counters["loaded"] = loaded ? 1.0 : 0.0;  // 0: refused
}

// The least any reader of the largest stream does: copy its bytes into fresh memory once. A
// yardstick for largest_bytes on the machine at hand.
void BM_StreamCopyOnly(benchmark::State& state) {
    const std::string stream = build_stream(Shape::bytes, 0);
    for (auto _ : state) {
        std::string copy(stream);
        benchmark::DoNotOptimize(copy.data());
    }
    state.counters["MB"] = static_cast<double>(stream.size()) * 1e-6;
}

}  // namespace

BENCHMARK(BM_StreamCopyOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_StateLoad, ordinary, Shape::ordinary, 0);
// The shape of a crafted state that once took 38 s to load: 1 MB of 100,000 top-level keys.
BENCHMARK_CAPTURE(BM_StateLoad, top_level_keys_100000, Shape::top_level_keys, 100000)->Unit(benchmark::kMillisecond);
// The largest states the reader accepts.
BENCHMARK_CAPTURE(BM_StateLoad, largest_top_level_keys, Shape::top_level_keys, 0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_StateLoad, largest_parameters, Shape::parameters, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
// About 15 MB of a million short fields, and a million fields with names long enough to
// fill the size cap: both refused, since every field would be an entry of the plugin's map.
BENCHMARK_CAPTURE(BM_StateLoad, largest_fields, Shape::fields, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_StateLoad, largest_long_field_names, Shape::long_field_names, 0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_StateLoad, largest_bytes, Shape::bytes, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_StateLoad, largest_two_byte_field, Shape::two_byte_field, 0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
