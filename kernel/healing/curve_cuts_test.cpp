/*
 * Checks cutting and end snapping by comparing points with the uncut curve or with known plane
 * coordinates. The cutting test runs the same three parameters over two curve kinds, and the
 * snapping test covers a plane line, a rational plane curve and a space curve that must not move.
 */
#include "kernel/healing/curve_cuts.hpp"

#include <gtest/gtest.h>

#include "kernel/healing/testing/healing_test_shells.hpp"

namespace vantorel::kernel::healing {
namespace {

using namespace testing;
using core::Point2;

TEST(SplitAtParameters, EveryCutLandsAtThePointOfTheUncutCurve) {
  // A line starts every part again at 0; a B-spline keeps its parameters.
  const Curve cases[] = {line(Point3(0, 0, 0), Point3(4, 0, 0)), arc(2.0, 0, 0, 3.0)};
  for (const Curve& original : cases) {
    // The cut shortens its argument, so a copy is cut and `original` stays whole for comparison.
    Curve curve = original;
    const double params[] = {0.2, 0.5, 0.9};
    // Three parameters give three following parts, and the first part stays in `curve`. On the
    // line the cuts fall at x = 0.8, 2 and 3.6.
    const std::vector<Curve> rest = split_at_parameters(curve, params);
    ASSERT_EQ(rest.size(), 3u);
    auto end_of = [](const Curve& c) { return c.evaluate(c.parameter_range().second); };
    auto start_of = [](const Curve& c) { return c.evaluate(c.parameter_range().first); };
    EXPECT_LT(core::magnitude(end_of(curve) - original.evaluate(0.2)), 1e-12);
    for (std::size_t j = 0; j < 3; ++j)
      EXPECT_LT(core::magnitude(start_of(rest[j]) - original.evaluate(params[j])), 1e-12) << j;
    EXPECT_LT(core::magnitude(end_of(rest[1]) - original.evaluate(0.9)), 1e-12);
    EXPECT_LT(core::magnitude(end_of(rest[2]) - end_of(original)), 1e-12);
  }
}

TEST(SnapParameterCurveEnds, MovesThePlaneCurveEndsOntoTheGivenPoints) {
  // On this plane (u, v) equals (x, y), so the expected uv ends can be read straight off the given
  // points.
  const Surface surface = plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  Curve on_plane(geometry::ParameterCurve(
      geometry::UvCurve(geometry::Line<Point2>{Point2(0, 0), Point2(1, 0)}), surface));
  snap_parameter_curve_ends(on_plane, Point3(0.01, 0.02, 0), Point3(0.99, -0.01, 0));
  const auto& uv = std::get<geometry::Line<Point2>>(
      std::get<geometry::ParameterCurve>(on_plane.kind).curve.kind);
  EXPECT_NEAR(uv.p0.x, 0.01, 1e-9);
  EXPECT_NEAR(uv.p0.y, 0.02, 1e-9);
  EXPECT_NEAR(uv.p1.x, 0.99, 1e-9);
  EXPECT_NEAR(uv.p1.y, -0.01, 1e-9);

  // A rational plane curve keeps its weights; a model line is left alone.
  Curve circle(geometry::ParameterCurve(uv_circle(0.5, 0.5, 0.25), surface));
  // The same point serves for both ends, which keeps the circle closed.
  snap_parameter_curve_ends(circle, Point3(0.5, 0.8, 0), Point3(0.5, 0.8, 0));
  const auto& nurbs = std::get<geometry::NurbsCurve<core::Vector3>>(
      std::get<geometry::ParameterCurve>(circle.kind).curve.kind);
  // The stored y is v times the weight, so it equals 0.8 only because the weight is 1, as the next
  // check confirms.
  EXPECT_NEAR(nurbs.control_points().front().y, 0.8, 1e-9);
  EXPECT_EQ(nurbs.control_points().front().z, 1.0);
  Curve straight = line(Point3(0, 0, 0), Point3(1, 0, 0));
  // The targets lie far from the line, so any snapping of a space curve would show in p0.
  snap_parameter_curve_ends(straight, Point3(5, 5, 5), Point3(6, 6, 6));
  EXPECT_EQ(std::get<geometry::Line<Point3>>(straight.kind).p0, Point3(0, 0, 0));
}

}  // namespace
}  // namespace vantorel::kernel::healing
