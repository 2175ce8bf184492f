#pragma once
// The instance's parameter listing as hosts see it: entry i is host parameter index i, with
// the numeric id hosts store in their projects and lookups both ways.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "karvel/src/params/model/param_ref.h"

namespace wrapper {

struct ParamInfo {
    std::string id;  // composed identifier, e.g. "mod_amt_3"
    karvel::params::ParamRef ref;
    std::string group;   // group path, e.g. "Mod matrix/Mod slot 3"; empty for the root
    std::uint32_t hash;  // numeric host id
};

class ParamTable {
public:
    ParamTable() = default;
    explicit ParamTable(std::vector<ParamInfo> entries);

    std::size_t size() const { return entries_.size(); }
    const ParamInfo& operator[](std::size_t i) const { return entries_[i]; }
    const std::vector<ParamInfo>& entries() const { return entries_; }

    // Index of the parameter with that numeric id / identifier, or -1.
    std::int64_t index_of_hash(std::uint32_t hash) const;
    std::int64_t index_of_id(std::string_view id) const;

    // Entry indices ordered by identifier, byte by byte (the saved record's member order).
    const std::vector<std::uint32_t>& id_order() const { return id_order_; }

private:
    // Lets lookups by string_view find std::string keys without building a string.
    struct IdHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    std::vector<ParamInfo> entries_;
    std::unordered_map<std::uint32_t, std::uint32_t> by_hash_;
    std::unordered_map<std::string, std::uint32_t, IdHash, std::equal_to<>> by_id_;
    std::vector<std::uint32_t> id_order_;
};

}  // namespace wrapper
