// The benchmarks' counting operator new: every plain form is replaced, so that each block goes back to the
// allocator that made it.

#include "allocation_counter.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> allocation_counter_calls{0};

}  // namespace

std::size_t allocation_count() noexcept { return allocation_counter_calls.load(std::memory_order_relaxed); }

#if !defined(__SANITIZE_ADDRESS__)

namespace {

void* allocation_counter_allocate(std::size_t bytes) noexcept {
    allocation_counter_calls.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(bytes == 0 ? 1 : bytes);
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
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

#endif
