/*
 * Checks the circle and arc curves by sampling: the points must lie on the unit circle and the
 * polar angle must run steadily from one end to the other. Two helpers do this for any curve, and
 * the tests add what sampling cannot show, namely knots, control points and the handling of empty
 * or huge ranges.
 */
#include "kernel/geometry/unit_circle.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "base/panic.hpp"

namespace vantorel::kernel::geometry {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kS = 0.7071067811865476;

// Every sampled point lies on the unit circle in the plane z = 0, within
// rounding.
void expect_on_unit_circle(const NurbsCurve<Vector4>& curve, const char* name) {
  // The 401 samples include the knots at multiples of 0.25, so joins between quarter turns are hit
  // exactly.
  for (int i = 0; i <= 400; ++i) {
    const auto p = curve.evaluate(i / 400.0);
    EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-15) << name << " at " << i;
    EXPECT_EQ(p.z, 0.0) << name;
  }
}

// The polar angle of the curve's samples, unwrapped: it must run from a to b
// monotonically.
void expect_runs_from_to(const NurbsCurve<Vector4>& curve, double a, double b, const char* name) {
  // Starting from a puts the first sample on the right turn, even when a lies outside the range of
  // atan2.
  double previous = a;
  for (int i = 0; i <= 400; ++i) {
    const auto p = curve.evaluate(i / 400.0);
    double angle = std::atan2(p.y, p.x);
    // Adds the whole turns that bring the angle nearest to the previous one: after 3.13, a raw
    // −3.13 becomes about 3.153. This needs samples less than half a turn apart.
    angle += 2 * kPi * std::round((previous - angle) / (2 * kPi));
    if (i == 0) {
      EXPECT_NEAR(angle, a, 1e-14) << name;
    } else if (b > a) {
      EXPECT_GT(angle, previous) << name << " at " << i;
    } else if (b < a) {
      EXPECT_LT(angle, previous) << name << " at " << i;
    }
    previous = angle;
  }
  EXPECT_NEAR(previous, b, 1e-13) << name;
}

TEST(UnitCircle, ExactFullCircle) {
  const auto circle = unit_circle();
  EXPECT_EQ(circle.degree(), 2u);
  EXPECT_EQ(circle.knot_vec().as_slice(),
            (std::vector<double>{0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1}));
  ASSERT_EQ(circle.control_points().size(), 9u);
  // Stored homogeneously: the corner (1, 1) with weight kS becomes (kS, kS, 0, kS).
  EXPECT_EQ(circle.control_points()[1], Vector4(kS, kS, 0, kS));
  EXPECT_EQ(circle.control_points()[6], Vector4(0, -1, 0, 1));
  expect_on_unit_circle(circle, "circle");
  expect_runs_from_to(circle, 0.0, 2 * kPi, "circle");
}

TEST(UnitCircleArc, SegmentsKnotsAndShape) {
  struct Case {
    const char* name;
    double a, b;
    std::vector<double> knots;
  };
  // The segment count is the range in quarter turns, rounded up: 3π/4 is 1.5 quarters and takes
  // two segments. Inner joins appear as double knots at k/n, while a single segment has simple
  // knots at 0.25, 0.5 and 0.75.
  const Case cases[] = {
      {"quarter", 0, kPi / 2, {0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1}},
      {"small clockwise", 1.0, 0.2, {0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1}},
      {"half", 0, kPi, {0, 0, 0, 0.5, 0.5, 1, 1, 1}},
      {"three eighths", 0, 3 * kPi / 4, {0, 0, 0, 0.5, 0.5, 1, 1, 1}},
      {"full turn", 0, 2 * kPi, {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1}},
      {"clockwise 1.5 turns from -1", -1.0, -1.0 - 3 * kPi,
       {0, 0, 0, 1.0 / 6, 1.0 / 6, 2.0 / 6, 2.0 / 6, 0.5, 0.5, 4.0 / 6, 4.0 / 6, 5.0 / 6,
        5.0 / 6, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    const auto arc = unit_circle_arc(c.a, c.b);
    EXPECT_EQ(arc.degree(), 2u) << c.name;
    ASSERT_EQ(arc.knot_vec().len(), c.knots.size()) << c.name;
    for (std::size_t i = 0; i < c.knots.size(); ++i)
      EXPECT_DOUBLE_EQ(arc.knot_vec()[i], c.knots[i]) << c.name << " knot " << i;
    expect_on_unit_circle(arc, c.name);
    expect_runs_from_to(arc, c.a, c.b, c.name);
  }
}

TEST(UnitCircleArc, FullTurnMatchesTheUnitCircle) {
  const auto arc = unit_circle_arc(0, 2 * kPi);
  const auto circle = unit_circle();
  ASSERT_EQ(arc.control_points().size(), circle.control_points().size());
  for (std::size_t i = 0; i < arc.control_points().size(); ++i) {
    // The weight is compared too, so the homogeneous points must agree and not just their
    // projections.
    for (std::size_t k = 0; k < 4; ++k)
      EXPECT_NEAR(arc.control_points()[i][k], circle.control_points()[i][k], 1e-15) << i;
  }
}

// The extra knots of a one-segment arc keep its shape: the same points as the
// bare rational Bézier arc.
TEST(UnitCircleArc, OneSegmentArcKeepsItsShapeAfterTheExtraKnots) {
  const auto arc = unit_circle_arc(0, kPi / 2);
  // Three Bézier points, plus one for each of the three inserted knots.
  ASSERT_EQ(arc.control_points().size(), 6u);
  const NurbsCurve<Vector4> bezier(KnotVec::bezier_knots(2),
                                   {Vector4(1, 0, 0, 1), Vector4(kS, kS, 0, kS),
                                    Vector4(0, 1, 0, 1)});
  for (int i = 0; i <= 20; ++i) {
    const auto p = arc.evaluate(i / 20.0);
    const auto q = bezier.evaluate(i / 20.0);
    EXPECT_NEAR(p.x, q.x, 1e-15);
    EXPECT_NEAR(p.y, q.y, 1e-15);
  }
  EXPECT_EQ(arc.control_points().front(), Vector4(1, 0, 0, 1));
}

TEST(UnitCircleArc, EmptyRangeIsAPoint) {
  // A zero range still takes one segment. Its Δ is 0, so f = 1 and g = 0 and all points coincide.
  const auto arc = unit_circle_arc(0.7, 0.7);
  ASSERT_EQ(arc.control_points().size(), 6u);
  for (const Vector4& h : arc.control_points()) {
    EXPECT_DOUBLE_EQ(h.x / h.w, std::cos(0.7));
    EXPECT_DOUBLE_EQ(h.y / h.w, std::sin(0.7));
  }
}

TEST(UnitCircleArc, AbsurdAngleRangesStopInsteadOfExhaustingMemory) {
  // The segment count is checked before any storage is reserved, so an infinite range stops at
  // once. The next range is finite but far beyond the limit.
  EXPECT_THROW(unit_circle_arc(0, INFINITY), base::KernelPanic);
  EXPECT_THROW(unit_circle_arc(-1e300, 1e300), base::KernelPanic);
  // Not a number: a single segment of undefined points, as for any NaN input.
  EXPECT_EQ(unit_circle_arc(0, NAN).control_points().size(), 6u);
}

}  // namespace
}  // namespace vantorel::kernel::geometry
