#pragma once

// Allocation counting for the "no allocation once warm" checks of the benchmarks, a benchmark-only instrument:
// bench/allocation_counter.cpp, linked into every benchmark program once, replaces the global operator new and
// counts each call. Left out under AddressSanitizer, which owns the allocator there (the count then stays 0).

#include <cstddef>

// The operator new calls of the whole program so far, from every thread.
std::size_t allocation_count() noexcept;

// The heap bytes held by operator new blocks now, and the most held since the last reset_allocation_peak
// (0 under AddressSanitizer).
std::size_t allocation_peak_bytes() noexcept;
std::size_t allocation_held_bytes() noexcept;
void reset_allocation_peak() noexcept;
