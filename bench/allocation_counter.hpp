#pragma once

// Allocation counting for the "no allocation once warm" checks of the benchmarks, a benchmark-only instrument:
// it replaces the global operator new, so include it from exactly one source of a benchmark program. Left out
// under AddressSanitizer, which owns the allocator there (the count then stays 0).

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
std::size_t& allocation_count() {
    static std::size_t count = 0;
    return count;
}
}  // namespace

#if !defined(__SANITIZE_ADDRESS__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    ++allocation_count();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc{};
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif
