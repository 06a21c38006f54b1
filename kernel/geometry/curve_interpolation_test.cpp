/*
 * Checks curve interpolation by evaluating the results against the points they were built from.
 * The interpolation tests solve for a curve from knots and samples, then compare control points,
 * sample points or the returned error. The segment tests build a surface, take the curve of a
 * straight parameter segment and compare it with the surface at the same parameters. Random data
 * comes from generators with fixed seeds, so each run sees the same input.
 */
#include "kernel/geometry/curve_interpolation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::geometry {
namespace {

using testing::expect_near;
using testing::Lcg;

TEST(InterpolateWithKnots, QuadraticBezierThroughThreePoints) {
  const Point3 q0(0, 0, 0), q1(1, 2, 1), q2(3, 0, -1);
  const auto curve =
      interpolate_with_knots<Point3>(KnotVec::bezier_knots(2), {{0.0, q0}, {0.5, q1}, {1.0, q2}});
  ASSERT_TRUE(curve.has_value());
  ASSERT_EQ(curve->control_points().size(), 3u);
  EXPECT_EQ(curve->control_point(0), q0);
  // At t = 0.5 the quadratic is q0/4 + c1/2 + q2/4, and setting that to q1 gives c1 = 2·q1 − (q0 +
  // q2)/2, here (0.5, 4, 2.5).
  expect_near(curve->control_point(1),
              Point3(0, 0, 0) + (q1.to_vec() * 2.0 - (q0.to_vec() + q2.to_vec()) * 0.5), 1e-15);
  EXPECT_EQ(curve->control_point(2), q2);
}

// Every control-point type: the curve passes through each sample.
template <ControlPoint P>
void expect_through_samples(const KnotVec& knots, std::size_t count, unsigned long long seed) {
  Lcg rng(seed);
  std::vector<std::pair<double, P>> samples;
  for (std::size_t i = 0; i < count; ++i) {
    P point{};
    for (std::size_t c = 0; c < P::kDim; ++c) point[c] = rng.uniform(-2, 2);
    // Parameters run evenly from 0 to 1 and stay distinct, which keeps the system's rows from
    // repeating; count must be at least 2, or this divides 0 by 0.
    samples.emplace_back(static_cast<double>(i) / static_cast<double>(count - 1), point);
  }
  const auto curve = interpolate_with_knots(knots, samples);
  ASSERT_TRUE(curve.has_value()) << to_string(curve.error());
  EXPECT_EQ(curve->degree(), knots.len() - count - 1);
  for (const auto& [t, point] : samples)
    expect_near(curve->evaluate(t), point, 1e-12, "t=" + std::to_string(t));
}

TEST(InterpolateWithKnots, PassesThroughTheSamplesForEveryPointType) {
  // 11 knots and 7 samples give degree 11 − 7 − 1 = 3.
  const KnotVec cubic = KnotVec::from_vec({0, 0, 0, 0, 0.3, 0.55, 0.8, 1, 1, 1, 1});
  expect_through_samples<Point3>(cubic, 7, 1);
  expect_through_samples<Vector4>(cubic, 7, 2);
  expect_through_samples<Point2>(cubic, 7, 3);
  expect_through_samples<Vector3>(KnotVec::from_vec({0, 0, 0.5, 1, 1}), 3, 4);
}

TEST(InterpolateWithKnots, ReportsErrorsInOrder) {
  struct Case {
    const char* name;
    std::vector<double> knots;
    std::vector<double> parameters;
    GeometryError error;
  };
  // The first case must fail before the degree k − m − 1 is formed, since 4 − 4 − 1 would wrap
  // around in unsigned arithmetic. The third also has equal parameters, so ZeroRange there shows
  // that a basis error is reported ahead of a singular system.
  const Case cases[] = {
      {"as many samples as knots",
       {0, 0, 1, 1},
       {0, 0.3, 0.6, 1},
       GeometryError::TooShortKnotVector(4, 4)},
      {"equal parameters",
       {0, 0, 0, 1, 1, 1},
       {0, 0.5, 0.5},
       GeometryError::GaussianEliminationFailure()},
      {"basis of a zero range", {2, 2, 2, 2}, {2, 2}, GeometryError::ZeroRange()},
      {"range of 1e-7", {0, 0, 1e-7, 1e-7}, {0, 1e-7}, GeometryError::ZeroRange()},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<double, Point3>> samples;
    for (double t : c.parameters) samples.emplace_back(t, Point3(t, 1, 2));
    const auto curve = interpolate_with_knots(KnotVec::from_vec(c.knots), samples);
    ASSERT_FALSE(curve.has_value()) << c.name;
    EXPECT_EQ(curve.error(), c.error) << c.name << ": " << debug_string(curve.error());
  }
}

// A bicubic-by-quadratic surface with interior knots in both directions.
NurbsSurface test_surface() {
  Lcg rng(11);
  std::vector<std::vector<Vector4>> rows;
  for (int i = 0; i < 5; ++i) {
    std::vector<Vector4>& row = rows.emplace_back();
    for (int j = 0; j < 4; ++j) {
      const double w = rng.uniform(0.5, 2.0);
      // Coordinates are stored multiplied by the weight, so dividing by w gives back x = i and y
      // near j.
      row.emplace_back(i * w, (j + rng.uniform(-0.3, 0.3)) * w, rng.uniform(-1, 1) * w, w);
    }
  }
  return NurbsSurface(KnotVec::from_vec({0, 0, 0, 0, 0.4, 1, 1, 1, 1}),
                      KnotVec::from_vec({0, 0, 0, 0.5, 1, 1, 1}), rows);
}

TEST(UvSegmentCurve, FollowsTheSurfaceInsideOneSpan) {
  const NurbsSurface surface = test_surface();
  // Both ends lie below the interior knots u = 0.4 and v = 0.5, so the segment stays in a single
  // polynomial piece of degree 3 + 2 = 5, which six samples determine.
  const Point2 a(0.05, 0.1), b(0.35, 0.45);
  const NurbsCurve<Vector4> curve = uv_segment_curve(surface, a, b);
  EXPECT_EQ(curve.degree(), 5u);
  EXPECT_EQ(curve.knot_vec(), KnotVec::bezier_knots(5));
  for (int i = 0; i <= 16; ++i) {
    const double l = i / 16.0;
    const Point3 expected = surface.evaluate(a.x + (b.x - a.x) * l, a.y + (b.y - a.y) * l);
    expect_near(curve.evaluate(l), expected, 1e-12, "l=" + std::to_string(l));
  }
  // Across knots the ends still sit on the surface.
  const NurbsCurve<Vector4> across = uv_segment_curve(surface, Point2(0.1, 0.2), Point2(0.9, 0.8));
  // This segment crosses both interior knots, so one degree 5 piece need not follow the surface
  // between samples.
  expect_near(across.evaluate(0), surface.evaluate(0.1, 0.2), 1e-12);
  expect_near(across.evaluate(1), surface.evaluate(0.9, 0.8), 1e-12);
}

TEST(UvSegmentCurve, BilinearAndDegenerateSegments) {
  const NurbsSurface bilinear(
      KnotVec::bezier_knots(1), KnotVec::bezier_knots(1),
      {{Vector4(0, 0, 0, 1), Vector4(0, 2, 0, 2)}, {Vector4(1, 0, 1, 1), Vector4(3, 3, 0, 3)}});
  const NurbsCurve<Vector4> quadratic = uv_segment_curve(bilinear, Point2(0, 0), Point2(1, 1));
  EXPECT_EQ(quadratic.degree(), 2u);
  // The homogeneous point is the mean of the four control points, (4, 5, 1, 7)/4, which projects
  // to (4/7, 5/7, 1/7).
  expect_near(quadratic.evaluate(0.5), bilinear.evaluate(0.5, 0.5), 1e-14);

  // A segment of zero length still solves, because the curve's own parameters i/5 remain distinct;
  // six equal samples give six equal control points.
  const NurbsCurve<Vector4> point =
      uv_segment_curve(test_surface(), Point2(0.3, 0.3), Point2(0.3, 0.3));
  const Vector4 h = test_surface().homogeneous_derivative(0, 0, 0.3, 0.3);
  for (const Vector4& c : point.control_points()) expect_near(c, h, 1e-12);
}

}  // namespace
}  // namespace vantorel::kernel::geometry
