#include "kernel/modeling/curve_search.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::modeling {
namespace {

using core::Point2;
using core::Vector3;
using core::Vector4;
using geometry::BsplineCurve;
using geometry::Curve;
using geometry::KnotVec;
using geometry::Line;
using geometry::NurbsCurve;

// A clamped cubic in space with an interior knot.
BsplineCurve<Point3> wavy() {
  return BsplineCurve<Point3>(KnotVec::from_vec({0, 0, 0, 0, 0.4, 1, 1, 1, 1}),
                              {{0, 0, 0}, {1, 2, 0.5}, {2, 2.5, -0.5}, {3, 1, 1}, {4, 0, 0}});
}

// A quarter of the unit circle about z, exact.
NurbsCurve<Vector4> quarter_circle() {
  const double w = std::sqrt(0.5);
  return NurbsCurve<Vector4>(KnotVec::bezier_knots(2), {{1, 0, 0, 1}, {w, w, 0, w}, {0, 1, 0, 1}});
}

// The plane curve u = 0.2 + 0.5t, v = 0.3 + 0.4t on a sphere.
geometry::ParameterCurve on_sphere() {
  return geometry::ParameterCurve(Line<Point2>{{0.6, 0.3}, {1.1, 1.5}},
                                  geometry::SphericalSurface{{{0, 0, 0}, 2.0}, core::Matrix4::identity(), true});
}

struct Named {
  std::string name;
  Curve curve;
};

std::vector<Named> searched_kinds() {
  return {{"bspline", wavy()}, {"nurbs", quarter_circle()}, {"parameter", on_sphere()}};
}

TEST(CurveNearestParameter, FeetAreOrthogonalAndNoFartherThanSamples) {
  for (const auto& [name, curve] : searched_kinds()) {
    const auto [a, b] = curve.parameter_range();
    for (const double s : {0.15, 0.5, 0.8}) {
      const double t0 = a + s * (b - a);
      const Vector3 side = core::cross(curve.derivative(t0), Vector3(0.3, -0.2, 1.0));
      const Point3 target = curve.evaluate(t0) + core::normalize(side) * 0.05;
      for (const auto& hint : {std::optional<double>(), std::optional<double>(t0 + 0.03)}) {
        const auto t = nearest_parameter(curve, target, hint, 100);
        ASSERT_TRUE(t) << name << " " << s;
        const Vector3 r = curve.evaluate(*t) - target;
        EXPECT_NEAR(core::dot(r, core::normalize(curve.derivative(*t))), 0.0, 1e-8) << name;
        double sampled = std::numeric_limits<double>::infinity();
        for (int i = 0; i <= 400; ++i)
          sampled = std::min(sampled, core::distance(target, curve.evaluate(a + i * (b - a) / 400)));
        EXPECT_LE(core::magnitude(r), sampled + 1e-12) << name;
      }
    }
  }
}

TEST(CurveNearestParameter, LinesProjectUnclampedAndDegenerateLinesHaveNoParameter) {
  const Curve line = Line<Point3>{{0, 0, 0}, {2, 0, 0}};
  EXPECT_EQ(nearest_parameter(line, {3, 1, 0}, std::nullopt, 0), 1.5);
  EXPECT_EQ(search_parameter(line, {-1, 1, 0}, 0.3), -0.5);
  // Both ends in one place: 0/0 is no parameter, not a NaN reported found.
  const Curve point = Line<Point3>{{1, 2, 3}, {1, 2, 3}};
  EXPECT_FALSE(nearest_parameter(point, {3, 1, 0}, std::nullopt, 10));
  EXPECT_FALSE(nearest_parameter(point, {1, 2, 3}, 0.5, 10));
  EXPECT_FALSE(search_parameter(point, {3, 1, 0}, 0.5));
}

TEST(CurveNearestParameter, PresearchSeedsTheIterationAndEachTrialIsOneStep) {
  // The start point is sample 0; the first Newton step already settles.
  EXPECT_NEAR(*nearest_parameter(wavy(), {0, 0, 0}, std::nullopt, 0), 0.0, 1e-12);
  // A straight cubic: f is linear in t, so the first step lands on the foot
  // and the second one confirms it.
  const Curve straight = BsplineCurve<Point3>(KnotVec::bezier_knots(1), {{0, 0, 0}, {4, 0, 0}});
  EXPECT_FALSE(nearest_parameter(straight, {2.8, 1, 0}, 0.2, 0));
  EXPECT_NEAR(*nearest_parameter(straight, {2.8, 1, 0}, 0.2, 1), 0.7, 1e-15);
}

TEST(CurveNearestParameter, RangesOfTheTwoSplineKindsDiffer) {
  // On an unclamped knot vector the B-spline kind samples [k_p, k_n] = [2, 4],
  // the rational kind its whole knot vector [0, 6]. A target at one of a
  // kind's own samples is found with no further step (trials 0); a sample of
  // the other range lies off every sample of this one.
  const KnotVec knots = KnotVec::from_vec({0, 1, 2, 3, 4, 5, 6});
  const NurbsCurve<Vector4> rational(knots,
                                     {{0, 0, 0, 1}, {1, 2, 0, 1}, {2, 0, 0, 1}, {3, 2, 0, 1}});
  const BsplineCurve<Point3> polynomial(knots, {{0, 0, 0}, {1, 2, 0}, {2, 0, 0}, {3, 2, 0}});
  const auto sample = [](std::size_t i, double a, double b) {
    const double s = static_cast<double>(i) / 50.0;
    return s * b + (1.0 - s) * a;
  };
  const double own_rational = sample(12, 0.0, 6.0);   // 1.44, before k_p
  const double own_polynomial = sample(5, 2.0, 4.0);  // 2.2
  EXPECT_EQ(nearest_parameter(rational, rational.evaluate(own_rational), std::nullopt, 0),
            own_rational);
  EXPECT_EQ(nearest_parameter(polynomial, polynomial.evaluate(own_polynomial), std::nullopt, 0),
            own_polynomial);
  EXPECT_FALSE(nearest_parameter(rational, rational.evaluate(own_polynomial), std::nullopt, 0));
}

TEST(CurveSearchParameter, RunsThirtyTrialsFromTheHint) {
  for (const auto& [name, curve] : searched_kinds()) {
    const auto [a, b] = curve.parameter_range();
    const double t0 = a + 0.4 * (b - a);
    const Point3 target = curve.evaluate(t0) + Vector3(0.01, 0.02, -0.01);
    EXPECT_EQ(search_parameter(curve, target, t0 + 0.05),
              nearest_parameter(curve, target, t0 + 0.05, kCurveSearchTrials))
        << name;
  }
}

TEST(CurveNearestParameter, IntersectionCurvesAskTheirLeaderForThePointOnBothSurfaces) {
  // The planes z = 0 and x = 0 meet along the y axis; the leader runs there
  // at half speed.
  const geometry::Plane floor{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const geometry::Plane wall{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const Curve crossing =
      geometry::IntersectionCurve(floor, wall, Curve(Line<Point3>{{0, 0, 0}, {0, 2, 0}}));
  const auto t = nearest_parameter(crossing, {0.5, 1.5, 0.25}, std::nullopt, 20);
  ASSERT_TRUE(t);
  EXPECT_NEAR(*t, 0.75, 1e-9);
  EXPECT_NEAR(*search_parameter(crossing, {0.5, 1.5, 0.25}, 0.1), 0.75, 1e-9);
}

TEST(CurveDeviationCheck, CoincidingCurvesAreWithinBothWays) {
  const topology::Shared<Curve> line(Curve(Line<Point3>{{0, 0, 0}, {3, 1, 0}}));
  const topology::Shared<Curve> spline(
      Curve(BsplineCurve<Point3>(KnotVec::bezier_knots(2), {{0, 0, 0}, {1.5, 0.5, 0}, {3, 1, 0}})));
  for (const auto& [a, b] : {std::pair{&line, &spline}, std::pair{&spline, &line}}) {
    const CurveDeviation d = curve_deviation(1e-6, *a, *b);
    EXPECT_TRUE(d.within);
    EXPECT_LE(d.deviation, 1e-12);
  }
  EXPECT_EQ(line.use_count(), 1u);  // the copies are gone
}

TEST(CurveDeviationCheck, StopsAtTheFirstPointThatStraysTooFar) {
  // A bulge of height 1 in the middle of a straight run: the samples of the
  // bulged curve rise as 4·s·(1 − s)·0.25 away from the line (a quadratic
  // Bézier with its middle point lifted by 0.5 has height 0.25 at s = ½).
  const topology::Shared<Curve> straight(Curve(Line<Point3>{{0, 0, 0}, {4, 0, 0}}));
  const topology::Shared<Curve> bulged(
      Curve(BsplineCurve<Point3>(KnotVec::bezier_knots(2), {{0, 0, 0}, {2, 0.5, 0}, {4, 0, 0}})));
  const double tol = 1e-3;
  const CurveDeviation d = curve_deviation(tol, bulged, straight);
  EXPECT_FALSE(d.within);
  // The first sample beyond 10·tol: j = 1, s = 1/64, height 0.5·2·s·(1 − s).
  const double s = 1.0 / 64.0;
  EXPECT_NEAR(d.deviation, 2.0 * s * (1.0 - s) * 0.5, 1e-12);
  // Generous tolerance: the whole bulge is measured, its peak at s = ½.
  const CurveDeviation loose = curve_deviation(1.0, bulged, straight);
  EXPECT_TRUE(loose.within);
  EXPECT_NEAR(loose.deviation, 0.25, 1e-12);
}

}  // namespace
}  // namespace vantorel::kernel::modeling
