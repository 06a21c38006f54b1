/*
 * Supplies sample surfaces with names and placements, so that one test loop can cover many surface
 * kinds. The placed builders take an orientation flag and a matrix, and every_kind() combines them
 * with each placement index and both flag values. The index is read by placement_name() and
 * placement(), which must agree on its meaning. The half circle and its revolution stand apart
 * from that list and give a surface with poles whose exact shape is known.
 */
#pragma once
// Model surfaces of every kind for the normal and search tests (included by
// *_test.cpp only). Placed kinds come with a placement of their own so that
// transform errors show.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/testing/test_support.hpp"
#include "kernel/geometry/testing/tmesh_test_fixtures.hpp"

namespace vantorel::kernel::geometry::testing {

inline constexpr double kTestPi = 3.141592653589793;
inline constexpr double kTestTwoPi = 6.283185307179586;

// x → −x after the similarity: determinant < 0.
inline core::Matrix4 mirrored_placement() {
  // The right factor acts first, so the local x is negated before the turn, scale and shift, and
  // the translation stays (1, −2, 3). The determinant is −1.5³ = −3.375.
  return similar_placement() * core::Matrix4::from_nonuniform_scale(-1, 1, 1);
}

inline std::string placement_name(int which) {
  return which == 0 ? "similar" : which == 1 ? "affine" : "mirrored";
}
// Any index other than 0 and 1 gives the mirrored matrix. A further placement needs a case here,
// one in placement_name() and a higher loop bound in every_kind().
inline core::Matrix4 placement(int which) {
  return which == 0 ? similar_placement() : which == 1 ? affine_placement() : mirrored_placement();
}

inline Plane test_plane() { return Plane{{1, 0, 0}, {2, 0.5, 0.2}, {0.8, 1.5, 0.4}}; }

inline BsplineSurface<Point3> test_bspline() {
  // Three rows of four points fit degree 2 in both directions (6 and 7 knots). Here u runs along y
  // and v along x, so the u × v normal points roughly towards −z. Second v derivatives may jump at
  // v = 0.4.
  return BsplineSurface<Point3>(KnotVec::from_vec({0, 0, 0, 1, 1, 1}),
                                KnotVec::from_vec({0, 0, 0, 0.4, 1, 1, 1}),
                                {{{0, 0, 0}, {1, 0, 0.5}, {2, 0, 0}, {3, 0, 0.5}},
                                 {{0, 1, 0.5}, {1, 1, 1}, {2, 1, 0.5}, {3, 1, 0}},
                                 {{0, 2, 0}, {1, 2, -0.5}, {2, 2, 0}, {3, 2, 1}}});
}

inline NurbsSurface test_nurbs() {
  const BsplineSurface<Point3> b = test_bspline();
  std::vector<std::vector<core::Vector4>> rows;
  double w = 1.0;
  for (const auto& row : b.control_points()) {
    rows.emplace_back();
    for (const Point3& p : row) {
      rows.back().push_back(core::to_homogeneous(p, w));
      // The weights cycle 1, 1.7, 0.6 across row ends; with four points to a row, the second row
      // starts at 1.7 and the third at 0.6. The equality tests are exact because w only ever holds
      // these literals.
      w = w == 1.0 ? 1.7 : w == 1.7 ? 0.6 : 1.0;
    }
  }
  return NurbsSurface(b.u_knot_vec(), b.v_knot_vec(), rows);
}

// A wavy profile kept off the axis.
inline Curve test_profile() {
  return BsplineCurve<Point3>(KnotVec::from_vec({0, 0, 0, 0, 1, 1, 1, 1}),
                              {{2, 0, 0}, {3, 0, 1}, {2.5, 0.5, 2}, {1.5, 0, 3}});
}

inline RevolutedCurve test_revolution(bool orientation,
                                      const core::Matrix4& m = similar_placement()) {
  // The axis direction (0, 0.6, 0.8) already has unit length. The axis lies in the plane x = 0.5
  // while the profile keeps x ≥ 1.5, so no pole arises.
  return RevolutedCurve{{test_profile(), {{0.5, 0, 0}, {0.0, 0.6, 0.8}}}, m, orientation};
}

inline SphericalSurface test_sphere(bool orientation,
                                    const core::Matrix4& m = similar_placement()) {
  return SphericalSurface{{{0.5, -1, 0}, 2.0}, m, orientation};
}

inline ToroidalSurface test_torus(bool orientation, const core::Matrix4& m = similar_placement()) {
  return ToroidalSurface{{{0, 0, 1}, 3.0, 1.0}, m, orientation};
}

inline ToroidalSurface test_spindle_torus(bool orientation, const core::Matrix4& m) {
  // With the tube radius 2 above the centre radius 1 the surface crosses its own axis, where 1 +
  // 2·cos = 0, that is at tube angles of 120° and 240°.
  return ToroidalSurface{{{0, 0, 1}, 1.0, 2.0}, m, orientation};
}

inline TsplineSurface test_tspline() {
  const std::vector<double> s{0, 0, 0.25, 0.5, 0.75, 1, 1};
  return TsplineSurface(grid_mesh(s, s, 0.0, [](std::size_t i, std::size_t j) {
    const double x = static_cast<double>(i), y = static_cast<double>(j);
    return core::Point3(x, y, 0.4 * std::sin(0.9 * x + 0.5 * y));
  }));
}

// An exact half circle of radius 1 from (0, 0, 1) over (1, 0, 0) to
// (0, 0, −1): revolved about z it is the unit sphere, both ends on the axis.
inline Curve half_circle() {
  // The middle weight of an exact quarter arc is cos 45°. The corner (1, 0, 1) is therefore stored
  // as (w, 0, w, w), and the double knot at 0.5 joins the two quarters at (1, 0, 0).
  const double w = std::sqrt(0.5);
  return NurbsCurve<core::Vector4>(KnotVec::from_vec({0, 0, 0, 0.5, 0.5, 1, 1, 1}),
                                   {{0, 0, 1, 1}, {w, 0, w, w}, {1, 0, 0, 1}, {w, 0, -w, w},
                                    {0, 0, -1, 1}});
}

inline RevolutedCurve revolved_half_circle(bool orientation = true,
                                           const core::Matrix4& m = core::Matrix4::identity()) {
  return RevolutedCurve{{half_circle(), {{0, 0, 0}, {0, 0, 1}}}, m, orientation};
}

// A surface with a readable name for failure messages.
struct NamedSurface {
  std::string name;
  Surface surface;
};

// Every kind, the placed ones under each placement and both orientations.
inline std::vector<NamedSurface> every_kind() {
  // Yields 4 unplaced surfaces and 3 · 2 · 4 = 24 placed ones, 28 in all.
  std::vector<NamedSurface> out;
  out.push_back({"plane", test_plane()});
  out.push_back({"bspline", test_bspline()});
  out.push_back({"nurbs", test_nurbs()});
  out.push_back({"tspline", test_tspline()});
  for (int which = 0; which < 3; ++which) {
    const core::Matrix4 m = placement(which);
    for (const bool orientation : {true, false}) {
      // Gives names such as "sphere affine" for orientation true and "sphere affine exchanged" for
      // false, so each entry can be told apart in a failure message.
      const std::string tag = " " + placement_name(which) + (orientation ? "" : " exchanged");
      out.push_back({"revolution" + tag, test_revolution(orientation, m)});
      out.push_back({"sphere" + tag, test_sphere(orientation, m)});
      out.push_back({"torus" + tag, test_torus(orientation, m)});
      out.push_back({"spindle torus" + tag, test_spindle_torus(orientation, m)});
    }
  }
  return out;
}

}  // namespace vantorel::kernel::geometry::testing
