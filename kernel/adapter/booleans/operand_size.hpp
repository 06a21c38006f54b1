#pragma once
// The size the boolean's rescues scale their tolerances with.
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// The larger diagonal of the operands' remembered shell boxes (1 for an
// operand without a box), at least kOperandSizeFloor. The body's box is
// asked for first.
double operands_size(const topology::Solid& a, const topology::Solid& b);

}  // namespace vantorel::kernel::adapter
