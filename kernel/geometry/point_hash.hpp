#pragma once
// Fixed pseudo-random numbers derived from a point's coordinates. Samplers
// that need a position "somewhere inside" a span or a cell (the curve
// division's probe, the surface grid's test point, the point-in-polygon ray)
// take it from here, so equal input gives equal output on every run.
//
// The values are built on the platform's double-precision sine with a fixed
// order of operations (this library is compiled without FMA contraction);
// changing a grouping below changes where every division probes. Each
// thread remembers recent coordinate and pair hashes by the exact bits of
// their arguments (see the .cpp); what it remembers never changes a value.
#include <utility>

#include "kernel/core/vector_math.hpp"

namespace vantorel::kernel::geometry {

// A value in [0, 1) for a point of a parameter plane.
double point_hash(const core::Point2& p);
// A value in [0, 1) for a point in space.
double point_hash(const core::Point3& p);
// Two values in [0, 1); the first equals point_hash(p).
std::pair<double, double> point_hash_pair(const core::Point3& p);

}  // namespace vantorel::kernel::geometry
