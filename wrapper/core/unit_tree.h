#pragma once
// Parameter groups as a tree of units: every group path and every leading part of one (up
// to a "/") is a unit named by its last part and nested in the unit of the part before it;
// the empty path is the root unit 0.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace wrapper {

struct Unit {
    std::int32_t id = 0;
    std::int32_t parent = -1;  // -1 for the root
    std::string name;
    std::string path;
};

class UnitTree {
public:
    // Unit ids are 1, 2, ... in order of first appearance of each path.
    explicit UnitTree(const std::vector<std::string>& group_paths);

    const std::vector<Unit>& units() const { return units_; }  // root first
    // The unit of a group path (0 for the empty path or an unknown one).
    std::int32_t unit_of(std::string_view path) const;

private:
    std::int32_t add(std::string_view path);

    std::vector<Unit> units_;
    std::unordered_map<std::string, std::int32_t> by_path_;
};

}  // namespace wrapper
