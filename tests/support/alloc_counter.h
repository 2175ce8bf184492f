#pragma once
// Counts heap allocations made on the calling thread while a scope is active, so tests can
// prove that audio-thread code never allocates in steady state, and can make one of them fail.
#include <cstddef>

namespace tarnel_test {

class AllocationScope {
public:
    AllocationScope();
    ~AllocationScope();
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;

    // Allocations (operator new, new[], malloc-style through new) seen since construction.
    std::size_t count() const;
    // Size in bytes of the largest of them (0 when there was none).
    std::size_t largest() const;
    // The most heap bytes held at once by what the scope allocated. Freeing a block from
    // before the scope counts against it, so the figure errs low only when the scope frees
    // older blocks.
    std::size_t peak_bytes() const;

    // Makes the n-th allocation of the scope (counting from 1) throw std::bad_alloc, as when
    // memory runs out there; 0 (the default) lets every one succeed.
    void fail_at(std::size_t n);
};

}  // namespace tarnel_test
