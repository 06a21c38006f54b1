/*
 * Tests the threshold first, so small releases never pay for malloc_trim's walk.
 */
#include "base/freed_memory.hpp"

#include <malloc.h>

namespace vantorel::base {

bool give_back_freed_memory(Freed what, std::size_t bytes) noexcept {
  if (!worth_giving_back(what, bytes)) return false;
  ::malloc_trim(0);
  return true;
}

}  // namespace vantorel::base
