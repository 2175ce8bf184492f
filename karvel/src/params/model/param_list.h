#pragma once
// Parameter listings: the ordered (identifier, parameter, group path) entries a tree offers to
// the host wrapper and the saved-state code. Nested groups are folded in with nest_group
// (prefix + title) and arrays of groups with nest_array ("_k" suffix + numbered title).
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "karvel/src/params/model/param_ref.h"

namespace karvel::params {

struct ParamListEntry {
    std::string id;
    ParamRef param;
    std::string group;  // "" for the top level; "Outer/Inner" when nested twice
};

using ParamList = std::vector<ParamListEntry>;

// (id, ref, group) -> (prefix + id, ref, title or title + "/" + group).
ParamList nest_group(ParamList entries, std::string_view prefix, std::string_view title);

// Element k (from 1) maps (id, ref, group) -> (id + "_" + k, ref, title_k or title_k + "/" +
// group), title_k being the pattern with its "{}" replaced by k. Elements listed in order.
ParamList nest_array(std::span<const ParamList> elements, std::string_view title_pattern);

// Appends `more` to `list`.
void append(ParamList& list, ParamList more);

}  // namespace karvel::params
