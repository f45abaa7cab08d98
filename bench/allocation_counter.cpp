// The benchmarks' counting operator new: every plain form is replaced, so that each block goes back to the
// allocator that made it.

#include "allocation_counter.hpp"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

// Counts operator new calls and the heap bytes they hold by sending the plain new and delete forms
// through malloc and free. Allocation raises the call count, the held bytes and, when exceeded,
// the peak; release lowers only the held bytes. The three totals are shared by all threads and
// guard no other data, so relaxed order is enough.
std::atomic<std::size_t> allocation_counter_calls{0};
std::atomic<std::size_t> allocation_counter_held{0};
std::atomic<std::size_t> allocation_counter_peak{0};

}  // namespace

std::size_t allocation_count() noexcept { return allocation_counter_calls.load(std::memory_order_relaxed); }
std::size_t allocation_peak_bytes() noexcept { return allocation_counter_peak.load(std::memory_order_relaxed); }
std::size_t allocation_held_bytes() noexcept { return allocation_counter_held.load(std::memory_order_relaxed); }
void reset_allocation_peak() noexcept {
    // The peak restarts from what is held, not from 0: with 300 bytes held and a peak of 900 it
    // becomes 300.
    allocation_counter_peak.store(allocation_counter_held.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

#if !defined(__SANITIZE_ADDRESS__)

namespace {

void* allocation_counter_allocate(std::size_t bytes) noexcept {
    allocation_counter_calls.fetch_add(1, std::memory_order_relaxed);
    // malloc may answer a size of 0 with null, which would pass for a failure, so one byte is
    // asked for.
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block != nullptr) {
        // fetch_add returns the total before the addition, so the block's size is added again.
        const std::size_t held =
            allocation_counter_held.fetch_add(malloc_usable_size(block), std::memory_order_relaxed) +
            malloc_usable_size(block);
        std::size_t peak = allocation_counter_peak.load(std::memory_order_relaxed);
        // A failed exchange reloads peak, so the loop ends once this total is stored or another
        // thread's is at least as high.
        while (held > peak && !allocation_counter_peak.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
        }
    }
    return block;
}

void allocation_counter_free(void* block) noexcept {
    if (block == nullptr) return;
    // The size must be asked before free; it is the same measure that was added, so the two cancel
    // out.
    allocation_counter_held.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
    std::free(block);
}

void* allocation_counter_allocate_or_throw(std::size_t bytes) {
    if (void* block = allocation_counter_allocate(bytes)) return block;
    throw std::bad_alloc{};
}

}  // namespace

void* operator new(std::size_t bytes) { return allocation_counter_allocate_or_throw(bytes); }
void* operator new[](std::size_t bytes) { return allocation_counter_allocate_or_throw(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return allocation_counter_allocate(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return allocation_counter_allocate(bytes); }
void operator delete(void* block) noexcept { allocation_counter_free(block); }
void operator delete[](void* block) noexcept { allocation_counter_free(block); }
void operator delete(void* block, std::size_t) noexcept { allocation_counter_free(block); }
void operator delete[](void* block, std::size_t) noexcept { allocation_counter_free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { allocation_counter_free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { allocation_counter_free(block); }

#endif
