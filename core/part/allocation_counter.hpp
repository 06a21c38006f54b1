#pragma once
// Counts every allocation of the program, so that a test or a benchmark can
// tell how often a stretch of code allocated. The plain operators new and
// delete are replaced here: include this header in exactly one source file
// of a program.
#include <atomic>
#include <cstdlib>
#include <new>

namespace vantorel::core::part::test_support {

inline std::atomic<long> g_allocations{0};

// Allocations made so far.
inline long allocation_count() { return g_allocations.load(std::memory_order_relaxed); }

inline void* counted_allocation(std::size_t size) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}

inline void* counted_or_throw(std::size_t size) {
  if (void* p = counted_allocation(size)) return p;
  throw std::bad_alloc();
}

}  // namespace vantorel::core::part::test_support

// Every form of the plain operators is replaced, so that no allocation
// made by one pairs with a release by another (sanitizers check that).
void* operator new(std::size_t size) {
  return vantorel::core::part::test_support::counted_or_throw(size);
}
void* operator new[](std::size_t size) {
  return vantorel::core::part::test_support::counted_or_throw(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return vantorel::core::part::test_support::counted_allocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return vantorel::core::part::test_support::counted_allocation(size);
}
// Every operator new above takes its memory from malloc, so free is the
// matching release; g++ 12 cannot see through the replacement and warns.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop
