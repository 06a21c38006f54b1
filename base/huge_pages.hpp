#pragma once
// Large buffers written once straight after they are reserved (the meshes
// a measurement takes its sums of and drops) come fresh from the system,
// and a first write to each 4 KB page costs a fault: on a loft side of
// 290,000 triangles the faults took a quarter of the measurement. Advising
// huge pages for such a buffer before it is written lets the system back it
// with 2 MB pages where it can; where it cannot or will not (huge pages
// switched off), nothing changes. The contents are never touched.
#include <cstddef>
#include <vector>

namespace vantorel::base {

// Buffers below this keep the ordinary pages: they come from the
// allocator's own heap, and fewer than two huge pages fit inside them.
inline constexpr std::size_t kHugePageAdviceBytes = std::size_t{4} << 20;

// Advises huge pages for the whole 2 MB pages inside [data, data + bytes)
// when bytes is at least kHugePageAdviceBytes; returns whether it asked.
bool advise_huge_pages(const void* data, std::size_t bytes) noexcept;

// The same for a vector's reserved storage (its capacity, not its size).
template <class T>
bool advise_huge_pages(const std::vector<T>& buffer) noexcept {
  return advise_huge_pages(buffer.data(), buffer.capacity() * sizeof(T));
}

}  // namespace vantorel::base
