#include "kernel/geometry/pcurve_coincidence.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "kernel/geometry/testing/pcurve_test_fixtures.hpp"

namespace vantorel::kernel::geometry {
namespace {

using testing::kHalfPi;
using testing::reversed;

// Samples of the circle of latitude t = 0 (radius 1, height 0) at the given
// angles, on the revolution with orientation set: (u, v) = (0, θ).
std::vector<RevolutionSample> latitude_samples(const std::vector<double>& angles) {
  std::vector<RevolutionSample> samples;
  for (double a : angles) samples.push_back({{std::cos(a), std::sin(a), 0.0}, {0.0, a}});
  return samples;
}

void expect_line(const std::optional<UvCurve>& line, Point2 p0, Point2 p1) {
  ASSERT_TRUE(line.has_value());
  const auto& l = std::get<Line<Point2>>(line->kind);
  EXPECT_NEAR(l.p0.x, p0.x, 1e-12);
  EXPECT_NEAR(l.p0.y, p0.y, 1e-12);
  EXPECT_NEAR(l.p1.x, p1.x, 1e-12);
  EXPECT_NEAR(l.p1.y, p1.y, 1e-12);
}

TEST(UvLineThroughSamples, LineThroughTwoSamplesRunsFromFirstToLastFoot) {
  const RevolutedCurve rev = testing::bulging_revolution(true);
  auto samples = latitude_samples({0.0, kHalfPi / 4, kHalfPi / 2, 3 * kHalfPi / 4, kHalfPi});
  expect_line(uv_line_through_samples(samples, rev, samples[0].uv, samples[1].uv), {0, 0},
              {0, kHalfPi});
  // Samples' (u, v) off the line are dropped onto it: only their feet count.
  samples[2].uv.x = 1e-3;
  samples[4].uv.x = -1e-3;
  expect_line(uv_line_through_samples(samples, rev, samples[0].uv, samples[1].uv), {0, 0},
              {0, kHalfPi});
  // The feet may lie beyond the candidate's ends.
  expect_line(uv_line_through_samples(samples, rev, {0, 0.5}, {0, 0.6}), {0, 0}, {0, kHalfPi});
}

TEST(UvLineThroughSamples, GivesNothingForShortCandidatesMissedSamplesAndClosedFeet) {
  const RevolutedCurve rev = testing::bulging_revolution(true);
  const auto samples = latitude_samples({0.0, 0.3, 0.6, 0.9, 1.2});
  // |d|² = 1e-12 exactly is too short.
  EXPECT_FALSE(uv_line_through_samples(samples, rev, {0, 0}, {0, 1e-6}));
  EXPECT_FALSE(uv_line_through_samples({}, rev, {0, 0}, {0, 1}));

  auto missed = samples;
  missed[4].point.z += 2e-6;
  EXPECT_FALSE(uv_line_through_samples(missed, rev, samples[0].uv, samples[1].uv));
  auto near = samples;
  near[4].point.z += 9e-7;
  EXPECT_TRUE(uv_line_through_samples(near, rev, samples[0].uv, samples[1].uv));

  // A walk that comes back to its start: first and last feet coincide.
  auto closed = latitude_samples({0.0, 1.0, 2.0, 3.0, 0.0});
  EXPECT_FALSE(uv_line_through_samples(closed, rev, closed[0].uv, closed[1].uv));
}

TEST(RevolutionSurfacePoint, AgreesWithTheSurfaceEvaluationInBothOrientations) {
  const Matrix4 placement =
      Matrix4::mul(Matrix4::from_translation({1, -2, 0.5}),
                   Matrix4::from_axis_angle(core::normalize(Vector3(1, 1, 0)), 0.4));
  for (bool orientation : {true, false}) {
    const RevolutedCurve rev = testing::bulging_revolution(orientation, placement);
    const Surface surface(rev);
    for (const Point2 uv : {Point2(0.2, 1.0), Point2(0.9, 5.5), Point2(4.0, 0.3)}) {
      const Point3 a = revolution_surface_point(rev, uv);
      const Point3 b = surface.evaluate(uv.x, uv.y);
      EXPECT_NEAR(a.x, b.x, 1e-12);
      EXPECT_NEAR(a.y, b.y, 1e-12);
      EXPECT_NEAR(a.z, b.z, 1e-12);
    }
  }
}

// A cubic whose rational form has every weight 2 (the same point set).
BsplineCurve<Point3> cubic() {
  return BsplineCurve<Point3>(KnotVec::from_vec({0, 0, 0, 0, 0.5, 1, 1, 1, 1}),
                              {{0, 0, 0}, {1, 2, 0}, {2, 2, 1}, {3, 1, 0}, {4, 0, 0.5}});
}
NurbsCurve<Vector4> doubled_weights(const BsplineCurve<Point3>& c) {
  std::vector<Vector4> points;
  for (const Point3& p : c.control_points()) points.push_back({2 * p.x, 2 * p.y, 2 * p.z, 2});
  return NurbsCurve<Vector4>(c.knot_vec(), points);
}

TEST(BsplineCurveSpanOnNurbsCurve, FindsTheSpanOfAPieceInEitherDirection) {
  const NurbsCurve<Vector4> whole = doubled_weights(cubic());
  BsplineCurve<Point3> piece = cubic();
  piece.cut(0.6);  // keeps [0, 0.6]
  const auto span = bspline_curve_span_on_nurbs_curve(piece, whole);
  ASSERT_TRUE(span);
  EXPECT_NEAR(span->first, 0.0, 1e-6);
  EXPECT_NEAR(span->second, 0.6, 1e-6);
  const auto back = bspline_curve_span_on_nurbs_curve(reversed(piece), whole);
  ASSERT_TRUE(back);
  EXPECT_NEAR(back->first, 0.6, 1e-6);
  EXPECT_NEAR(back->second, 0.0, 1e-6);
}

TEST(BsplineCurveSpanOnNurbsCurve, APieceBentOffTheCurveIsNotFound) {
  const NurbsCurve<Vector4> whole = doubled_weights(cubic());
  BsplineCurve<Point3> piece = cubic();
  piece.cut(0.6);
  // Moving an inner control point bends the middle and keeps the ends.
  const Point3 before = piece.evaluate(0.3);
  piece.control_point_mut(2).z += 4e-3;
  ASSERT_GT(std::abs(piece.evaluate(0.3).z - before.z), 1e-3);
  EXPECT_FALSE(bspline_curve_span_on_nurbs_curve(piece, whole));
}

TEST(SegmentSpanOnNurbsCurve, FindsTheSegmentOnARationalLine) {
  const NurbsCurve<Vector4> line(KnotVec::bezier_knots(1), {{0, 0, 0, 0.5}, {4 * 3, 0, 0, 3}});
  const auto span = segment_span_on_nurbs_curve(Line<Point3>{{3, 0, 0}, {1, 0, 0}}, line);
  ASSERT_TRUE(span);
  // C(t) = (12t / (0.5 + 2.5t), 0, 0): 1 at t = 1/9.5, 3 at t = 1.5/4.5.
  EXPECT_NEAR(span->first, 1.5 / 4.5, 1e-6);
  EXPECT_NEAR(span->second, 0.5 / 9.5, 1e-6);
  EXPECT_FALSE(segment_span_on_nurbs_curve(Line<Point3>{{1, 0, 0}, {3, 1e-4, 0}}, line));
}

TEST(LineContainsPoint, TheWholeLineCountsWithinTolerancePerCoordinate) {
  const Line<Point3> segment{{0, 0, 0}, {2, 0, 0}};
  struct Case {
    Point3 point;
    bool contained;
  };
  const Case cases[] = {
      {{1, 0, 0}, true},     {{5, 0, 0}, true},      {{-3, 1e-6, 0}, true},
      {{1, 1e-5, 0}, false}, {{1, 0, -2e-6}, false}, {{NAN, 0, 0}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(line_contains_point(segment, c.point), c.contained) << core::debug_text(c.point);
  // A segment of zero length contains not even its own point.
  EXPECT_FALSE(line_contains_point(Line<Point3>{{1, 1, 1}, {1, 1, 1}}, {1, 1, 1}));
}

TEST(BsplineCurvePassesThrough, ConvergesThenChecksThePoint) {
  const BsplineCurve<Point3> line(KnotVec::bezier_knots(1), {{0, 0, 0}, {1, 0, 0}});
  EXPECT_TRUE(bspline_curve_passes_through(line, {0.3, 0, 0}, 0.9));
  EXPECT_FALSE(bspline_curve_passes_through(line, {0.3, 0.1, 0}, 0.9));
  // Unclamped: the extension beyond the range counts.
  EXPECT_TRUE(bspline_curve_passes_through(line, {1.5, 0, 0}, 0.2));
  // On a curve: from the presearch-like start on the cubic.
  const BsplineCurve<Point3> c = cubic();
  EXPECT_TRUE(bspline_curve_passes_through(c, c.evaluate(0.37), 0.3));
  // A constant curve has no derivative to follow.
  const BsplineCurve<Point3> constant(KnotVec::from_vec({0, 0, 1, 1}), {{2, 2, 2}, {2, 2, 2}});
  EXPECT_FALSE(bspline_curve_passes_through(constant, {2, 2, 2}, 0.5));
}

}  // namespace
}  // namespace vantorel::kernel::geometry
