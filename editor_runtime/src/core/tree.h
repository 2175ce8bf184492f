#pragma once
// The widget tree: one node per widget of the view, holding the widget's interaction state.
// The view is rebuilt after every message; the tree outlives the rebuilds. A node keeps its
// state while the widget at the same position has the same tag; otherwise the state is
// dropped (its drop hook runs, then its destructor) and a fresh one is made.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace runtime {

class Shell;

// Turns a child's message into its parent's message type.
using MessageMapper = std::function<std::any(std::any)>;

// Identifies a widget type (and optionally a variant of it) for state matching.
struct Tag {
    std::type_index type = typeid(void);
    std::uint64_t variant = 0;

    template <typename T>
    static Tag of(std::uint64_t variant = 0) {
        return {typeid(T), variant};
    }
    static Tag stateless() { return {typeid(void), 0}; }
    friend bool operator==(const Tag& a, const Tag& b) { return a.type == b.type && a.variant == b.variant; }
};

// Base of every widget state. `dropped` runs when the widget leaves the view (or the window
// closes) while it still holds the state: an open gesture publishes its end there. The
// destructor then releases what the state holds (a hidden system cursor is shown again).
class WidgetState {
public:
    virtual ~WidgetState() = default;
    virtual void dropped(Shell& shell) {}
};

struct Tree {
    Tag tag = Tag::stateless();
    std::unique_ptr<WidgetState> state;
    std::vector<Tree> children;
    // Set on the node of a mapping element, so that drop hooks below it publish through it
    // even when the mapping element itself has left the view.
    std::shared_ptr<const MessageMapper> mapper;

    template <typename S>
    S& state_as() {
        return static_cast<S&>(*state);
    }
    template <typename S>
    const S& state_as() const {
        return static_cast<const S&>(*state);
    }

    // Runs the drop hooks of this node and every node below it, children first.
    void drop(Shell& shell);
};

}  // namespace runtime
