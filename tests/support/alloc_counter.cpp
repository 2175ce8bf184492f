/*
 * Replaces the global operator new and delete of the program it is linked into, routing them
 * through counted_alloc and counted_free. An AllocationScope holds no data itself: it zeroes the
 * per-thread figures and switches counting on, then off at its end. A thread can therefore use one
 * scope at a time, as an inner one would wipe the outer one's figures and stop its counting.
 */
#include "tests/support/alloc_counter.h"

#include <cstdlib>
#include <new>
#include <malloc.h>  // the size of a heap block: malloc_usable_size, _msize on Windows

namespace {
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
thread_local std::size_t largest_allocation = 0;
// Signed, because freeing blocks older than the scope can take it below zero.
thread_local long long live_bytes = 0;
thread_local long long peak_live_bytes = 0;
thread_local std::size_t failing_allocation = 0;

std::size_t block_size(void* p) {
#if defined(_WIN32)
    return _msize(p);
#else
    return malloc_usable_size(p);
#endif
}

void counted_free(void* p) {
    // The size must be read before the free, while the block is still valid.
    if (counting && p) live_bytes -= static_cast<long long>(block_size(p));
    std::free(p);
}

void* counted_alloc(std::size_t size, std::size_t align) {
    if (counting) {
        ++allocations;
        if (size > largest_allocation) largest_allocation = size;
        // The count is already raised here, so 1 hits the first allocation and 0 never matches. A
        // refused request still shows in count() and largest(), but not in the live bytes.
        if (allocations == failing_allocation) throw std::bad_alloc();
    }
    // malloc(0) may return null, which would pass for exhausted memory below.
    if (size == 0) size = 1;
    // The size is rounded up to a multiple of the alignment, as aligned_alloc expects: 100 bytes
    // at 64 become 163 / 64 * 64 = 128.
    void* p = align > alignof(std::max_align_t) ? std::aligned_alloc(align, (size + align - 1) / align * align)
                                                : std::malloc(size);
    if (!p) throw std::bad_alloc();
    if (counting) {
        live_bytes += static_cast<long long>(block_size(p));
        if (live_bytes > peak_live_bytes) peak_live_bytes = live_bytes;
    }
    return p;
}
}  // namespace

namespace tarnel_test {
AllocationScope::AllocationScope() {
    allocations = 0;
    largest_allocation = 0;
    live_bytes = 0;
    peak_live_bytes = 0;
    failing_allocation = 0;
    counting = true;
}
AllocationScope::~AllocationScope() {
    counting = false;
    failing_allocation = 0;
}
std::size_t AllocationScope::count() const { return allocations; }
std::size_t AllocationScope::largest() const { return largest_allocation; }
std::size_t AllocationScope::peak_bytes() const { return static_cast<std::size_t>(peak_live_bytes); }
void AllocationScope::fail_at(std::size_t n) { failing_allocation = n; }
}  // namespace tarnel_test

void* operator new(std::size_t size) { return counted_alloc(size, 0); }
void* operator new[](std::size_t size) { return counted_alloc(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return counted_alloc(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return counted_alloc(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        // Turns a failure, including one set by fail_at, into the null that nothrow callers
        // expect.
        return counted_alloc(size, 0);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted_alloc(size, 0);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }
// Memory from aligned_alloc is released with free just like malloc's, so the alignment is not
// needed.
void operator delete(void* p, std::align_val_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { counted_free(p); }
