/*
 * Turns a list of slash-separated group paths into units whose ids are also their indices in
 * units_, with by_path_ leading from a path back to its id.
 */
#include "wrapper/core/unit_tree.h"

namespace wrapper {

UnitTree::UnitTree(const std::vector<std::string>& group_paths) {
    units_.push_back(Unit{0, -1, "Root", ""});
    for (const std::string& path : group_paths) add(path);
}

std::int32_t UnitTree::add(std::string_view path) {
    if (path.empty()) return 0;
    if (const auto it = by_path_.find(std::string(path)); it != by_path_.end()) return it->second;
    const std::size_t slash = path.rfind('/');
    // The recursive call adds missing parents first, so "a/b" alone gives "a" id 1 and "b" id 2.
    const std::int32_t parent = slash == std::string_view::npos ? 0 : add(path.substr(0, slash));
    const std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    const auto id = static_cast<std::int32_t>(units_.size());
    units_.push_back(Unit{id, parent, name, std::string(path)});
    by_path_.emplace(std::string(path), id);
    return id;
}

std::int32_t UnitTree::unit_of(std::string_view path) const {
    const auto it = by_path_.find(std::string(path));
    return it == by_path_.end() ? 0 : it->second;
}

}  // namespace wrapper
