/*
 * Runs the edge trace on planes and a unit cylinder, where the true curve is known, and checks the
 * fit, its end points and the texts of its failures. The guides are deliberately rough, absent or
 * hostile: off the surfaces, standing still, between parallel planes, or winding too fast for any
 * fit. The remaining tests cover the split tolerance and the two helpers that follow an old edge
 * curve.
 */
#include "kernel/adapter/modeling/edge_curve_trace.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using core::Vector3;
using geometry::Surface;

const double kPi = std::numbers::pi;

// With p one step along x and q one step along y from the origin point, the parameter directions
// are the x and y axes.
Surface plane_z(double z) {
  return Surface(geometry::Plane{Point3(0, 0, z), Point3(1, 0, z), Point3(0, 1, z)});
}

// The unit cylinder around the z axis.
Surface unit_cylinder() {
  // The profile line runs from z = −1 to 2, past both ends of the range 0 to 1 that the traces
  // use, so no foot point falls on the surface's border.
  return Surface(geometry::RevolutedCurve{geometry::RevolutionSurface{
      geometry::Curve(geometry::Line<Point3>{Point3(1, 0, -1), Point3(1, 0, 2)}),
      geometry::Revolution{Point3(0, 0, 0), Vector3(0, 0, 1)}}});
}

// Handing back the n absent hints keeps the list at length n, so the samples are still solved on
// each surface. An empty list would switch the surfaces off.
HintList no_hints(double, HintList hints, std::size_t) { return hints; }

TEST(EdgeCurveTrace, HalfCircleWherePlaneMeetsCylinderLiesOnBothAndEndsExactly) {
  const Surface plane = plane_z(0.0);
  const Surface cylinder = unit_cylinder();
  const std::vector<const Surface*> surfaces{&plane, &cylinder};
  // A guide well off both surfaces.
  const EdgeGuide guide = [](double t) {
    // The guide runs a tenth outside the radius and 0.05 above the plane, so a curve that merely
    // copied it would fail the checks below.
    return Point3(1.1 * std::cos(kPi * t), 1.1 * std::sin(kPi * t), 0.05);
  };
  const Point3 start(1, 0, 0), end(-1, 0, 0);
  auto curve = trace_edge_curve({start, end}, guide, no_hints, surfaces, 2.0, 0.0);
  ASSERT_TRUE(curve.has_value()) << curve.error();
  EXPECT_EQ(curve->degree(), 3u);
  EXPECT_GE(curve->control_points().size(), 17u);
  EXPECT_EQ(curve->evaluate(0.0), start);
  EXPECT_EQ(curve->evaluate(1.0), end);
  // The 201 points fall mostly between the samples, where only the fit decides the position. For
  // model size 2 an interval splits above 2e-8, so the bound of 1e-6 leaves room between the
  // checked midpoints.
  for (int i = 0; i <= 200; ++i) {
    const Point3 p = curve->evaluate(i / 200.0);
    EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-6) << i;
    EXPECT_NEAR(p.z, 0.0, 1e-9) << i;
    EXPECT_GE(p.y, -1e-9) << i;  // the upper half, as the guide runs
  }
}

// With no surfaces there is nothing to stray from, so the first fit is returned with one control
// point for each of its 17 samples.
TEST(EdgeCurveTrace, WithoutSurfacesTheCurveRunsThroughTheGuideUnsplit) {
  const EdgeGuide guide = [](double t) { return Point3(t, t * t, 0.0); };
  auto curve = trace_edge_curve({Point3(0, 0, 0), Point3(1, 1, 0)}, guide, no_hints, {}, 1.0, 0.0);
  ASSERT_TRUE(curve.has_value()) << curve.error();
  EXPECT_EQ(curve->control_points().size(), 17u);
  EXPECT_EQ(curve->evaluate(0.0), Point3(0, 0, 0));
  EXPECT_EQ(curve->evaluate(1.0), Point3(1, 1, 0));
}

