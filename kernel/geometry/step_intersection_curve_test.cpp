/*
 * Checks imported intersection curves through the public Curve interface, using surfaces whose
 * intersection can be described in closed form. The helpers build planes, cylinders and rational
 * arcs, and cases() pairs two such surfaces with a leader that runs close to their intersection
 * but not on it. One test compares points with distance formulas and derivatives with differences.
 * The other two cover a leader whose normal plane misses the intersection and planes that do not
 * meet.
 */
#include "kernel/geometry/step_intersection_curve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "kernel/geometry/step_intersection_search.hpp"
#include "kernel/geometry/testing/test_support.hpp"
#include "kernel/geometry/unit_circle.hpp"

namespace vantorel::kernel::geometry::step_geometry {
namespace {

using geometry::testing::expect_near;

// Plane stores three points rather than two directions, so du and dv are added to o; evaluation
// then gives o + du·u + dv·v.
Surface plane(const Point3& o, const Vector3& du, const Vector3& dv) {
  return Surface(ElementarySurface(Plane{o, o + du, o + dv}));
}

// The cylinder of `radius` about the axis through the origin along the unit
// `axis`; `radial` is a unit vector perpendicular to it.
Surface cylinder(const Vector3& axis, const Vector3& radial, double radius) {
  // The segment reaches 3 to either side of the origin along the axis, which bounds the cylinder:
  // parameter 0 lies at −3, 0.5 at the origin's height and 1 at +3.
  const RevolvedLine side{
      Line<Point3>{Point3() + radial * radius - axis * 3.0, Point3() + radial * radius + axis * 3.0},
      {0, 0, 0},
      axis};
  return Surface(ElementarySurface(CylinderSurface{{side, Matrix4::identity(), true}}));
}

Curve arc(const Point3& center, const Vector3& e1, const Vector3& e2, double radius, double a,
          double b) {
  // The columns carry the unit circle's x and y onto e1 and e2 scaled by the radius, and the last
  // column carries the weight onto the center. The matrix acts on homogeneous control points, so
  // each weight w comes through unchanged and the arc stays exact.
  const Matrix4 m = Matrix4::from_cols(core::extend(e1 * radius, 0), core::extend(e2 * radius, 0),
                                       core::extend(core::cross(e1, e2), 0),
                                       core::extend(center.to_vec(), 1));
  const NurbsCurve<Vector4> c = unit_circle_arc(a, b);
  std::vector<Vector4> points;
  for (const Vector4& h : c.control_points()) points.push_back(m * h);
  return Curve(NurbsCurve<Vector4>(c.knot_vec(), points));
}

// The two functions give signed distances to s0 and s1, worked out apart from the surface code, so
// a zero confirms that a point lies on the surface.
struct Case {
  const char* name;
  Surface s0, s1;
  std::function<double(const Point3&)> distance0, distance1;
  Curve leader;
};

// The leaders are off the surfaces on purpose: the first has radius 1.05 about a cylinder of
// radius 1, the second 0.63 about one of radius 0.6. A curve that merely returned its leader would
// fail the distance checks.
std::vector<Case> cases() {
  const auto unit_cylinder = [](const Point3& p) { return std::hypot(p.x, p.y) - 1.0; };
  return {
      {"plane-cylinder", plane({0, 0, 0.5}, {1, 0, 0.3}, {0, 1, 0}),
       cylinder({0, 0, 1}, {1, 0, 0}, 1.0),
       [](const Point3& p) { return (p.z - 0.5 - 0.3 * p.x) / std::hypot(1.0, 0.3); },
       unit_cylinder, arc({0, 0, 0.55}, {1, 0, 0}, {0, 1, 0}, 1.05, 0.2, 1.3)},
      {"cylinder-cylinder", cylinder({0, 0, 1}, {1, 0, 0}, 1.0),
       cylinder({1, 0, 0}, {0, 0, 1}, 0.6), unit_cylinder,
       [](const Point3& p) { return std::hypot(p.y, p.z) - 0.6; },
       arc({0.9, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.63, 0.3, 1.2)},
  };
}

TEST(StepIntersectionCurve, PointsLieOnBothSurfacesAndDerivativesMatchDifferences) {
  for (const Case& c : cases()) {
    const Curve curve(IntersectionCurve(c.s0, c.s1, c.leader));
    for (double t : {0.25, 0.7}) {
      const std::string at = std::string(c.name) + " at " + std::to_string(t);
      const Point3 p = curve.evaluate(t);
      EXPECT_NEAR(c.distance0(p), 0.0, 1e-9) << at;
      EXPECT_NEAR(c.distance1(p), 0.0, 1e-9) << at;
      // The point must lie in the plane through the leader's point normal to its tangent, so its
      // offset from the leader has no component along the tangent.
      EXPECT_NEAR(core::dot(p - c.leader.evaluate(t), c.leader.derivative(t)), 0.0, 1e-9) << at;
      geometry::testing::expect_derivatives_match_differences(curve, t, at);
    }
    // The ends are the leader's, exactly.
    EXPECT_EQ(curve.evaluate(5e-7), c.leader.evaluate(0.0)) << c.name;
  }
}

// At t = 0.25 the leader is at (2, 0.5, −0.5), and its normal plane y − z = 1 runs parallel to the
// x axis, so the three planes share no point. The expected (2, 0, 0) is the foot of the
// perpendicular from the leader's point to the axis, and the derivatives are those of the leader.
TEST(StepIntersectionCurve, LeaderAcrossTheIntersectionKeepsFiniteDerivatives) {
  // z = 0 and y = 0 meet along the x axis; the leader's tangent (0, −2, 2)
  // lies in the plane of their normals.
  const Curve leader(Line<Point3>{{2, 1, -1}, {2, -1, 1}});
  const Curve curve(IntersectionCurve(plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}),
                                      plane({0, 0, 0}, {1, 0, 0}, {0, 0, 1}), leader));
  expect_near(curve.evaluate(0.25).to_vec(), Vector3(2, 0, 0), 1e-12, "foot");
  EXPECT_EQ(curve.derivative(0.25), Vector3(0, -2, 2));
  const auto d = curve.derivatives(2, 0.25);
  expect_near(d[0], Vector3(2, 0, 0), 1e-12, "record point");
  EXPECT_EQ(d[1], Vector3(0, -2, 2));
  EXPECT_EQ(d[2], Vector3());
}

// The planes z = 0 and z = 1 have no common point, so the curve takes over the leader's values
// exactly: at 0.4 that is (0.4, 0.4, 0.5).
TEST(StepIntersectionCurve, ParallelPlanesFollowTheLeader) {
  const Curve leader(Line<Point3>{{0, 0, 0.5}, {1, 1, 0.5}});
  const Curve curve(IntersectionCurve(plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}),
                                      plane({0, 0, 1}, {1, 0, 0}, {0, 1, 0}), leader));
  EXPECT_EQ(curve.evaluate(0.4), leader.evaluate(0.4));
  EXPECT_EQ(curve.derivative(0.4), leader.derivative(0.4));
  EXPECT_EQ(curve.derivatives(2, 0.4), leader.derivatives(2, 0.4));
  // The plain search reports the same situation as an empty result; falling back to the leader
  // belongs to the curve's evaluation.
  EXPECT_FALSE(nearest_intersection_point(plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}),
                                          plane({0, 0, 1}, {1, 0, 0}, {0, 1, 0}), {0, 0, 0.5}, 100));
}

}  // namespace
}  // namespace vantorel::kernel::geometry::step_geometry
