/*
 * Runs lies_on_surface over a table of curve and surface pairs and compares each answer with the
 * expected one. Small builders make the circles, lines, planes and turned surfaces, so a row
 * states its geometry in points, axes and radii. Several rows that must be accepted have a near
 * neighbour that must be refused, 1e-9 away, tilted or stretched, which holds the recognition to
 * rounding error and not to a model tolerance.
 */
#include "kernel/io/imported/step_exact_edges.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace vantorel::kernel::io {
namespace {

namespace sg = geometry::step_geometry;
using core::Matrix4;
using core::Point3;
using core::Vector3;

// A circle of radius r about `centre` in the plane spanned by the unit,
// orthogonal e1 and e2 (an ellipse when `stretch` is not 1).
sg::Curve circle(const Point3& centre, const Vector3& e1, const Vector3& e2, double r,
                 double stretch = 1.0) {
  // The columns are the images of the x, y and z axes and of the origin, so (cos t, sin t, 0)
  // lands on centre + r·cos t·e1 + r·stretch·sin t·e2. With r = 5 and stretch = 1.01 the semi-axes
  // are 5 and 5.05.
  const Matrix4 m = Matrix4::from_cols(core::extend(e1 * r, 0), core::extend(e2 * (r * stretch), 0),
                                       core::extend(core::cross(e1, e2), 0),
                                       core::extend(centre.to_vec(), 1));
  return sg::Curve(sg::Conic{
      geometry::TrimmedCurve<sg::ConicKind>{geometry::UnitConic::Ellipse, {0, 2 * std::numbers::pi}},
      m, true});
}

sg::Curve line(const Point3& a, const Point3& b) { return sg::Curve(geometry::Line<Point3>{a, b}); }

sg::Surface plane(const Point3& o, const Vector3& u, const Vector3& v) {
  return sg::Surface(sg::ElementarySurface(geometry::Plane{o, o + u, o + v}));
}

// The line a → b turned about the z axis (through the origin), placed by m.
sg::Surface turned(const Point3& a, const Point3& b, bool cone, const Matrix4& m = Matrix4::identity()) {
  // The axis stays at the origin in the profile's own frame; m moves profile and axis together.
  const sg::RevolvedLine profile{{a, b}, {0, 0, 0}, {0, 0, 1}};
  if (cone) return sg::Surface(sg::ElementarySurface(sg::ConeSurface{{profile, m, true}}));
  return sg::Surface(sg::ElementarySurface(sg::CylinderSurface{{profile, m, true}}));
}

struct Case {
  const char* what;
  sg::Curve curve;
  sg::Surface surface;
  bool on;
};

TEST(StepExactEdges, CurvesAreTakenAsLyingOnASurfaceOnlyWhereTheyDo) {
  const Vector3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  const sg::Surface cylinder = turned({5, 0, -10}, {5, 0, 10}, false);
  // Apex at the origin, radius 2 at height 4.
  const sg::Surface cone = turned({0, 0, 0}, {2, 0, 4}, true);
  const Matrix4 far = Matrix4::from_translation({1e4, -2e4, 3e3});
  // Far above the rounding of coordinates near 5 (about 1e-15) yet a thousandth of 1e-6, so a
  // comparison against a point tolerance would wrongly accept these rows.
  const double off = 1e-9;
  // The cone's radius is half its height: the ruling ends √2 from the axis, hence at height 2√2 =
  // 4·√0.5, and a circle of radius 1 belongs at height 2. The chord has both ends on the cylinder,
  // but its middle is only about 3.54 from the axis, so testing the ends alone would not do.
  const std::vector<Case> cases = {
      {"line in a plane", line({0, 0, 3}, {7, 2, 3}), plane({1, 1, 3}, x, y), true},
      {"line just off a plane", line({0, 0, 3}, {7, 2, 3 + off}), plane({1, 1, 3}, x, y), false},
      {"line in a far tilted plane", line({1e4, 0, 0}, {1e4, 5, 5}),
       plane({1e4, 0, 0}, {0, 0.6, 0.6}, {0, -0.8, 0.8}), true},
      {"circle in a plane", circle({2, 2, 3}, x, y, 1.5), plane({0, 0, 3}, x, y), true},
      {"tilted circle through a plane", circle({2, 2, 3}, x, {0, 0.8, 0.6}, 1.5),
       plane({0, 0, 3}, x, y), false},
      {"circle about a cylinder's axis", circle({0, 0, 4}, x, y, 5), cylinder, true},
      {"circle a little wider than the cylinder", circle({0, 0, 4}, x, y, 5 + off), cylinder, false},
      {"circle beside the cylinder's axis", circle({off, 0, 4}, x, y, 5), cylinder, false},
      {"ellipse about the cylinder's axis", circle({0, 0, 4}, x, y, 5, 1.01), cylinder, false},
      {"seam along the cylinder", line({0, -5, -10}, {0, -5, 10}), cylinder, true},
      {"line along the cylinder just outside it", line({0, -5 - off, -10}, {0, -5 - off, 10}),
       cylinder, false},
      {"chord across the cylinder", line({5, 0, 0}, {0, 5, 0}), cylinder, false},
      {"ruling of the cone from its apex", line({0, 0, 0}, {-1, 1, 4 * std::sqrt(0.5)}), cone, true},
      {"circle of the cone at its height", circle({0, 0, 2}, y, -1.0 * x, 1), cone, true},
      {"circle of the cone at the wrong height", circle({0, 0, 2.5}, x, y, 1), cone, false},
      {"steeper line from the cone's apex", line({0, 0, 0}, {1, 0, 4}), cone, false},
      {"circle about a moved cylinder's axis", circle({1e4, -2e4, 3e3 + 1}, x, y, 5),
       turned({5, 0, -10}, {5, 0, 10}, false, far), true},
      // Stretched by 2 along x the cylinder is elliptic: its unstretched
      // radius says nothing about where it is.
      {"circle about a stretched cylinder", circle({0, 0, 4}, x, y, 5),
       turned({5, 0, -10}, {5, 0, 10}, false, Matrix4::from_nonuniform_scale(2, 1, 1)), false},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the streamed text names the row.
  for (const Case& c : cases) EXPECT_EQ(lies_on_surface(c.curve, c.surface), c.on) << c.what;
}

}  // namespace
}  // namespace vantorel::kernel::io
