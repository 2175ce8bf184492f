/*
 * Builds the lookups over a fixed parameter listing once, in the constructor. Both maps and the
 * sorted order hold positions in entries_, not copies of its entries, so the listing must keep its
 * order afterwards.
 */
#include "wrapper/core/param_table.h"

#include <algorithm>
#include <string>

#include "karvel/src/util/fatal.h"

namespace wrapper {

ParamTable::ParamTable(std::vector<ParamInfo> entries) : entries_(std::move(entries)) {
    by_hash_.reserve(entries_.size());
    by_id_.reserve(entries_.size());
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        const ParamInfo& p = entries_[i];
        // Two identifiers sharing a numeric id would make hosts confuse them: a broken tree.
        if (!by_hash_.emplace(p.hash, i).second) {
            karvel::fatal_error("Parameter id hash collision: " + p.id);
        }
        if (!by_id_.emplace(p.id, i).second) {
            karvel::fatal_error("Duplicate parameter identifier: " + p.id);
        }
    }
    id_order_.resize(entries_.size());
    for (std::uint32_t i = 0; i < entries_.size(); ++i) id_order_[i] = i;
    // Sorts positions and leaves the entries in host order: identifiers "b", "a2", "a10" give 2,
    // 1, 0, since "1" sorts before "2".
    std::sort(id_order_.begin(), id_order_.end(),
              [this](std::uint32_t a, std::uint32_t b) { return entries_[a].id < entries_[b].id; });
}

std::int64_t ParamTable::index_of_hash(std::uint32_t hash) const {
    const auto it = by_hash_.find(hash);
    // The 64-bit result holds every 32-bit index and still leaves -1 free for "not found".
    return it == by_hash_.end() ? -1 : static_cast<std::int64_t>(it->second);
}

std::int64_t ParamTable::index_of_id(std::string_view id) const {
    const auto it = by_id_.find(id);
    return it == by_id_.end() ? -1 : static_cast<std::int64_t>(it->second);
}

}  // namespace wrapper