TEST(EdgeCurveTrace, FailuresCarryTheirTexts) {
  const Surface bottom = plane_z(0.0);
  const Surface top = plane_z(1.0);
  const std::vector<const Surface*> parallel{&bottom, &top};
  const std::vector<const Surface*> none{};
  struct Case {
    const char* name;
    std::pair<Point3, Point3> ends;
    EdgeGuide guide;
    std::vector<const Surface*> surfaces;
    std::string text;
  };
  // In the first case the very first chord is 0. In the second the first solved sample fails at t
  // = 1/16: its x of 0.0625 prints as 0.062, and z = 0.5 lies half a unit from both planes, hence
  // the gap.
  const std::vector<Case> cases{
      // Callers put their own sentence in place of the empty text.
      {"coinciding samples",
       {Point3(1, 2, 3), Point3(1, 2, 3)},
       [](double) { return Point3(1, 2, 3); },
       none,
       ""},
      {"surfaces that never meet",
       {Point3(0, 0, 0), Point3(1, 0, 0)},
       [](double t) { return Point3(t, 0, 0.5); },
       parallel,
       "the moved faces do not meet near (0.062, 0.000, 0.500) (gap 5.00e-1)"},
  };
  for (const Case& c : cases) {
    auto curve = trace_edge_curve(c.ends, c.guide, no_hints, c.surfaces, 1.0, 0.0);
    ASSERT_FALSE(curve.has_value()) << c.name;
    EXPECT_EQ(curve.error(), c.text) << c.name;
  }
}

// A guide that winds a hundred times around the cylinder: every sample lies
// on it, but no fit through 1025 of them does. Such a fit is no edge of the
// surface and must not be handed back.
TEST(EdgeCurveTrace, AFitBeyondTheSampleLimitThatStraysFailsTheTrace) {
  const Surface cylinder = unit_cylinder();
  const std::vector<const Surface*> surfaces{&cylinder};
  // Over 1024 intervals a hundred turns leave about ten samples to a turn, some 35° apart, too
  // coarse for a deviation of 3e-8.
  const EdgeGuide guide = [](double t) {
    return Point3(std::cos(200 * kPi * t), std::sin(200 * kPi * t), t);
  };
  auto curve = trace_edge_curve({guide(0.0), guide(1.0)}, guide, no_hints, surfaces, 3.0, 0.0);
  ASSERT_FALSE(curve.has_value());
  // A search from the back limited to position 0 is a test for a prefix; the place and the gap
  // that follow are left open.
  EXPECT_EQ(curve.error().rfind("the traced edge curve strays from its surfaces near (", 0), 0u)
      << curve.error();
}

TEST(EdgeCurveTrace, SplitToleranceFloorsWithTheModelSize) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double size, tolerance, expected;
  };
  // The size counts as at least 1, so 0.5 and NaN both give 1e-8, while 10 gives 1e-7. A larger
  // tolerance, 1e-3 here, wins over the share of the size.
  for (const Case& c : {Case{10.0, 0.0, 1e-7}, Case{0.5, 0.0, 1e-8}, Case{10.0, nan, 1e-7},
                        Case{nan, 0.0, 1e-8}, Case{10.0, 1e-3, 1e-3}})
    EXPECT_DOUBLE_EQ(edge_split_tolerance(c.size, c.tolerance), c.expected)
        << c.size << " " << c.tolerance;
}

TEST(EdgeCurveTrace, OldCurveGuideAndHintsFollowTheCurveAndItsFaces) {
  const topology::testing::BuiltShell cube = topology::testing::unit_cube();
  const geometry::Curve line(geometry::Line<Point3>{Point3(0, 0, 0), Point3(2, 0, 0)});
  const DisplacedCurveGuide guide(line, {0.0, 1.0}, Vector3(0, 0, 1), Vector3(0, 1, 0));
  EXPECT_EQ(guide(0.0), Point3(0, 0, 1));
  EXPECT_EQ(guide(1.0), Point3(2, 1, 0));
  // Halfway, the line's point (1, 0, 0) gets half of each shift: 0.5 in z from the start and 0.5
  // in y from the end.
  EXPECT_EQ(guide(0.5), Point3(1, 0.5, 0.5));

  // Faces 0 (bottom) and 2 (front) both hold the line's points.
  const CurvePointHints hints(line, {0.0, 0.5}, {0, 2}, cube.faces);
  // The range ends at 0.5, so t = 1 means the line's point (1, 0, 0) and not its end. With n = 5
  // the answer still has two entries, as only two faces are listed.
  for (std::size_t n : {1u, 2u, 5u}) {
    const HintList found = hints(1.0, HintList(n), n);
    ASSERT_EQ(found.size(), std::min<std::size_t>(n, 2));
    for (std::size_t i = 0; i < found.size(); ++i) {
      ASSERT_TRUE(found[i].has_value());
      const Surface surface = cube.faces[i == 0 ? 0 : 2].surface();
      // The hint is evaluated back to a point because the (u, v) values depend on how each face's
      // plane is laid out, while the point does not.
      const Point3 p = surface.evaluate(found[i]->x, found[i]->y);
      EXPECT_NEAR(core::distance(p, Point3(1, 0, 0)), 0.0, 1e-12) << n << " " << i;
    }
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
