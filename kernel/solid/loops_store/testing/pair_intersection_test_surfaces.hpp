#pragma once
// Surfaces for tests of plane crossings: the rational quarter cylinder that a
// sweep makes of a circle arc.
#include <cmath>
#include <vector>

#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/nurbs_surface.hpp"

namespace vantorel::kernel::solid::testing {

// The quarter of the cylinder of radius r about the z axis over x, y ≥ 0,
// from z = bottom to z = top: u along the arc (degree 2, one span), v up.
inline geometry::Surface quarter_cylinder(double r, double bottom, double top) {
  const double w = std::sqrt(0.5);
  const std::vector<core::Vector4> arc{{r, 0, 0, 1}, {r * w, r * w, 0, w}, {0, r, 0, 1}};
  std::vector<std::vector<core::Vector4>> rows;
  for (const core::Vector4& c : arc)
    rows.push_back({{c.x, c.y, bottom * c.w, c.w}, {c.x, c.y, top * c.w, c.w}});
  return geometry::NurbsSurface(geometry::KnotVec::bezier_knots(2), geometry::KnotVec::bezier_knots(1), rows);
}

}  // namespace vantorel::kernel::solid::testing
