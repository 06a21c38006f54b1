#include "kernel/geometry/degree_elevation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/geometry/curve_join.hpp"
#include "kernel/geometry/nurbs_curve.hpp"
#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::geometry {
namespace {

using testing::expect_near;
using testing::random_points;

std::size_t count_near(const KnotVec& knots, double x) {
  std::size_t n = 0;
  for (double k : knots) n += std::abs(k - x) <= 1e-6 ? 1 : 0;
  return n;
}

TEST(RaiseDegree, WorkedValuesOfALinearCurve) {
  const Point3 p0(0, 0, 0), p1(2, 4, 0), p2(6, 0, 2);
  BsplineCurve<Point3> curve(KnotVec::from_vec({0, 0, 1, 2, 2}), {p0, p1, p2});
  raise_degree(curve);
  EXPECT_EQ(curve.knot_vec(), KnotVec::from_vec({0, 0, 0, 1, 1, 1, 2, 2, 2}));
  const std::vector<Point3> expected = {p0, core::midpoint(p0, p1), p1,
                                        p1, core::midpoint(p1, p2), p2};
  ASSERT_EQ(curve.control_points().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    expect_near(curve.control_point(i), expected[i], 1e-15, "point " + std::to_string(i));
}

// Each call raises by exactly one and keeps shape and range; the interior
// values come out at full multiplicity p + 2 with their point held twice.
TEST(RaiseDegree, KeepsShapeAndRangeOneDegreeAtATime) {
  struct Case {
    const char* name;
    BsplineCurve<Point3> curve;
  };
  const Case cases[] = {
      {"single Bezier piece", BsplineCurve<Point3>(KnotVec::bezier_knots(3), random_points(4, 1))},
      {"cubic with a double interior knot",
       BsplineCurve<Point3>(KnotVec::from_vec({0, 0, 0, 0, 0.2, 0.45, 0.45, 0.7, 1, 1, 1, 1}),
                            random_points(8, 2))},
      {"quadratic on a shifted range",
       BsplineCurve<Point3>(KnotVec::from_vec({-3, -3, -3, -1, 2, 2, 2}), random_points(4, 3))},
      // The first point's basis function has no support; it must not be
      // blended into the raised curve.
      {"front run longer than p + 1",
       BsplineCurve<Point3>(KnotVec::from_vec({0, 0, 0, 0, 0.5, 1, 1, 1}), random_points(5, 5))},
      {"unclamped",
       BsplineCurve<Point3>(KnotVec::from_vec({0, 1, 2, 3, 4, 5}), random_points(3, 6))},
  };
  for (const Case& c : cases) {
    const std::size_t p = c.curve.degree();
    BsplineCurve<Point3> raised = c.curve;
    for (std::size_t step = 1; step <= 2; ++step) {
      raise_degree(raised);
      const std::string at = std::string(c.name) + " raised " + std::to_string(step);
      ASSERT_EQ(raised.degree(), p + step) << at;
      EXPECT_EQ(raised.parameter_range(), c.curve.parameter_range()) << at;
      const auto [t0, t1] = c.curve.parameter_range();
      for (int i = 0; i <= 40; ++i) {
        const double t = t0 + (t1 - t0) * i / 40.0;
        expect_near(raised.evaluate(t), c.curve.evaluate(t), 1e-12, at + " t=" + std::to_string(t));
      }
      const auto [values, mults] = raised.knot_vec().to_values_and_multiplicities();
      for (std::size_t v = 0; v < values.size(); ++v)
        EXPECT_EQ(mults[v], p + step + 1) << at << " value " << values[v];
    }
  }
}

TEST(RaiseDegree, SingleBezierPieceKeepsItsEnds) {
  const std::vector<Point3> points = random_points(3, 9);
  BsplineCurve<Point3> curve(KnotVec::bezier_knots(2), points);
  raise_degree(curve);
  EXPECT_EQ(curve.knot_vec(), KnotVec::bezier_knots(3));
  ASSERT_EQ(curve.control_points().size(), 4u);
  EXPECT_EQ(curve.control_point(0), points[0]);
  EXPECT_EQ(curve.control_point(3), points[2]);
}

// Homogeneous points are raised as plain vectors: the rational curve keeps
// its shape (a quarter circle stays on the unit circle).
TEST(RaiseDegree, RaisesRationalCurvesOnTheirHomogeneousPoints) {
  const double s = std::sqrt(0.5);
  const NurbsCurve<Vector4> arc(KnotVec::from_vec({0, 0, 0, 1, 1, 2, 2, 2}),
                                {Vector4(1, 0, 0, 1), Vector4(s, s, 0, s), Vector4(0, 1, 0, 1),
                                 Vector4(-s, s, 0, s), Vector4(-1, 0, 0, 1)});
  BsplineCurve<Vector4> raised = arc.non_rationalized();
  raise_degree(raised);
  const NurbsCurve<Vector4> result(raised);
  EXPECT_EQ(result.degree(), 3u);
  for (int i = 0; i <= 20; ++i) {
    const double t = i / 10.0;
    expect_near(result.evaluate(t), arc.evaluate(t), 1e-14, "t=" + std::to_string(t));
  }
}

// The raised curve against the original at the knots, beside them and
// between them: the same curve within 1e-9.
void expect_same_curve(const BsplineCurve<Point3>& raised, const BsplineCurve<Point3>& original,
                       const std::string& at) {
  ASSERT_EQ(raised.degree(), original.degree() + 1) << at;
  EXPECT_EQ(raised.parameter_range(), original.parameter_range()) << at;
  const auto [t0, t1] = original.parameter_range();
  std::vector<double> ts;
  for (int i = 0; i <= 64; ++i) ts.push_back(t0 + (t1 - t0) * i / 64.0);
  for (double k : original.knot_vec().as_slice())
    for (double d : {-3e-8, 0.0, 3e-8})
      if (k + d >= t0 && k + d <= t1) ts.push_back(k + d);
  for (double t : ts) expect_near(raised.evaluate(t), original.evaluate(t), 1e-9, at + " t=" + std::to_string(t));
}

// Knots closer than the knot tolerance are distinct knots: the raise takes
// every span between them as a piece of its own (merged, the piece around
// them was no Bézier piece and the curve came back ending at the origin, or
// the raise stopped), and a knot of full multiplicity inside the curve is
// raised as it stands, a jump there included.
TEST(RaiseDegree, KeepsCurvesWithCloseOrFullInteriorKnots) {
  const std::vector<Point3> quad = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}};
  struct Case {
    const char* name;
    std::vector<double> knots;
    std::vector<Point3> points;
  };
  const Case cases[] = {
      {"knot 1e-7 after the start", {0, 0, 0, 1e-7, 1, 1, 1}, quad},
      {"knot 1e-7 before the end", {0, 0, 0, 0.9999999, 1, 1, 1}, quad},
      {"cubic, interior knots 1e-7 apart", {0, 0, 0, 0, 0.5, 0.5000001, 1, 1, 1, 1}, random_points(6, 11)},
      {"cubic, unclamped start 1e-7 from a knot", {0, 1e-7, 1e-7, 1e-7, 0.5, 1, 1, 1, 1},
       random_points(5, 12)},
      {"quadratic, knot of multiplicity p + 1, continuous",
       {0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1}, {{0, 0, 0}, {1, 2, 0}, {2, 0, 0}, {2, 0, 0}, {3, 1, 1}, {4, 0, 0}}},
      {"quadratic, knot of multiplicity p + 1, a jump",
       {0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1}, {{0, 0, 0}, {1, 2, 0}, {2, 0, 0}, {2, 1, 0}, {3, 1, 1}, {4, 0, 0}}},
      {"cubic, run of p + 1 knots beside a near one",
       {0, 0, 0, 0, 0.5, 0.5, 0.5, 0.5, 0.5000005, 1, 1, 1, 1}, random_points(9, 13)},
  };
  for (const Case& c : cases) {
    const BsplineCurve<Point3> curve(KnotVec::from_vec(c.knots), c.points);
    BsplineCurve<Point3> once = curve;
    raise_degree(once);
    expect_same_curve(once, curve, std::string(c.name) + " raised once");
    BsplineCurve<Point3> twice = once;
    raise_degree(twice);
    expect_same_curve(twice, once, std::string(c.name) + " raised twice");
  }
}

