/*
 * Reports a handle count at its limit on stderr, then aborts the process.
 */
#include "kernel/topology/shared.hpp"

#include <cstdio>
#include <cstdlib>

namespace vantorel::kernel::topology::shared_detail {

void abort_on_count_overflow() noexcept {
  std::fputs("shared handle count overflow\n", stderr);
  std::abort();
}

}  // namespace vantorel::kernel::topology::shared_detail
