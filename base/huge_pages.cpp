#include "base/huge_pages.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace vantorel::base {

bool advise_huge_pages(const void* data, std::size_t bytes) noexcept {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  if (data == nullptr || bytes < kHugePageAdviceBytes) return false;
  const auto first = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t start = (first + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (first + bytes) & ~(kHugePage - 1);
  if (!(end > start)) return false;
  // A refusal (an old kernel, huge pages compiled out) leaves the ordinary
  // pages, which serve as before.
  ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  return true;
}

}  // namespace vantorel::base
