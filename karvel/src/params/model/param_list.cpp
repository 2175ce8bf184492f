/*
 * Flattens nested parameter groups into one ordered list by rewriting identifiers and group paths.
 * Each call adds its title in front of the existing path, so inner groups must be folded before
 * the outer ones that contain them.
 */
#include "karvel/src/params/model/param_list.h"

#include <iterator>

namespace karvel::params {
namespace {

std::string join_group(std::string_view title, const std::string& group) {
    std::string out(title);
    // An entry with no group gets the bare title, without a trailing slash: "Band 1" alone, or
    // "Band 1/Filter".
    if (!group.empty()) {
        out += '/';
        out += group;
    }
    return out;
}

std::string fill_pattern(std::string_view pattern, std::size_t k) {
    const std::string number = std::to_string(k);
    std::string out;
    // Only the first "{}" is replaced. A pattern without one gets the number after a space, so
    // "Band" becomes "Band 2".
    const std::size_t at = pattern.find("{}");
    if (at == std::string_view::npos) {
        out = std::string(pattern) + " " + number;
    } else {
        out.append(pattern.substr(0, at));
        out += number;
        out.append(pattern.substr(at + 2));
    }
    return out;
}

}  // namespace

ParamList nest_group(ParamList entries, std::string_view prefix, std::string_view title) {
    for (ParamListEntry& e : entries) {
        e.id.insert(0, prefix);
        e.group = join_group(title, e.group);
    }
    return entries;
}

ParamList nest_array(std::span<const ParamList> elements, std::string_view title_pattern) {
    ParamList out;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const std::size_t k = i + 1;
        const std::string title = fill_pattern(title_pattern, k);
        // The suffix keeps identifiers of equal elements apart: "gain" becomes "gain_1" and
        // "gain_2".
        const std::string suffix = "_" + std::to_string(k);
        for (const ParamListEntry& e : elements[i]) {
            out.push_back(ParamListEntry{e.id + suffix, e.param, join_group(title, e.group)});
        }
    }
    return out;
}

void append(ParamList& list, ParamList more) {
    list.insert(list.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}  // namespace karvel::params
