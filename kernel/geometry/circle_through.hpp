#pragma once
// The circle through three points in space.
#include <optional>

#include "kernel/core/vector_math.hpp"

namespace vantorel::kernel::geometry {

// With u = b − a, v = c − a and m = u × v: the centre
// a + (|u|² v × m + |v|² m × u) / (2|m|²), the unit normal m / |m| (a, b, c
// run counter-clockwise about it), the radius |a − centre| and |m|² itself,
// for callers that hold the points apart by a bound of their own.
struct PointsCircle {
  core::Point3 centre;
  core::Vector3 normal;
  double radius = 0.0;
  double cross2 = 0.0;
};

// None where |m|² is not positive and finite (the points in line). Points
// nearly in line give a centre far off, which may overflow: the radius is
// then not finite, and callers that need one test it.
std::optional<PointsCircle> circle_through(const core::Point3& a, const core::Point3& b,
                                           const core::Point3& c);

}  // namespace vantorel::kernel::geometry