// Joining raises the lower degree first: a curve with knots 1e-7 apart is
// joined as it is.
TEST(RaiseDegree, ConcatJoinsACurveWithCloseKnotsAsItIs) {
  const BsplineCurve<Point3> first(KnotVec::from_vec({0, 0, 0, 1e-7, 1, 1, 1}),
                                   {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}});
  const BsplineCurve<Point3> second(KnotVec::from_vec({1, 1, 1, 1, 2, 2, 2, 2}),
                                    {{3, 1, 0}, {4, 2, 0}, {5, 0, 1}, {6, 1, 0}});
  const auto joined = concat(first, second);
  ASSERT_TRUE(joined) << to_string(joined.error());
  for (int i = 0; i <= 40; ++i) {
    const double t = i / 20.0;
    const Point3 expected = t <= 1.0 ? first.evaluate(t) : second.evaluate(t);
    expect_near(joined.value().evaluate(t), expected, 1e-9, "t=" + std::to_string(t));
  }
}

TEST(ClampEnds, RepeatsEndKnotsToDegreePlusOne) {
  struct Case {
    const char* name;
    std::vector<double> knots;
    std::size_t points;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {"unclamped", {0, 1, 2, 3, 4, 5}, 3, {0, 0, 0, 1, 2, 3, 4, 5, 5, 5}},
      {"already clamped", {0, 0, 0, 1, 1, 1}, 3, {0, 0, 0, 1, 1, 1}},
      // Only equal knots count toward the run (a knot 5e-7 beside the end
      // is one of its own, as the cut sees it); an over-long run is kept.
      {"near knots do not count", {0, 5e-7, 1, 2, 2, 2, 2}, 4, {0, 0, 0, 5e-7, 1, 2, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    std::vector<Point3> points = random_points(c.points, 4);
    BsplineCurve<Point3> curve(KnotVec::from_vec(c.knots), points);
    clamp_ends(curve);
    EXPECT_EQ(curve.knot_vec(), KnotVec::from_vec(c.expected)) << c.name;
    EXPECT_GE(count_near(curve.knot_vec(), curve.knot_vec().front()), 3u) << c.name;
    EXPECT_GE(count_near(curve.knot_vec(), curve.knot_vec().back()), 3u) << c.name;
  }
}

}  // namespace
}  // namespace vantorel::kernel::geometry
