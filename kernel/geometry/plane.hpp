#pragma once
// The plane record of model surfaces and the plane through a set of points.
#include <optional>
#include <span>

#include "kernel/core/vector_math.hpp"

namespace vantorel::kernel::geometry {

// The plane's point at (u, v) is o + u·(p − o) + v·(q − o); its normal
// direction is (p − o) × (q − o).
struct Plane {
  core::Point3 o, p, q;

  // The plane through all the points within 1e-6, none when there are no
  // points, all points coincide or are collinear (squared lengths of 1e-12 and
  // below count as zero), or one point lies farther than 1e-6 from the plane.
  // o is the first point, p the first point apart from it and q the first
  // point off their line, so the orientation follows the points' order.
  static std::optional<Plane> from_points(std::span<const core::Point3> points);

  friend bool operator==(const Plane&, const Plane&) = default;
};

}  // namespace vantorel::kernel::geometry
