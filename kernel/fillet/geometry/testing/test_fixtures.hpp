#pragma once
// Small curves and surfaces shared by the fillet tests (tests only).
#include <cmath>
#include <vector>

#include "kernel/fillet/geometry/fillet_curve.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::fillet::testing {

using geometry::KnotVec;
using geometry::testing::expect_near;
using geometry::testing::stop_text;

// The flat patch origin + u·u_dir + v·v_dir over [0, 1]², unit weights. Its
// normal S_u × S_v points along u_dir × v_dir.
inline NurbsSurface plane_patch(const Point3& origin, const Vector3& u_dir, const Vector3& v_dir) {
  const auto corner = [&](double i, double j) {
    return core::to_homogeneous(origin + u_dir * i + v_dir * j);
  };
  return NurbsSurface(KnotVec::bezier_knots(1), KnotVec::bezier_knots(1),
                      {{corner(0, 0), corner(0, 1)}, {corner(1, 0), corner(1, 1)}});
}

// The floor z = 0 (normal +z) and the wall x = 0 (normal +x), meeting at
// a right angle along the y axis.
inline NurbsSurface floor_plane() { return plane_patch({0, -1, 0}, {4, 0, 0}, {0, 6, 0}); }
inline NurbsSurface wall_plane() { return plane_patch({0, -1, 0}, {0, 6, 0}, {0, 0, 4}); }

// The straight rational line from p to q over the knots [k0, k0, k1, k1].
inline RationalCurve rational_line(const Point3& p, const Point3& q, double k0 = 0.0,
                                   double k1 = 1.0) {
  return RationalCurve(KnotVec::from_vec({k0, k0, k1, k1}),
                       {core::to_homogeneous(p), core::to_homogeneous(q)});
}

// The rational quadratic quarter of the unit circle from (1, 0, 0) to
// (0, 1, 0), weights 1, √2/2, 1, over [0, 1].
inline RationalCurve quarter_circle() {
  const double w = std::sqrt(2.0) / 2.0;
  return RationalCurve(KnotVec::bezier_knots(2), {{1, 0, 0, 1}, {w, w, 0, w}, {0, 1, 0, 1}});
}

// A rational patch with varying weights: a quarter cylinder of radius 2
// about the y axis in u (exact circle), a slightly bent line in v.
inline NurbsSurface bent_cylinder_patch() {
  const double w = std::sqrt(2.0) / 2.0;
  std::vector<std::vector<Vector4>> rows;
  const Point3 arc[3] = {{2, 0, 0}, {2, 0, 2}, {0, 0, 2}};
  const double weights[3] = {1.0, w, 1.0};
  for (int i = 0; i < 3; ++i) {
    std::vector<Vector4> row;
    for (int j = 0; j < 3; ++j) {
      const double y = 1.5 * j;
      const double bulge = j == 1 ? 0.3 : 0.0;
      row.push_back(core::to_homogeneous(arc[i] + Vector3{bulge, y, bulge}, weights[i]));
    }
    rows.push_back(row);
  }
  return NurbsSurface(KnotVec::bezier_knots(2), KnotVec::bezier_knots(2), rows);
}

}  // namespace vantorel::kernel::fillet::testing
