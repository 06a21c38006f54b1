/*
 * Checks that curve divisions keep their contract, mostly by dividing small curves whose right
 * answer is known in closed form or can be evaluated afresh. Adaptive results go through one
 * shared soundness helper, while tables of cases pin exact parameters for degenerate ranges, spent
 * budgets and the line, polyline, circle and placed-conic forms. Refusals are compared as text:
 * stop_text runs a callable and its result is matched against the expected message. Many
 * comparisons are deliberately bit-exact, so a change in the order of floating-point operations
 * can fail them even when the geometry stays within tolerance.
 */
#include "kernel/traits/curve_division.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/cancel/cancel.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/point_hash.hpp"
#include "kernel/geometry/testing/test_support.hpp"
#include "kernel/geometry/unit_circle.hpp"
#include "kernel/traits/testing/division_test_support.hpp"

namespace vantorel::kernel::traits {
namespace {

using core::Matrix3;
using core::Matrix4;
using core::Vector3;
using core::Vector4;
using geometry::BsplineCurve;
using geometry::KnotVec;
using geometry::TrimmedCurve;
using geometry::UnitConic;
using geometry::testing::stop_text;
using testing::kToleranceStop;

// Serves both as a range end and inside expected values. Dividing it by 2, 4 or 8 is exact in
// binary, so such fractions can be compared with computed midpoints by equality.
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The probe sits between 40 % and 60 % of a chord; a deviation that grows
// like s(1 − s) along the chord is at least 0.96 of its peak there, so the
// chord midpoints may exceed the tolerance by up to 1/0.96.
constexpr double kMidpointSlack = 1.05;

// Projects x onto the line through a and b, then clamps to the segment. With a = (0, 0), b = (2,
// 0) and x = (3, 1), the fraction is 6/4 = 1.5, clamped to 1, so the result is the distance to b,
// √2.
template <core::PointType P>
double distance_to_segment(const P& x, const P& a, const P& b) {
  const auto d = b - a;
  const double dd = core::magnitude2(d);
  // Coincident ends, as on a chord spanning a full turn, give dd = 0; the fraction then stays 0
  // and the distance is taken to a instead of dividing by zero.
  const double s = dd > 0.0 ? std::clamp(core::dot(x - a, d) / dd, 0.0, 1.0) : 0.0;
  return core::distance(x, a + d * s);
}

// Ends exact, parameters strictly increasing, every point on the curve and
// every chord within the tolerance of the curve at its parameter midpoint.
template <core::PointType P>
void expect_sound_division(const std::function<P(double)>& curve, const Division<P>& division,
                           double t0, double t1, double tol) {
  ASSERT_EQ(division.params.size(), division.points.size());
  // front() and back() below need a non-empty list, so this has to be a fatal check. In a helper
  // it leaves only the helper; the calling test carries on with its next statement.
  ASSERT_GE(division.params.size(), 2u);
  EXPECT_EQ(division.params.front(), t0);
  EXPECT_EQ(division.params.back(), t1);
  EXPECT_EQ(division.points.front(), curve(t0));
  EXPECT_EQ(division.points.back(), curve(t1));
  // Written as i + 1 < size so that the unsigned arithmetic cannot wrap and the last point is
  // never taken as the start of a chord.
  for (std::size_t i = 0; i + 1 < division.params.size(); ++i) {
    ASSERT_LT(division.params[i], division.params[i + 1]) << "at " << i;
    EXPECT_EQ(division.points[i], curve(division.params[i]));
    // The division itself tested each chord at its off-centre probe, not here. Looking at the
    // parameter midpoint is therefore an independent check, and the reason the limit below carries
    // some slack.
    const P mid = curve((division.params[i] + division.params[i + 1]) * 0.5);
    EXPECT_LE(distance_to_segment(mid, division.points[i], division.points[i + 1]),
              tol * kMidpointSlack)
        << "segment " << i;
  }
}

// Ten knots and six control points make degree 10 − 6 − 1 = 3 over [0, 3]. The interior knots 1
// and 2 join three different polynomial pieces, so the splitting has to adapt to uneven curvature.
BsplineCurve<Point3> wavy_cubic() {
  return BsplineCurve<Point3>(KnotVec::from_vec({0, 0, 0, 0, 1, 2, 3, 3, 3, 3}),
                              {{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {3, 3, -1}, {4, 0, 2}, {5, 1, 0}});
}

TEST(AdaptiveCurveDivision, ChordsStayWithinToleranceAndEndsAreExact) {
  const auto circle = geometry::unit_circle();
  const auto cubic = wavy_cubic();
  const BsplineCurve<Point2> plane_cubic(KnotVec::from_vec({0, 0, 0, 0, 1, 1, 1, 1}),
                                         {{0, 0}, {1, 3}, {2, -3}, {3, 0}});
  for (const double tol : {1e-3, 1e-5}) {
    SCOPED_TRACE(tol);
    const auto circle_points = [&](double t) { return circle.evaluate(t); };
    const Division<Point3> on_circle = parameter_division(circle, 0.0, 1.0, tol);
    expect_sound_division<Point3>(circle_points, on_circle, 0.0, 1.0, tol);
    // The samples must lie on the circle to rounding accuracy whatever tol is: the tolerance
    // bounds the chords between samples, not the samples themselves.
    for (const Point3& p : on_circle.points) EXPECT_NEAR(core::magnitude(p.to_vec()), 1.0, 1e-12);

    expect_sound_division<Point3>([&](double t) { return cubic.evaluate(t); },
                                  parameter_division(cubic, 0.0, 3.0, tol), 0.0, 3.0, tol);
    // Starts at 0.25, inside the knot range, so the first point has to come from evaluating the
    // curve and cannot be its first control point.
    expect_sound_division<Point2>([&](double t) { return plane_cubic.evaluate(t); },
                                  parameter_division(plane_cubic, 0.25, 1.0, tol), 0.25, 1.0, tol);
  }
}

TEST(AdaptiveCurveDivision, FinerToleranceGivesMoreSamplesAndRepeatsExactly) {
  const auto circle = geometry::unit_circle();
  const Division<Point3> coarse = parameter_division(circle, 0.0, 1.0, 1e-3);
  const Division<Point3> fine = parameter_division(circle, 0.0, 1.0, 1e-5);
  // Chord error shrinks with the square of the step, so a tolerance 100 times finer asks for about
  // 10 times the chords. Halving reaches that only in powers of two, and the factor 5 leaves room
  // for it.
  EXPECT_GT(fine.points.size(), 5 * coarse.points.size());
  EXPECT_EQ(parameter_division(circle, 0.0, 1.0, 1e-5), fine);
  EXPECT_EQ(parameter_division(wavy_cubic(), 0.0, 3.0, 1e-4),
            parameter_division(wavy_cubic(), 0.0, 3.0, 1e-4));
}

TEST(AdaptiveCurveDivision, DegenerateRangesAndCurvesGiveTheirTwoEnds) {
  const auto circle = [](double t) { return Point3(std::cos(t), std::sin(t), 0.0); };
  const BsplineCurve<Point3> straight(KnotVec::bezier_knots(1), {{0, 0, 0}, {1, 2, 3}});
  // Finite at the two ends and NaN everywhere between, so the first probe yields a squared
  // deviation that is not finite. The interval must then stay one chord rather than split down to
  // the depth limit.
  const auto nan_inside = [](double t) {
    return t == 0.0 || t == 1.0 ? Point2(t, 0.0) : Point2(std::nan(""), 0.0);
  };
  struct Case {
    const char* name;
    Division<Point3> division;
    std::vector<double> params;
  };
  // Each row ends the recursion at once for its own reason: the midpoint of (1, 1) is 1 and that
  // of (2, 0) is 1, neither with t0 < m < t1; a degree-one spline coincides with its chord; and an
  // infinite tolerance exceeds every finite deviation.
  const Case cases[] = {
      {"empty range", adaptive_curve_division(circle, 1.0, 1.0, 1e-3), {1.0, 1.0}},
      {"backwards range", adaptive_curve_division(circle, 2.0, 0.0, 1e-3), {2.0, 0.0}},
      {"straight B-spline", parameter_division(straight, 0.0, 1.0, 1e-6), {0.0, 1.0}},
      {"infinite tolerance", adaptive_curve_division(circle, 0.0, 6.0, INFINITY), {0.0, 6.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.division.params, c.params);
    ASSERT_EQ(c.division.points.size(), 2u);
  }
  // Stands outside the table because it yields plane points, while Case holds a Division of space
  // points.
  EXPECT_EQ(adaptive_curve_division(nan_inside, 0.0, 1.0, 1e-3).params,
            (std::vector<double>{0.0, 1.0}));
}

TEST(AdaptiveCurveDivision, RefusesToleranceBelowTheFloor) {
  const auto line = [](double t) { return Point2(t, t * t); };
  // The floor is inclusive: 9.99e-7 lies just under it and stops, and 1e-6 itself is accepted
  // below. NaN stops too because it fails every ordered comparison.
  EXPECT_EQ(stop_text([&] { adaptive_curve_division(line, 0.0, 1.0, 9.99e-7); }), kToleranceStop);
  EXPECT_EQ(stop_text([&] { adaptive_curve_division(line, 0.0, 1.0, NAN); }), kToleranceStop);
  EXPECT_EQ(stop_text([&] { adaptive_curve_division(line, 0.0, 1.0, 1e-6); }), "<no stop>");
}

TEST(AdaptiveCurveDivision, SpentBudgetLeavesTheEndCoarse) {
  // Far more than 65536 splits would be needed at this radius.
  const auto huge_circle = [](double t) { return Point3(1e9 * std::cos(t), 1e9 * std::sin(t), 0); };
  // An arc of radius 1e9 meets a sagitta of 1e-6 with steps of about √(8e-15) ≈ 9e-8, so the full
  // turn would take tens of millions of chords.
  const Division<Point3> d = adaptive_curve_division(huge_circle, 0.0, kTwoPi, 1e-6);
  // Every split adds exactly one point to the two ends, so a fully spent budget gives 65536 + 2
  // points.
  ASSERT_EQ(d.points.size(), kDivisionSplitBudget + 2);
  EXPECT_EQ(d.params.back(), kTwoPi);
  const double first_step = d.params[1] - d.params[0];
  const double last_step = d.params[d.params.size() - 1] - d.params[d.params.size() - 2];
  // The left half alone uses up the budget, which leaves the right half as a single chord about π
  // long beside first steps that are tiny.
  EXPECT_GT(last_step, 1000.0 * first_step);
}

// Divisions at several tolerances from one subdivision are those of one
// subdivision per tolerance, bit for bit: coarser tolerances in any order
// (read off the recorded probes), a finer one after the first (divided on
// its own), a budget spent by the first (the others divided afresh) and
// degenerate ranges.
TEST(AdaptiveCurveDivisions, GiveTheDivisionOfEachToleranceAlone) {
  const auto circle = geometry::unit_circle();
  const BsplineCurve<Point3> wavy = wavy_cubic();
  const auto huge_circle = [](double t) { return Point3(1e4 * std::cos(t), 1e4 * std::sin(t), 0); };
  struct Case {
    const char* name;
    std::function<Point3(double)> curve;
    double t0, t1;
    std::vector<double> tols;
  };
  // What matters is how each tolerance compares with the first, not with its neighbour: in the
  // first row 8e-4 follows 3e-3 and also appears twice, yet all are coarser than 2e-4. For the
  // huge circle, radius 1e4 at 1e-6 needs steps near 2.8e-5, over 200000 chords, so the shared
  // budget runs out.
  const Case cases[] = {
      {"circle, coarser after", [&](double t) { return circle.evaluate(t); }, 0.0, 1.0,
       {2e-4, 8e-4, 3e-3, 8e-4}},
      {"wavy cubic, coarser after", [&](double t) { return wavy.evaluate(t); }, 0.0, 3.0,
       {1e-5, 4e-5, 0.5}},
      {"wavy cubic, finer after", [&](double t) { return wavy.evaluate(t); }, 0.0, 3.0,
       {4e-5, 1e-5}},
      {"budget spent by the first", huge_circle, 0.0, kTwoPi, {1e-6, 4e-6}},
      {"empty range", [&](double t) { return wavy.evaluate(t); }, 1.0, 1.0, {1e-3, 4e-3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Division<Point3>> together = adaptive_curve_divisions(c.curve, c.t0, c.t1, c.tols);
    // Fatal, since the loop below indexes together by the positions in tols; results must come
    // back in that order, one for each tolerance.
    ASSERT_EQ(together.size(), c.tols.size());
    for (std::size_t k = 0; k < c.tols.size(); ++k) {
      const Division<Point3> alone = adaptive_curve_division(c.curve, c.t0, c.t1, c.tols[k]);
      // Compares with a plain == so that a mismatch reports the two point counts instead of
      // printing thousands of points.
      EXPECT_TRUE(together[k] == alone) << "tolerance " << c.tols[k] << ": " << together[k].points.size()
                                        << " points against " << alone.points.size();
    }
  }
  EXPECT_TRUE(adaptive_curve_divisions(wavy, 0.0, 3.0, {}).empty());
  const BsplineCurve<Point3> cubic = wavy_cubic();
  // One bad tolerance stops the whole call, even in second place behind a valid one; no partial
  // list comes back.
  EXPECT_EQ(stop_text([&] { adaptive_curve_divisions(cubic, 0.0, 3.0, std::vector<double>{1e-3, 1e-7}); }),
            kToleranceStop);
  EXPECT_EQ(stop_text([&] { adaptive_curve_divisions(cubic, 0.0, 3.0, std::vector<double>{NAN, 1e-3}); }),
            kToleranceStop);
}

TEST(AdaptiveCurveDivision, IntervalsShareTheCallersBudget) {
  const auto circle = [](double t) { return Point2(std::cos(t), std::sin(t)); };
  std::uint64_t budget = 3;
  // The caller supplies both end points and a budget that is lowered in place. At 1e-6 all the
  // intervals reached here are far too coarse, so the splits fall at π, π/2 and π/4 and then the
  // budget of 3 is gone.
  const Division<Point2> d =
      subdivide_curve_interval(circle, 0.0, kTwoPi, circle(0.0), circle(kTwoPi), 1e-6, 100, budget);
  EXPECT_EQ(budget, 0u);
  EXPECT_EQ(d.points.size(), 5u);
  // Depth first, left first: the three splits all land in the first half.
  EXPECT_EQ(d.params, (std::vector<double>{0.0, kTwoPi / 8, kTwoPi / 4, kTwoPi / 2, kTwoPi}));
}

TEST(AdaptiveCurveDivision, ProbeFractionComesFromTheChordMidpointHash) {
  // A parabola y = x² over [−1, 1]: chord midpoint (0, 1), probe fraction p,
  // deviation at the probe 4p(1 − p). A tolerance just above it keeps the
  // chord, just below it splits.
  const auto parabola = [](double t) { return Point2(t, t * t); };
  // Repeats the division's own expression, operation for operation, to land on the same probe. For
  // a hash of 0, p = 0.4, the probe parameter is −0.2 and the deviation is 1 − 0.04 = 0.96,
  // matching 4·0.4·0.6.
  const double p = (0.2 * geometry::point_hash(Point2(0.0, 1.0)) + (-0.1)) + 0.5;
  const double probe_t = 1.0 * p + (1.0 - p) * -1.0;
  const double deviation = 1.0 - probe_t * probe_t;
  // A margin of one part in a thousand each way absorbs rounding, yet is narrow enough that a
  // different probe fraction would generally change the outcome.
  EXPECT_EQ(adaptive_curve_division(parabola, -1.0, 1.0, deviation * 1.001).points.size(), 2u);
  EXPECT_GT(adaptive_curve_division(parabola, -1.0, 1.0, deviation * 0.999).points.size(), 2u);
}

TEST(AdaptiveCurveDivision, RaisedCancellationUnwindsAtTheFirstSplit) {
  const CancelToken token = CancelToken::make();
  token.cancel();
  // The token is raised before the scope makes it current for this thread, so the very first poll
  // finds it cancelled.
  const CancelScope scope(token);
  const auto circle = [](double t) { return Point2(std::cos(t), std::sin(t)); };
  EXPECT_THROW(adaptive_curve_division(circle, 0.0, kTwoPi, 1e-3), Cancelled);
  // No split, no checkpoint.
  EXPECT_NO_THROW(adaptive_curve_division(circle, 0.0, 1e-9, 1e-3));
}

// ------------------------------------------------------------ closed forms

TEST(LineDivision, GivesTheTwoEndSamplesWhateverTheTolerance) {
  const geometry::Line<Point3> line{{1, 0, 0}, {3, 2, 0}};
  // Parameters are not clamped to the segment: 0.5 gives the middle (2, 1, 0), and 2.0 runs on
  // past the second end to (5, 4, 0).
  const Division<Point3> d = line_division(line, 0.5, 2.0);
  EXPECT_EQ(d.params, (std::vector<double>{0.5, 2.0}));
  EXPECT_EQ(d.points, (std::vector<Point3>{{2, 1, 0}, {5, 4, 0}}));
}

TEST(PolylineDivision, VisitsTheWholeParametersBetweenTheEnds) {
  const geometry::Polyline<Point2> square{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
  struct Case {
    double a, b;
    std::vector<double> params;
    std::vector<Point2> points;
  };
  // From 0.5 to 2.5 the integer parts are 0 and 2, so vertices 1 and 2 fall between the ends. From
  // 0 to 3 the whole end is listed once as a vertex and once as b. Backwards, from 2.5 to 0.5, no
  // whole parameter qualifies and just the two ends remain.
  const Case cases[] = {
      {0.0, 3.0, {0, 1, 2, 3, 3}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 1}}},
      {0.5, 2.5, {0.5, 1, 2, 2.5}, {{0.5, 0}, {1, 0}, {1, 1}, {0.5, 1}}},
      {2.5, 0.5, {2.5, 0.5}, {{0.5, 1}, {0.5, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    const Division<Point2> d = polyline_division(square, c.a, c.b);
    EXPECT_EQ(d.params, c.params);
    EXPECT_EQ(d.points, c.points);
  }
}

TEST(PolylineDivision, RefusesWholeParametersWithoutAVertex) {
  const geometry::Polyline<Point3> three{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}};
  // The message names the upper index 5, not 3, the first one without a vertex.
  EXPECT_EQ(stop_text([&] { polyline_division(three, 0.0, 5.0); }),
            "index out of bounds: the len is 3 but the index is 5");
  // Truncation goes toward zero, so −2.5 becomes −2 and the first whole parameter visited is −1.
  EXPECT_EQ(stop_text([&] { polyline_division(three, -2.5, 1.0); }),
            "index out of bounds: the len is 3 but the index is -1");
  // 1e300 does not fit a 64-bit integer; the conversion saturates at its largest value, which the
  // message then shows.
  EXPECT_EQ(stop_text([&] { polyline_division(three, 0.0, 1e300); }),
            "index out of bounds: the len is 3 but the index is 9223372036854775807");
}

TEST(UnitCircleDivision, EqualStepsWithinTheSagitta) {
  struct Case {
    double tol;
    std::size_t segments;
  };
  // For 0.01, θ = acos(0.99) ≈ 0.1415 and 2π/(2θ) ≈ 22.2, truncated to 22, plus one makes 23. An
  // infinite tolerance is capped at 0.8: θ ≈ 1.369 and 2.29 becomes 2, plus one makes 3, so a full
  // turn never collapses to a single chord.
  for (const Case c : {Case{0.01, 23}, Case{0.001, 71}, Case{INFINITY, 3}, Case{1e-6, 2222}}) {
    SCOPED_TRACE(c.tol);
    const Division<Point3> d = unit_circle_division<Point3>(0.0, kTwoPi, c.tol);
    ASSERT_EQ(d.params.size(), c.segments + 1);
    EXPECT_EQ(d.params.front(), 0.0);
    EXPECT_EQ(d.params.back(), kTwoPi);
    const double half_step = (d.params[1] - d.params[0]) / 2.0;
    // The sagitta of a unit arc is 1 − cos of half its angle. With 23 steps that half angle is
    // π/23 ≈ 0.137, giving about 0.0093 against the allowed 0.01.
    EXPECT_LE(1.0 - std::cos(half_step), std::min(c.tol, 0.8) * (1.0 + 1e-12));
    for (std::size_t i = 0; i < d.params.size(); ++i)
      EXPECT_EQ(d.points[i], Point3(std::cos(d.params[i]), std::sin(d.params[i]), 0.0));
  }
}

TEST(UnitCircleDivision, RefusesFineTolerancesAndEndlessRanges) {
  EXPECT_EQ(stop_text([] { unit_circle_division<Point2>(0.0, 1.0, 5e-7); }), kToleranceStop);
  // The range would need about 3.5e9 steps. The number in the message is the limit on k plus one,
  // as k + 1 steps are produced.
  EXPECT_EQ(stop_text([] { unit_circle_division<Point2>(0.0, 1e9, 0.01); }),
            "circle division would need more than 262145 steps");
  // A backwards range is no error: the negative quotient counts as k = 0, leaving one step between
  // the ends.
  EXPECT_EQ(unit_circle_division<Point2>(1.0, 0.0, 0.01).params, (std::vector<double>{1.0, 0.0}));
}

// ------------------------------------------------------------ placed conics

SpaceConic space_conic(UnitConic kind, std::pair<double, double> range, const Matrix4& m,
                       bool orientation = true) {
  return SpaceConic{TrimmedCurve<UnitConic>{kind, range}, m, orientation};
}

TEST(PlacedConicDivision, ScaledCircleDividesWithTheScaledTolerance) {
  const Matrix4 m = Matrix4::from_translation({1, 2, 3}) * Matrix4::from_scale(2.0);
  const Division<Point3> placed =
      placed_conic_division(space_conic(UnitConic::Ellipse, {0, kTwoPi}, m), 0.0, kTwoPi, 0.02);
  const Division<Point3> unit = unit_circle_division<Point3>(0.0, kTwoPi, 0.01);
  // Doubling and halving are exact in binary, so 0.02 / 2 is the very double written as 0.01 and
  // the parameters can be compared by equality. The translation must not affect the tolerance.
  EXPECT_EQ(placed.params, unit.params);
  for (std::size_t i = 0; i < unit.points.size(); ++i)
    EXPECT_EQ(placed.points[i], core::transform_point(m, unit.points[i]));
}

TEST(PlacedConicDivision, ReversedConicRunsFromTheRangeStartAgain) {
  const Matrix4 m = Matrix4::from_nonuniform_scale(1.0, 2.0, 1.0);
  for (const UnitConic kind : {UnitConic::Ellipse, UnitConic::Hyperbola, UnitConic::Parabola}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const SpaceConic conic = space_conic(kind, {0.0, 2.0}, m, false);
    // Over the stored range [0, 2] the parameters 0.5 to 2 correspond to 1.5 down to 0 on the unit
    // conic. That part is divided upward, so both lists have to be turned round and the parameters
    // mirrored, or the order check below fails.
    const Division<Point3> d = placed_conic_division(conic, 0.5, 2.0, 1e-4);
    EXPECT_EQ(d.params.front(), 0.5);
    EXPECT_EQ(d.params.back(), 2.0);
    for (std::size_t i = 0; i < d.params.size(); ++i) {
      if (i + 1 < d.params.size()) {
        ASSERT_LT(d.params[i], d.params[i + 1]);
      }
      // The reversed conic's point at t is the unit conic's at 2 − t.
      const core::Vector2 xy = geometry::unit_conic_derivative(kind, 0, 2.0 - d.params[i]);
      const Point3 expected = core::transform_point(m, Point3(xy.x, xy.y, 0.0));
      // Allows for rounding, because mirroring a parameter there and back need not restore the
      // same bits.
      EXPECT_LE(core::distance(d.points[i], expected), 1e-12);
    }
  }
}

TEST(PlacedConicDivision, SingularPlacementsAndLocalTolerances) {
  const SpaceConic flat = space_conic(UnitConic::Ellipse, {0, 1}, Matrix4::from_scale(0.0));
  EXPECT_EQ(stop_text([&] { placed_conic_division(flat, 0.0, 1.0, 0.1); }),
            "transform matrix must be invertible!");
  EXPECT_FALSE(try_placed_conic_division(flat, 0.0, 1.0, 0.1));

  // A half-size placement doubles the tolerance in the conic's coordinates.
  const SpaceConic half = space_conic(UnitConic::Parabola, {0, 1}, Matrix4::from_scale(0.5));
  // 6e-7 / 0.5 = 1.2e-6 passes the floor, while 4e-7 / 0.5 = 8e-7 does not, although both are
  // below 1e-6 as passed in.
  EXPECT_TRUE(try_placed_conic_division(half, 0.0, 1.0, 6e-7));
  EXPECT_FALSE(try_placed_conic_division(half, 0.0, 1.0, 4e-7));
  EXPECT_EQ(stop_text([&] { placed_conic_division(half, 0.0, 1.0, 4e-7); }), kToleranceStop);

  // In a parameter plane the scale is the largest of the three column norms
  // (the third row takes part in them, though not in placing points); a
  // shrinking placement accepts a tolerance below 1e-6.
  const PlaneConic plane_half{TrimmedCurve<UnitConic>{UnitConic::Ellipse, {0, kTwoPi}},
                              Matrix3::from_cols({0.5, 0, 0}, {0, 0.25, 0}, {3, 4, 0.5}), true};
  // The first two columns have norms 0.5 and 0.25; removing their directions from (3, 4, 0.5)
  // leaves (0, 0, 0.5). The largest is 0.5, so the local tolerance is 1.2e-6; the offset (3, 4)
  // must not count as scale.
  const auto d = try_placed_conic_division(plane_half, 0.0, kTwoPi, 6e-7);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->params, unit_circle_division<Point2>(0.0, kTwoPi, 1.2e-6).params);
  // The conic starts at (1, 0), which the placement takes to (0.5 + 3, 0 + 4).
  EXPECT_EQ(d->points.front(), Point2(3.5, 4.0));
  // The second column is twice the first, so nothing remains of it once the first direction is
  // removed, and the placement counts as singular despite its sound third column.
  const PlaneConic plane_flat{TrimmedCurve<UnitConic>{UnitConic::Ellipse, {0, 1}},
                              Matrix3::from_cols({1, 0, 0}, {2, 0, 0}, {0, 0, 1}), true};
  EXPECT_FALSE(try_placed_conic_division(plane_flat, 0.0, 1.0, 0.1));
}

}  // namespace
}  // namespace vantorel::kernel::traits
