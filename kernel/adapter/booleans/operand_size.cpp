/*
 * Takes the largest of both box diagonals and the floor, so diagonals of 3 and 5 give 5 under a
 * lower floor, and a missing box counts as 1.
 */
#include "kernel/adapter/booleans/operand_size.hpp"

#include <algorithm>
#include <optional>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/booleans/tolerances.hpp"

namespace vantorel::kernel::adapter {

double operands_size(const topology::Solid& a, const topology::Solid& b) {
  const std::optional<BoundingBox> ba = remembered_shells_box(a.boundaries());
  const std::optional<BoundingBox> bb = remembered_shells_box(b.boundaries());
  return std::max({ba ? ba->diagonal() : 1.0, bb ? bb->diagonal() : 1.0, kOperandSizeFloor});
}

}  // namespace vantorel::kernel::adapter
