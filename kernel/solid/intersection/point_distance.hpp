#pragma once
// Point comparisons shared by the boolean's stages: two points that coincide
// within the boolean's tolerance, and the distance from a point to a segment.
#include <algorithm>
#include <cmath>

#include "kernel/core/vector_math.hpp"
#include "kernel/solid/intersection/boolean_curve.hpp"
#include "kernel/solid/intersection/tolerances.hpp"

namespace vantorel::kernel::solid {

// Every coordinate within kTolerance of the other point's.
inline bool coincide(const core::Point3& a, const core::Point3& b) {
  return std::abs(a.x - b.x) <= kTolerance && std::abs(a.y - b.y) <= kTolerance &&
         std::abs(a.z - b.z) <= kTolerance;
}

// The distance from q to the segment s–e; a segment of no length is its
// start point.
template <core::PointType P>
double segment_distance(const P& q, const P& s, const P& e) {
  const auto d = e - s;
  const double t = std::clamp(
      core::dot(q - s, d) / std::max(core::magnitude2(d), double{kDivisionFloor}), 0.0, 1.0);
  return core::magnitude(q - (s + d * t));
}

}  // namespace vantorel::kernel::solid
