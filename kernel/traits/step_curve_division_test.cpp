/*
 * Checks the division of imported curves in both its forms, the one that stops and the one that
 * returns an empty optional. Small builders make one curve of each kind, so a test can combine
 * them, for instance by wrapping a line in a surface curve. The first test compares the two forms
 * where both succeed, the second where the tolerance or the placement is refused. The last two
 * read the trace from captured standard error.
 */
#include "kernel/traits/step_curve_division.hpp"

#include <gtest/gtest.h>

#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/testing/test_support.hpp"
#include "kernel/traits/testing/division_test_support.hpp"

namespace vantorel::kernel::traits {
namespace {

namespace step = geometry::step_geometry;
using core::Matrix4;
using geometry::BsplineCurve;
using geometry::KnotVec;
using geometry::testing::stop_text;
using testing::captured_stderr;
using testing::kProfileSwitch;
using testing::kToleranceStop;
using testing::ScopedEnv;

// The tail of each expected trace line. It includes the newline, so patterns for several lines can
// simply be joined.
const std::string kTime = " elapsed_ms=\\d+\\.\\d{3}\n";

step::Curve line() { return geometry::Line<Point3>{{0, 0, 0}, {1, 2, 3}}; }

step::Curve polyline() { return geometry::Polyline<Point3>{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}}; }

// A quadratic Bézier curve, so it bends and needs the adaptive division.
step::Curve arc() {
  return BsplineCurve<Point3>(KnotVec::bezier_knots(2), {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
}

// Half a unit circle under a uniform scale. A scale of 0 gives a matrix without an inverse, which
// stands for the singular placement below.
step::Curve placed_circle(double scale) {
  return step::Conic{
      {geometry::UnitConic::Ellipse, {0.0, std::numbers::pi}}, Matrix4::from_scale(scale), true};
}

step::Curve surface_curve(step::Curve inner) {
  return step::SurfaceCurve(step::SurfaceCurveEntityKind::Surface, std::move(inner), {},
                            step::PreferredSurfaceCurveRepresentation::Curve3D);
}

step::Surface plane() {
  return step::ElementarySurface(geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
}

TEST(StepCurveDivision, DividesEachKind) {
  const step::Curve pcurve = step::StepParameterCurve(
      BsplineCurve<Point2>(KnotVec::bezier_knots(2), {{0, 0}, {1, 3}, {2, 0}}), plane());
  const step::Curve intersection = step::IntersectionCurve(plane(), plane(), arc());
  // Points come from the curve itself, or for an intersection curve (whose
  // own evaluation moves points onto its surfaces) from its leader.
  struct Case {
    const char* name;
    step::Curve curve;
    double a, b;
    step::Curve points_of;
  };
  const Case cases[] = {
      {"line", line(), 0.0, 1.0, line()},
      {"polyline", polyline(), 0.0, 2.0, polyline()},
      {"conic", placed_circle(2.0), 0.0, std::numbers::pi, placed_circle(2.0)},
      {"B-spline", arc(), 0.0, 1.0, arc()},
      {"parameter curve", pcurve, 0.0, 1.0, pcurve},
      {"surface curve", surface_curve(arc()), 0.0, 1.0, arc()},
      {"intersection", intersection, 0.0, 1.0, arc()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Division<Point3> d = curve_division(c.curve, c.a, c.b, 1e-4);
    // The ends must be the requested ones exactly, with no rounding from the subdivision.
    EXPECT_EQ(d.params.front(), c.a);
    EXPECT_EQ(d.params.back(), c.b);
    // The small bound instead of equality leaves room for a division that computes a point in
    // another way than evaluate does.
    for (std::size_t i = 0; i < d.params.size(); ++i)
      EXPECT_LE(core::distance(d.points[i], c.points_of.evaluate(d.params[i])), 1e-12) << i;
    const auto optional = try_curve_division(c.curve, c.a, c.b, 1e-4);
    ASSERT_TRUE(optional);
    // Where nothing is refused the two forms must agree exactly, in parameters and in points.
    EXPECT_EQ(*optional, d);
  }
  // Wrappers divide what they wrap.
  EXPECT_EQ(curve_division(intersection, 0.0, 1.0, 1e-4), curve_division(arc(), 0.0, 1.0, 1e-4));
}

TEST(StepCurveDivision, ToleranceFloorDiffersBetweenTheTwoForms) {
  // Closed forms ignore the tolerance in the failing form only.
  for (const step::Curve& closed : {line(), polyline(), surface_curve(line())}) {
    // The tolerance 0 is below the floor, yet the call returns. The wrapped line is expected to
    // give the 2 parameters of the line inside it.
    EXPECT_EQ(curve_division(closed, 0.0, 1.0, 0.0).params.size(),
              closed.kind.index() == 1 ? 3u : 2u);
    EXPECT_FALSE(try_curve_division(closed, 0.0, 1.0, 0.0));
  }
  EXPECT_EQ(stop_text([] { curve_division(arc(), 0.0, 1.0, 1e-7); }), kToleranceStop);
  EXPECT_FALSE(try_curve_division(arc(), 0.0, 1.0, 1e-7));
  // A conic tests its local tolerance: half size doubles it.
  EXPECT_TRUE(try_curve_division(placed_circle(0.5), 0.0, 1.0, 6e-7));
  // At half size 4e-7 becomes 8e-7 in the conic's own coordinates, under the floor of 1e-6, while
  // the 6e-7 above becomes 1.2e-6 and passes.
  EXPECT_FALSE(try_curve_division(placed_circle(0.5), 0.0, 1.0, 4e-7));
  EXPECT_EQ(stop_text([] { curve_division(placed_circle(0.5), 0.0, 1.0, 4e-7); }), kToleranceStop);
  // 0.1 is far above the floor, so what stops this call is the placement and not the tolerance.
  EXPECT_EQ(stop_text([] { curve_division(placed_circle(0.0), 0.0, 1.0, 0.1); }),
            "transform matrix must be invertible!");
  EXPECT_FALSE(try_curve_division(placed_circle(0.0), 0.0, 1.0, 0.1));
}

TEST(StepCurveDivisionTrace, WritesOneLinePerCallInnerFirst) {
  // The empty value is enough to turn the trace on.
  const ScopedEnv on(kProfileSwitch, "");
  EXPECT_TRUE(std::regex_match(
      captured_stderr([] { curve_division(line(), 0.0, 1.0, 0.01); }),
      std::regex("trace bool curve_division kind=Line points=2 tol=0\\.01" + kTime)));
  // One call writes two lines here. Both report 2 points, because the wrapper passes on the line's
  // division.
  EXPECT_TRUE(std::regex_match(
      captured_stderr([] { curve_division(surface_curve(line()), 0.0, 1.0, 0.01); }),
      std::regex("trace bool curve_division kind=Line points=2 tol=0\\.01" + kTime +
                 "trace bool curve_division kind=SurfaceCurve points=2 tol=0\\.01" + kTime)));
  // An empty result counts no points.
  EXPECT_TRUE(std::regex_match(
      captured_stderr([] { try_curve_division(polyline(), 0.0, 2.0, 0.0); }),
      std::regex("trace bool curve_division kind=Polyline points=0 tol=0" + kTime)));
}

TEST(StepCurveDivisionTrace, SilentWithoutTheSwitch) {
  const ScopedEnv off(kProfileSwitch, std::nullopt);
  // An adaptively divided curve must be silent too, so nothing inside the subdivision may write to
  // standard error.
  EXPECT_EQ(captured_stderr([] { curve_division(arc(), 0.0, 1.0, 0.01); }), "");
}

}  // namespace
}  // namespace vantorel::kernel::traits
