#include "kernel/geometry/bspline_curve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "kernel/geometry/nurbs_curve.hpp"
#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::geometry {
namespace {

using testing::expect_near;
using testing::stop_text;

BsplineCurve<Point3> quadratic() {
  return BsplineCurve<Point3>(KnotVec::from_vec({0, 0, 0, 1, 1, 1}),
                              {Point3(0, 0, 0), Point3(1, 1, 0), Point3(2, 0, 0)});
}

// A cubic with interior knots (one of them double) and random points.
BsplineCurve<Point3> random_cubic(unsigned long long seed) {
  return BsplineCurve<Point3>(KnotVec::from_vec({0, 0, 0, 0, 0.2, 0.45, 0.45, 0.7, 1, 1, 1, 1}),
                              testing::random_points(8, seed));
}

NurbsCurve<Vector4> quarter_circle() {
  const double s = std::sqrt(0.5);
  return NurbsCurve<Vector4>(KnotVec::bezier_knots(2),
                             {Vector4(1, 0, 0, 1), Vector4(s, s, 0, s), Vector4(0, 1, 0, 1)});
}

TEST(BsplineCurve, WorkedValuesOfAQuadratic) {
  const BsplineCurve<Point3> c = quadratic();
  EXPECT_EQ(c.degree(), 2u);
  EXPECT_EQ(c.parameter_range(), std::make_pair(0.0, 1.0));
  EXPECT_EQ(c.evaluate(0.5), Point3(1, 0.5, 0));
  EXPECT_EQ(c.derivative(0.5), Vector3(2, 0, 0));
  EXPECT_EQ(c.evaluate(1), Point3(2, 0, 0));
  // Outside the range the quadratic is extended, never clamped.
  expect_near(c.evaluate(1.5), Point3(3, -1.5, 0), 1e-15);
}

TEST(BsplineCurve, ConstructorChecksInOrder) {
  struct Case {
    std::vector<double> knots;
    std::size_t points;
    GeometryError error;
  };
  const Case cases[] = {
      {{0, 1}, 0, GeometryError::EmptyControlPoints()},
      {{0, 0, 0}, 0, GeometryError::EmptyControlPoints()},
      {{0, 1}, 2, GeometryError::TooShortKnotVector(2, 2)},
      {{0, 0, 0.0000005, 0.0000005}, 2, GeometryError::ZeroRange()},
  };
  for (const Case& c : cases) {
    const std::vector<Point3> points(c.points);
    EXPECT_EQ(BsplineCurve<Point3>::try_new(KnotVec::from_vec(c.knots), points).error(), c.error);
    EXPECT_EQ(stop_text([&] { BsplineCurve<Point3>(KnotVec::from_vec(c.knots), points); }),
              to_string(c.error));
  }
}

TEST(BsplineCurve, EqualEndKnotsGiveTheFirstPointAndNoDerivative) {
  const auto c = BsplineCurve<Point2>::new_unchecked(KnotVec::from_vec({2, 2}), {Point2(3, 4)});
  EXPECT_EQ(c.evaluate(-10), Point2(3, 4));
  EXPECT_EQ(c.evaluate(7), Point2(3, 4));
  EXPECT_EQ(c.derivative(2), Vector2());
}

TEST(BsplineCurve, DerivativesMatchCentralDifferences) {
  const double h = 1e-6;
  for (unsigned long long seed : {1ull, 2ull, 3ull}) {
    const BsplineCurve<Point3> c = random_cubic(seed);
    for (double t : {0.05, 0.3, 0.44, 0.6, 0.93}) {
      expect_near(c.derivative(t), (c.evaluate(t + h) - c.evaluate(t - h)) / (2 * h), 1e-6);
      expect_near(c.derivative_of_order(2, t),
                  (c.derivative(t + h) - c.derivative(t - h)) / (2 * h), 1e-5);
    }
  }
  const NurbsCurve<Vector4> circle = quarter_circle();
  for (double t : {0.1, 0.5, 0.9})
    expect_near(circle.derivative(t), (circle.evaluate(t + h) - circle.evaluate(t - h)) / (2 * h),
                1e-6);
}

// The record of all orders from one basis table equals the single-order
// derivatives exactly, orders above the degree included.
TEST(BsplineCurve, DerivativeRecordEqualsEachSingleOrder) {
  const BsplineCurve<Point3> curve = random_cubic(3);
  const NurbsCurve<Vector4> circle = quarter_circle();
  for (const double t : {-0.3, 0.0, 0.2, 0.33, 0.45, 0.9, 1.0, 1.4}) {
    const auto record = curve.derivatives(5, t);
    ASSERT_EQ(record.max_order(), 5u);
    for (std::size_t k = 0; k <= 5; ++k) EXPECT_EQ(record[k], curve.derivative_of_order(k, t)) << k;
    const auto homogeneous = circle.non_rationalized().derivatives(1, t);
    const BsplineCurve<Vector4>& h = circle.non_rationalized();
    EXPECT_EQ(homogeneous[0], h.derivative_of_order(0, t));
    EXPECT_EQ(homogeneous[1], h.derivative_of_order(1, t));
  }
  // A single-valued knot range is the constant curve.
  const auto flat = BsplineCurve<Point3>::new_unchecked(KnotVec::from_vec({1, 1}), {Point3(1, 2, 3)});
  const auto record = flat.derivatives(2, 1);
  EXPECT_EQ(record[0], Vector3(1, 2, 3));
  EXPECT_EQ(record[1], Vector3());
}

// A point is the order-0 entry of the derivative record bit for bit, inside
// and beyond the knot range, at every knot, at infinities and NaN, for plain
// and homogeneous points, for degrees 1 and 2 with interior and double
// knots (the written-out bases) and unclamped (whose end spans decline
// them), and for a degree too high for the point window (which falls back
// to the record).
TEST(BsplineCurve, PointEqualsTheDerivativeRecordBitForBit) {
  const auto same_bits = [](const auto& a, const auto& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  };
  const BsplineCurve<Point3> curves[] = {
      random_cubic(3),
      quadratic(),
      BsplineCurve<Point3>(KnotVec::bezier_knots(31), testing::random_points(32, 5)),
      BsplineCurve<Point3>(KnotVec::from_vec({0, 0, 0.3, 0.3, 0.8, 1, 1}), testing::random_points(5, 9)),
      BsplineCurve<Point3>(KnotVec::from_vec({0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1}),
                           testing::random_points(9, 11)),
      BsplineCurve<Point3>(KnotVec::from_vec({-0.4, -0.1, 0.2, 0.5, 0.8, 1.1, 1.4}),
                           testing::random_points(4, 13)),
  };
  const NurbsCurve<Vector4> circle = quarter_circle();
  testing::Lcg rng(7);
  std::vector<double> ts = {0, 0.2, 0.25, 0.3, 0.45, 0.5, 0.7, 0.75, 0.8, 1, -INFINITY, INFINITY, NAN};
  for (int k = 0; k < 300; ++k) ts.push_back(rng.uniform(-0.4, 1.4));
  for (const double t : ts) {
    for (const BsplineCurve<Point3>& c : curves)
      EXPECT_TRUE(same_bits(c.evaluate(t).to_vec(), c.derivatives(0, t)[0])) << t;
    const BsplineCurve<Vector4>& h = circle.non_rationalized();
    EXPECT_TRUE(same_bits(h.evaluate(t), h.derivatives(0, t)[0])) << t;
    EXPECT_TRUE(same_bits(h.evaluate(t), h.derivative_of_order(0, t))) << t;
  }
}

// A point with its tangent (the two-entry record, as every Newton step of a
// crossing search asks it) is the single orders' bit for bit on the
// rational profiles of extrusions: a full circle of four double-knotted
// quarters, a quarter arc, a straight polygon, a conic with one interior
// knot, an unclamped quadratic (whose end spans the written-out rows
// decline), and a cubic (the table's). Asked at each knot, at the range
// ends, beyond them, at infinities, at NaN and at many random parameters;
// the rational point and derivative follow from those entries alone, and
// the point is evaluate's.
TEST(BsplineCurve, PointAndTangentEqualTheSingleOrdersBitForBit) {
  const auto same_bits = [](const auto& a, const auto& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  };
  const double s = std::sqrt(0.5);
  const NurbsCurve<Vector4> curves[] = {
      NurbsCurve<Vector4>(KnotVec::from_vec({0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1}),
                          {Vector4(2, 0, 0, 1), Vector4(2 * s, 2 * s, 0, s), Vector4(0, 2, 0, 1),
                           Vector4(-2 * s, 2 * s, 0, s), Vector4(-2, 0, 0, 1), Vector4(-2 * s, -2 * s, 0, s),
                           Vector4(0, -2, 0, 1), Vector4(2 * s, -2 * s, 0, s), Vector4(2, 0, 0, 1)}),
      quarter_circle(),
      NurbsCurve<Vector4>(KnotVec::from_vec({0, 0, 0.3, 0.8, 1, 1}),
                          {Vector4(0, 0, 1, 1), Vector4(1.5, 0, 1.5, 1.5), Vector4(1, 1, 1, 1), Vector4(0, 0.5, 0.5, 0.5)}),
      NurbsCurve<Vector4>(KnotVec::from_vec({0, 0, 0, 0.3, 1, 1, 1}),
                          {Vector4(1, 0, 0, 1), Vector4(0.7, 0.7, 0.1, 0.7), Vector4(-0.2, 1.1, 0, 0.9),
                           Vector4(-1, 0, 0, 1)}),
      NurbsCurve<Vector4>(KnotVec::from_vec({-0.4, -0.1, 0.2, 0.5, 0.8, 1.1, 1.4}),
                          {Vector4(0, 0, 0, 1), Vector4(1, 2, 0, 2), Vector4(3, 1, 1, 1), Vector4(2, -1, 0, 0.5)}),
      NurbsCurve<Vector4>(KnotVec::from_vec({0, 0, 0, 0, 0.2, 0.45, 0.45, 0.7, 1, 1, 1, 1}),
                          {Vector4(0, 0, 0, 1), Vector4(1, 2, 0, 2), Vector4(3, 1, 1, 1), Vector4(2, -1, 0, 0.5),
                           Vector4(1, 1, 1, 1), Vector4(0, 3, 1, 1.5), Vector4(-1, 2, 0, 1), Vector4(-2, 0, 1, 1)}),
  };
  testing::Lcg rng(17);
  std::vector<double> ts = {0, 0.2, 0.25, 0.3, 0.45, 0.5, 0.7, 0.75, 0.8, 1, 1.1, -0.4, 1.4, -0.1,
                            -INFINITY, INFINITY, NAN, std::nextafter(0.25, 0.0), std::nextafter(0.25, 1.0),
                            std::nextafter(1.0, 0.0), std::nextafter(1.0, 2.0)};
  for (int k = 0; k < 500; ++k) ts.push_back(rng.uniform(-0.5, 1.5));
  for (const NurbsCurve<Vector4>& curve : curves) {
    const BsplineCurve<Vector4>& h = curve.non_rationalized();
    for (const double t : ts) {
      const Vector4 point = h.derivative_of_order(0, t), tangent = h.derivative_of_order(1, t);
      const auto record = h.derivatives(1, t);
      EXPECT_TRUE(same_bits(record[0], point)) << curve.degree() << " at " << t;
      EXPECT_TRUE(same_bits(record[1], tangent)) << curve.degree() << " at " << t;
      const auto [x, dx] = curve.evaluate_with_derivative(t);
      EXPECT_TRUE(same_bits(x, core::to_point(point))) << curve.degree() << " at " << t;
      // A search that ends where its last step was evaluated keeps that point.
      EXPECT_TRUE(same_bits(x, curve.evaluate(t))) << curve.degree() << " at " << t;
      const Vector3 expected = (tangent.truncate() * weight(point) - point.truncate() * weight(tangent)) /
                               (weight(point) * weight(point));
      EXPECT_TRUE(same_bits(dx, expected)) << curve.degree() << " at " << t;
    }
  }
}

TEST(NurbsCurve, QuarterCircleLiesOnTheCircle) {
  const NurbsCurve<Vector4> c = quarter_circle();
  for (int i = 0; i <= 100; ++i) {
    const double t = i / 100.0;
    EXPECT_NEAR(core::magnitude(c.evaluate(t).to_vec()), 1.0, 1e-15) << t;
  }
  expect_near(c.derivative(0), Vector3(0, std::sqrt(2.0), 0), 1e-15);
  // The same circle in a parameter plane, on homogeneous Vector3 points.
  const double s = std::sqrt(0.5);
  const NurbsCurve<Vector3> plane(KnotVec::bezier_knots(2),
                                  {Vector3(1, 0, 1), Vector3(s, s, s), Vector3(0, 1, 1)});
  EXPECT_NEAR(core::magnitude(plane.evaluate(0.3).to_vec()), 1.0, 1e-15);
}

TEST(BsplineCurve, KnotInsertionKeepsTheShape) {
  for (unsigned long long seed : {4ull, 5ull}) {
    const BsplineCurve<Point3> original = random_cubic(seed);
    // Fresh values, an existing simple knot, and a knot of multiplicity 2.
    for (double x : {0.1, 0.2, 0.45, 0.83}) {
      BsplineCurve<Point3> c = original;
      c.add_knot(x);
      EXPECT_EQ(c.knot_vec().len(), original.knot_vec().len() + 1);
      EXPECT_EQ(c.degree(), 3u);
      for (int i = 0; i <= 50; ++i)
        expect_near(c.evaluate(i / 50.0), original.evaluate(i / 50.0), 1e-14);
    }
  }
  // An existing value goes behind its copies.
  BsplineCurve<Point3> c = quadratic();
  c.add_knot(1.0);
  EXPECT_EQ(c.knot_vec().as_slice(), (std::vector<double>{0, 0, 0, 1, 1, 1, 1}));
  // Below the front: the knot and a zero point are prepended, nothing blended.
  BsplineCurve<Point3> below = quadratic();
  below.add_knot(-1);
  EXPECT_EQ(below.knot_vec().as_slice(), (std::vector<double>{-1, 0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(below.control_points(),
            (std::vector<Point3>{Point3(), Point3(0, 0, 0), Point3(1, 1, 0), Point3(2, 0, 0)}));
}

TEST(BsplineCurve, NanKnotIsRefusedAndLeavesTheCurve) {
  BsplineCurve<Point3> c = quadratic();
  const BsplineCurve<Point3> before = c;
  EXPECT_EQ(testing::stop_text([&] { c.add_knot(std::nan("")); }),
            "cannot insert a knot that is not a number");
  EXPECT_TRUE(c == before);
}

TEST(NurbsCurve, KnotInsertionOnHomogeneousPointsKeepsTheCircle) {
  NurbsCurve<Vector4> c = quarter_circle();
  const NurbsCurve<Vector4> original = c;
  c.add_knot(0.3).add_knot(0.3).add_knot(0.8);
  for (int i = 0; i <= 20; ++i) expect_near(c.evaluate(i / 20.0), original.evaluate(i / 20.0), 1e-15);
}

TEST(BsplineCurve, CuttingSplitsWithoutChangingTheShape) {
  const BsplineCurve<Point3> cubic(
      KnotVec::bezier_knots(3), {Point3(0, 0, 0), Point3(1, 2, 0), Point3(2, -1, 1), Point3(3, 0, 0)});
  BsplineCurve<Point3> before = cubic;
  const BsplineCurve<Point3> after = before.cut(0.5);
  EXPECT_EQ(before.knot_vec().as_slice(), (std::vector<double>{0, 0, 0, 0, 0.5, 0.5, 0.5, 0.5}));
  EXPECT_EQ(after.knot_vec().as_slice(), (std::vector<double>{0.5, 0.5, 0.5, 0.5, 1, 1, 1, 1}));
  EXPECT_EQ(before.control_points().size(), 4u);
  EXPECT_EQ(after.control_points().size(), 4u);
  for (int i = 0; i <= 20; ++i) {
    expect_near(before.evaluate(0.5 * i / 20), cubic.evaluate(0.5 * i / 20), 1e-14);
    expect_near(after.evaluate(0.5 + 0.5 * i / 20), cubic.evaluate(0.5 + 0.5 * i / 20), 1e-14);
  }
  // Both halves are clamped at the cut and meet there.
  expect_near(before.control_points().back(), cubic.evaluate(0.5), 1e-15);
  expect_near(after.control_points().front(), cubic.evaluate(0.5), 1e-15);

  // A random cubic with interior knots, cut at several places.
  const BsplineCurve<Point3> curve = random_cubic(9);
  for (double t : {0.1, 0.2, 0.45 + 5e-7, 0.77}) {
    BsplineCurve<Point3> head = curve;
    const BsplineCurve<Point3> tail = head.cut(t);
    const double at = std::abs(t - 0.45) < 1e-6 ? 0.45 : t;
    EXPECT_EQ(head.parameter_range().second, at);
    EXPECT_EQ(tail.parameter_range().first, at);
    for (int i = 0; i <= 20; ++i) {
      const double a = at * i / 20, b = at + (1 - at) * i / 20;
      expect_near(head.evaluate(a), curve.evaluate(a), 1e-13);
      expect_near(tail.evaluate(b), curve.evaluate(b), 1e-13);
    }
  }
}

TEST(BsplineCurve, CuttingAtKnotsInsertsOnlyTheMissingMultiplicity) {
  struct Case {
    std::vector<double> knots;
    double t;
    std::size_t inserted;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0.5, 1, 1, 1, 1}, 0.5, 3},
      {{0, 0, 0, 0, 0.5, 0.5, 0.5, 0.5, 1, 1, 1, 1}, 0.5, 0},
      {{0, 0, 0, 0, 0.5, 1, 1, 1, 1}, 0.5 + 5e-7, 3},
  };
  for (const Case& c : cases) {
    const std::size_t n = c.knots.size() - 4;
    BsplineCurve<Point2> head(KnotVec::from_vec(c.knots), std::vector<Point2>(n, Point2(1, 1)));
    const BsplineCurve<Point2> tail = head.cut(c.t);
    EXPECT_EQ(head.knot_vec().len() + tail.knot_vec().len(), c.knots.size() + c.inserted + 4);
    EXPECT_EQ(head.knot_vec().back(), 0.5);
    EXPECT_EQ(tail.knot_vec().front(), 0.5);
  }
}

// Knots 1e-7 apart lie within the 1e-6 of "near" but are distinct knots:
// only exactly equal knots clamp the curve at the cut.
TEST(BsplineCurve, CuttingAtBesideAndBetweenKnotsCloserThanTheTolerance) {
  const double a = 0.5;
  const BsplineCurve<Point3> curve(
      KnotVec::from_vec({0, 0, 0, 0, a, a + 1e-7, a + 2e-7, a + 3e-7, 1, 1, 1, 1}),
      testing::random_points(8, 21));
  struct Case {
    double t;
    double at;  // where the parts meet
  };
  const Case cases[] = {
      {a, a},                    // at the first knot of the close run
      {a + 1e-7, a + 1e-7},      // at a knot inside it
      {a + 3e-7, a + 3e-7},      // at its last knot
      {a + 1.5e-7, a + 1e-7},    // between two of them: snapped to the lower
      {a + 3.5e-7, a + 3e-7},    // just beyond the run
      {a - 5e-8, a - 5e-8},      // just before it: no knot below within 1e-6
      {a + 2e-6, a + 2e-6},      // clear of it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    BsplineCurve<Point3> head = curve;
    const BsplineCurve<Point3> tail = head.cut(c.t);
    const std::vector<double>& hk = head.knot_vec().as_slice();
    const std::vector<double>& tk = tail.knot_vec().as_slice();
    ASSERT_EQ(hk.size(), head.control_points().size() + 4) << c.t;
    ASSERT_EQ(tk.size(), tail.control_points().size() + 4) << c.t;
    // Both parts are clamped at the meeting parameter by four equal knots.
    EXPECT_EQ(std::vector<double>(hk.end() - 4, hk.end()), std::vector<double>(4, c.at)) << c.t;
    EXPECT_EQ(std::vector<double>(tk.begin(), tk.begin() + 4), std::vector<double>(4, c.at))
        << c.t;
    for (int i = 0; i <= 20; ++i) {
      const double s0 = c.at * i / 20, s1 = c.at + (1 - c.at) * i / 20;
      expect_near(head.evaluate(s0), curve.evaluate(s0), 1e-9);
      expect_near(tail.evaluate(s1), curve.evaluate(s1), 1e-9);
    }
  }

  // An unclamped cubic whose close run follows the first knot: at 0 the near
  // knots outnumber the degree while 0 itself is a single knot.
  const BsplineCurve<Point3> open(KnotVec::from_vec({-10, 0, 1e-7, 2e-7, 3e-7, 1, 2, 3, 4}),
                                  testing::random_points(5, 4));
  for (double t : {0.0, 1e-7, 1.5e-7, 3e-7, 5e-7}) {
    BsplineCurve<Point3> head = open;
    const BsplineCurve<Point3> tail = head.cut(t);
    EXPECT_EQ(head.knot_vec().len(), head.control_points().size() + 4) << t;
    EXPECT_EQ(tail.knot_vec().len(), tail.control_points().size() + 4) << t;
    EXPECT_FALSE(head.control_points().empty()) << t;
    EXPECT_EQ(head.knot_vec().back(), tail.knot_vec().front()) << t;
  }
}

// A cut a rounding error below a run of knots (1/7 computed two ways is an
// ulp apart) is made at the run: the part after starts with one run of four
// knots and keeps its tangent at its start, whichever part is cut again.
TEST(BsplineCurve, CuttingAnUlpBelowARunJoinsTheRun) {
  const double k = 1.0 / 7.0;
  const double below = std::nextafter(k, 0.0);
  for (std::size_t run : {1u, 3u}) {
    SCOPED_TRACE(run);
    std::vector<double> knots{0, 0, 0, 0};
    knots.insert(knots.end(), run, k);
    knots.insert(knots.end(), {3.0 / 7.0, 4.0 / 7.0, 1, 1, 1, 1});
    const BsplineCurve<Point3> curve(KnotVec::from_vec(knots),
                                     testing::random_points(knots.size() - 4, 5));
    for (double t : {below, std::nextafter(below, 0.0)}) {
      BsplineCurve<Point3> head = curve;
      const BsplineCurve<Point3> tail = head.cut(t);
      const std::vector<double>& tk = tail.knot_vec().as_slice();
      EXPECT_EQ(std::vector<double>(tk.begin(), tk.begin() + 5),
                (std::vector<double>{k, k, k, k, 3.0 / 7.0}));
      EXPECT_EQ(tk.size(), tail.control_points().size() + 4);
      EXPECT_GT(core::magnitude(tail.derivative(k)), 1.0);
      for (int i = 0; i <= 20; ++i) {
        const double s1 = k + (1 - k) * i / 20;
        expect_near(tail.evaluate(s1), curve.evaluate(s1), 1e-9);
        expect_near(head.evaluate(k * i / 20), curve.evaluate(k * i / 20), 1e-9);
      }
    }
  }
}

TEST(BsplineCurve, CuttingAtAndBeyondTheEnds) {
  const BsplineCurve<Point3> c = quadratic();
  {
    BsplineCurve<Point3> head = c;
    const BsplineCurve<Point3> tail = head.cut(5e-7);
    EXPECT_EQ(tail, c);
    EXPECT_EQ(head.knot_vec().as_slice(), (std::vector<double>{0, 0}));
    EXPECT_EQ(head.control_points(), (std::vector<Point3>{Point3(0, 0, 0)}));
  }
  {
    BsplineCurve<Point3> head = c;
    const BsplineCurve<Point3> tail = head.cut(1);
    EXPECT_EQ(head, c);
    EXPECT_EQ(tail.knot_vec().as_slice(), (std::vector<double>{1, 1}));
    EXPECT_EQ(tail.control_points(), (std::vector<Point3>{Point3(2, 0, 0)}));
  }
  {
    BsplineCurve<Point3> head = c;
    const BsplineCurve<Point3> tail = head.cut(-2);
    EXPECT_EQ(tail, c);
    EXPECT_EQ(head.knot_vec().as_slice(), (std::vector<double>{-2, 0}));
    EXPECT_EQ(head.control_points(), (std::vector<Point3>{Point3()}));
  }
  // Beyond the back the returned part would have no control points.
  BsplineCurve<Point3> head = c;
  EXPECT_EQ(stop_text([&] { (void)head.cut(1.5); }),
            "cannot cut a curve at 1.5 beyond its last knot 1");
  EXPECT_EQ(head, c);
}

TEST(NurbsCurve, CuttingActsOnHomogeneousPoints) {
  NurbsCurve<Vector4> head = quarter_circle();
  const NurbsCurve<Vector4> tail = head.cut(0.4);
  for (int i = 0; i <= 10; ++i) {
    EXPECT_NEAR(core::magnitude(head.evaluate(0.4 * i / 10).to_vec()), 1.0, 1e-15);
    EXPECT_NEAR(core::magnitude(tail.evaluate(0.4 + 0.6 * i / 10).to_vec()), 1.0, 1e-15);
  }
  expect_near(head.evaluate(0.4), tail.evaluate(0.4), 1e-15);
}

}  // namespace
}  // namespace vantorel::kernel::geometry
