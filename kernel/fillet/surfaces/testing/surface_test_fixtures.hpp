#pragma once
// The right-angle edge that the fillet surface tests round (tests only): the
// floor z = 0 and the wall x = 0 meet along the y axis; with flip set the
// ball of radius r sits at (r, y, r), so a circular fillet is the quarter
// cylinder about the line x = z = r.
#include <cmath>
#include <vector>

#include "kernel/fillet/geometry/ball_sampling.hpp"
#include "kernel/fillet/geometry/testing/test_fixtures.hpp"

namespace vantorel::kernel::fillet::testing {

struct RightAngleEdge {
  double length = 4.0;
  NurbsSurface floor = floor_plane();
  NurbsSurface wall = wall_plane();
  FilletCurve edge = rational_line({0, 0, 0}, {0, length, 0});

  std::vector<BallContact> sections(std::size_t n, double radius, bool extend = false) const {
    return *sample_ball_contacts(edge, floor, wall, n, constant_radius(radius), extend, true, {});
  }
};

// The distance of `p` from the line x = z = r (parallel to y).
inline double distance_from_axis(const Point3& p, double r) { return std::hypot(p.x - r, p.z - r); }

// The floor again, as a degree (3, 3) patch with evenly spaced control
// points.
inline NurbsSurface bicubic_floor() {
  std::vector<std::vector<Vector4>> rows;
  for (int i = 0; i < 4; ++i) {
    std::vector<Vector4> row;
    for (int j = 0; j < 4; ++j) row.push_back({4.0 * i / 3.0, -1.0 + 6.0 * j / 3.0, 0.0, 1.0});
    rows.push_back(row);
  }
  return NurbsSurface(KnotVec::bezier_knots(3), KnotVec::bezier_knots(3), rows);
}

}  // namespace vantorel::kernel::fillet::testing
