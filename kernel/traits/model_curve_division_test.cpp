/*
 * Checks the division of model curves kind by kind, then the trace lines it writes. Points that
 * are copied or evaluated directly are compared exactly, and calls that must refuse their
 * tolerance are run through stop_text. The trace tests set or remove the switch for a scope and
 * run the division inside a capture of standard error.
 */
#include "kernel/traits/model_curve_division.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/testing/test_support.hpp"
#include "kernel/traits/testing/division_test_support.hpp"

namespace vantorel::kernel::traits {
namespace {

using core::Matrix4;
using core::Vector4;
using geometry::BsplineCurve;
using geometry::Curve;
using geometry::KnotVec;
using geometry::NurbsCurve;
using geometry::testing::stop_text;
using testing::captured_stderr;
using testing::kProfileSwitch;
using testing::kToleranceStop;
using testing::ScopedEnv;
using testing::unit_sphere;

BsplineCurve<Point3> zigzag() {
  // Six knots for four points make the degree 1, and the curve meets its control points in order
  // at the parameters 0, 1, 2 and 3.
  return BsplineCurve<Point3>(KnotVec::from_vec({0, 0, 1, 2, 3, 3}),
                              {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 1}});
}

TEST(ModelCurveDivision, DegreeOneSplineOverItsRangeIsItsControlPolygon) {
  const Curve curve = zigzag();
  // Any tolerance, and ends within 1e-6 of the knots.
  for (const auto& [t0, t1] : {std::pair{0.0, 3.0}, std::pair{5e-7, 3.0 - 5e-7}}) {
    // 1e-9 is below the adaptive floor, so getting a result at all shows that the shortcut was
    // taken. In the second round t0 is 5e-7, yet the first parameter must come out as the knot 0.
    const Division<Point3> d = model_curve_division(curve, t0, t1, 1e-9);
    EXPECT_EQ(d.params, (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(d.points, zigzag().control_points());
  }
  // Over part of the range the spline is divided like any other.
  const Division<Point3> part = model_curve_division(curve, 0.0, 2.5, 1e-3);
  // 2.5 is half a unit short of the end knot 3, so control_polygon declines and the division ends
  // at the requested t1.
  EXPECT_EQ(part.params.back(), 2.5);
  EXPECT_EQ(stop_text([&] { model_curve_division(curve, 0.0, 2.5, 1e-9); }), kToleranceStop);
  // Rational curves have no such shortcut.
  const Curve rational = NurbsCurve<Vector4>(KnotVec::from_vec({0, 0, 1, 1}),
                                             {Vector4(0, 0, 0, 1), Vector4(2, 0, 0, 2)});
  // The second control point projects to (1, 0, 0), so this curve is a straight segment and still
  // has its tolerance checked.
  EXPECT_EQ(stop_text([&] { model_curve_division(rational, 0.0, 1.0, 1e-9); }), kToleranceStop);
}

TEST(ModelCurveDivision, LinesIgnoreTheToleranceOtherKindsRefuseIt) {
  const Curve line = geometry::Line<Point3>{{0, 0, 0}, {2, 0, 0}};
  const Division<Point3> d = model_curve_division(line, 0.25, 0.5, 0.0);
  // The line's point at t is (2t, 0, 0), so 0.25 gives 0.5 and 0.5 gives 1. These values are exact
  // in binary, which lets the test use equality.
  EXPECT_EQ(d.params, (std::vector<double>{0.25, 0.5}));
  EXPECT_EQ(d.points, (std::vector<Point3>{{0.5, 0, 0}, {1, 0, 0}}));

  const Curve pcurve =
      geometry::ParameterCurve(geometry::Line<Point2>{{0, 0}, {1, 1}}, unit_sphere());
  EXPECT_EQ(stop_text([&] { model_curve_division(pcurve, 0.0, 1.0, 5e-7); }), kToleranceStop);
}

TEST(ModelCurveDivision, ParameterCurvesFollowTheirSurface) {
  const geometry::ParameterCurve pcurve(geometry::Line<Point2>{{0.3, 0.0}, {2.0, 5.0}},
                                        unit_sphere());
  const double tol = 1e-4;
  const Division<Point3> d = model_curve_division(pcurve, 0.0, 1.0, tol);
  ASSERT_GT(d.points.size(), 10u);
  EXPECT_EQ(d.params.front(), 0.0);
  EXPECT_EQ(d.params.back(), 1.0);
  for (std::size_t i = 0; i < d.points.size(); ++i) {
    // Equality holds only if each stored point is the curve's own value at the stored parameter,
    // not an interpolated one.
    EXPECT_EQ(d.points[i], pcurve.evaluate(d.params[i]));
    // Leaves before params[i + 1] is read, as the last point starts no chord.
    if (i + 1 == d.points.size()) break;
    ASSERT_LT(d.params[i], d.params[i + 1]);
    // The chord's midpoint is inside the sphere by about the sagitta.
    const Point3 mid = core::midpoint(d.points[i], d.points[i + 1]);
    // The sphere has radius 1 about the origin, so 1 − |mid| is the midpoint's depth below the
    // surface. The factor allows 5% beyond the tolerance.
    EXPECT_LE(1.0 - core::magnitude(mid.to_vec()), tol * 1.05);
  }
}

TEST(ModelCurveDivision, IntersectionCurvesGiveTheirLeadersDivision) {
  const geometry::Surface plane = geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const BsplineCurve<Point3> leader(KnotVec::bezier_knots(2), {{0, 0, 0}, {1, 2, 0}, {2, 0, 0}});
  // The outer leader is itself an intersection curve, so two levels must be unwrapped. The
  // innermost curve passes through (1, 1, 0), which is off the unit sphere, so equality also shows
  // that points are not moved onto the surfaces.
  const Curve nested = geometry::IntersectionCurve(
      plane, unit_sphere(), geometry::IntersectionCurve(plane, plane, leader));
  EXPECT_EQ(model_curve_division(nested, 0.0, 1.0, 1e-3),
            model_curve_division(leader, 0.0, 1.0, 1e-3));
}

TEST(ModelCurveDivisionTrace, OneLinePerCallLeaderFirst) {
  const geometry::Surface plane = geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const BsplineCurve<Point3> leader(KnotVec::bezier_knots(2), {{0, 0, 0}, {1, 2, 0}, {2, 0, 0}});
  const Curve curve = geometry::IntersectionCurve(plane, plane, leader);
  // Counted before the capture, so the expected text follows the division instead of a fixed
  // number.
  const std::size_t n = model_curve_division(curve, 0.0, 1.0, 0.001).points.size();

  const ScopedEnv on(kProfileSwitch, "");
  const std::string text = captured_stderr([&] { model_curve_division(curve, 0.0, 1.0, 0.001); });
  const std::string count = std::to_string(n);
  // regex_match has to cover the whole text, so an extra line or the reverse order fails.
  const std::regex expected(
      "trace bool model_curve_division kind=BsplineCurve points=" + count +
      " tol=0\\.001 elapsed_ms=\\d+\\.\\d{3}\n"
      "trace bool model_curve_division kind=IntersectionCurve\\(BsplineCurve\\) points=" +
      count + " tol=0\\.001 elapsed_ms=\\d+\\.\\d{3}\n");
  EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST(ModelCurveDivisionTrace, SilentWhenTheSwitchIsAbsentOrTheCallStops) {
  const Curve line = geometry::Line<Point3>{{0, 0, 0}, {1, 0, 0}};
  {
    const ScopedEnv off(kProfileSwitch, std::nullopt);
    EXPECT_EQ(captured_stderr([&] { model_curve_division(line, 0.0, 1.0, 1.0); }), "");
  }
  // The value "0" still turns the trace on: presence counts, not content.
  const ScopedEnv on(kProfileSwitch, "0");
  // A reverse search from position 0 can match only at the start, so the result 0 means the text
  // begins with this prefix. The time after it varies.
  EXPECT_EQ(captured_stderr([&] {
              model_curve_division(line, 0.0, 1.0, 1.0);
            }).rfind("trace bool model_curve_division kind=Line points=2 tol=1 elapsed_ms=", 0),
            0u);
  // The range ends at 2, short of the knot 3, so the spline is divided adaptively and the
  // tolerance 0 stops it before the timer reports.
  EXPECT_EQ(captured_stderr([&] { stop_text([&] { model_curve_division(zigzag(), 0, 2, 0); }); }),
            "");
}

}  // namespace
}  // namespace vantorel::kernel::traits
