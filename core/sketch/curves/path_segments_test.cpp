/*
 * Checks the conversion of curves to segment chains and the geometry helpers beneath it. Exact
 * cases compare segment counts, kinds and points with values worked out by hand. Fitted cases walk
 * the chain with chain_deviation, which takes each segment's start from the end of the one before
 * and compares the result with the tolerance.
 */
#include "core/sketch/curves/path_segments.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vantorel::core::sketch {
namespace {

constexpr double kPi = 3.141592653589793;

void expect_point(Point2 a, Point2 b, double tol = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
}

// The largest distance from the curve's samples to the chain starting at its start.
double chain_deviation(const Curve2d& c, const std::vector<PathSegment>& segs) {
  double worst = 0.0;
  for (const CurveSample& s : c.tessellate(1e-4)) {
    Point2 cur = c.point_at(0.0);
    double best = 1e300;
    for (const PathSegment& seg : segs) {
      best = std::min(best, path_segment_distance(s.point, cur, seg));
      cur = seg.end();
    }
    worst = std::max(worst, best);
  }
  return worst;
}

TEST(CurvePathSegments, CirclesSplitIntoHalvesAndQuarterArcsStayOne) {
  // A full turn needs two pieces: the first passes the quarter point (0,1) and ends at (−1,0).
  const Curve2d circle{Curve2d::Arc{1.0, 0.0, kFullTurn, {0, 0}}};
  const auto segs = curve_arc_segments(circle, 1e-3);
  ASSERT_EQ(segs.size(), 2u);
  const auto& first = std::get<PathSegment::Arc>(segs[0].kind);
  expect_point(first.through, {0, 1});
  expect_point(first.to, {-1, 0});
  // A quarter turn fits in one piece, whose through point is at 45 degrees.
  const auto quarter = curve_arc_segments(Curve2d{Curve2d::Arc{1.0, 0.0, kPi / 2, {0, 0}}}, 1e-3);
  ASSERT_EQ(quarter.size(), 1u);
  expect_point(std::get<PathSegment::Arc>(quarter[0].kind).through, {std::sqrt(0.5), std::sqrt(0.5)});
}

TEST(CurvePathSegments, StraightBeziersBecomeLinesAndOthersStayExactCubics) {
  const BezierSegment straight{{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {3, 0, 1}};
  // All four points are collinear, but the one at x = 4 projects past the chord's end at 3.
  const BezierSegment overshoot{{0, 0, 1}, {4, 0, 1}, {2, 0, 1}, {3, 0, 1}};
  EXPECT_TRUE(bezier_is_straight(straight));
  EXPECT_FALSE(bezier_is_straight(overshoot));
  // Start and end coincide, so there is no chord to compare with.
  EXPECT_FALSE(bezier_is_straight({{0, 0, 1}, {1, 1, 1}, {0, 0, 1}}));
  const auto line = curve_path_segments(Curve2d{Curve2d::Bezier{{straight}}}, 1e-3);
  ASSERT_EQ(line.size(), 1u);
  EXPECT_EQ(line[0], (PathSegment{PathSegment::Line{{3, 0}}}));
  const auto cubic = curve_path_segments(Curve2d{Curve2d::Bezier{{overshoot}}}, 1e-3);
  ASSERT_EQ(cubic.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<PathSegment::Cubic>(cubic[0].kind));

  // A parabola is elevated exactly; a rational conic becomes lines and arcs.
  const auto quad = curve_path_segments(Curve2d{Curve2d::Bezier{{{{0, 0, 1}, {3, 3, 1}, {6, 0, 1}}}}}, 1e-3);
  ASSERT_EQ(quad.size(), 1u);
  const auto& c = std::get<PathSegment::Cubic>(quad[0].kind);
  expect_point(c.c1, {2, 2});
  expect_point(c.c2, {4, 2});
  // The middle point is stored multiplied by its weight: it stands at (3,3) with weight 3/7, which
  // rules out the exact cubic route.
  const double w = 0.3 / 0.7;
  const Curve2d conic{Curve2d::Bezier{{{{0, 0, 1}, {3 * w, 3 * w, w}, {6, 0, 1}}}}};
  const auto arcs = curve_path_segments(conic, 1e-4);
  for (const PathSegment& s : arcs) EXPECT_FALSE(std::holds_alternative<PathSegment::Cubic>(s.kind));
  // Twice the tolerance is allowed, as the fit checks only a few points of each interval while
  // this measures at denser curve samples.
  EXPECT_LE(chain_deviation(conic, arcs), 2e-4);
  expect_point(arcs.back().end(), {6, 0});
}

TEST(CurveArcSegments, EllipsesFitByBiarcsWithinTheTolerance) {
  const Curve2d ellipse{Curve2d::Ellipse{0.0, kFullTurn, {1, 2}, {5, 0}, {0, 2}}};
  for (double tol : {1e-2, 1e-4}) {
    const auto segs = curve_arc_segments(ellipse, tol);
    // Eight starting intervals with two arcs each make at least 16 segments, even at the looser
    // tolerance.
    EXPECT_GE(segs.size(), 16u);
    EXPECT_LE(chain_deviation(ellipse, segs), 2 * tol);
    expect_point(segs.back().end(), ellipse.point_at(1.0), 1e-9);
  }
}

TEST(CurveArcSegments, DegeneratePiecesYieldLinesOrNothing) {
  // A Line curve yields its segment even at zero length, whereas a Bézier piece of zero length is
  // dropped.
  EXPECT_EQ(curve_arc_segments(Curve2d{Curve2d::Line{{1, 1}, {1, 1}}}, 1e-3).size(), 1u);
  const Curve2d point_chain{Curve2d::Bezier{{{{1, 1, 1}, {1, 1, 1}}}}};
  EXPECT_TRUE(curve_arc_segments(point_chain, 1e-3).empty());
  // The ends coincide, so the biarc fit returns nothing; the exact route still keeps the piece as
  // a cubic.
  const Curve2d loop{Curve2d::Bezier{{{{0, 0, 1}, {1, 1, 1}, {2, 0, 1}, {0, 0, 1}}}}};
  EXPECT_TRUE(curve_arc_segments(loop, 1e-3).empty());
  EXPECT_EQ(curve_path_segments(loop, 1e-3).size(), 1u);
}

TEST(ArcFromTangent, BendsTowardTheEndOrRunsStraight) {
  // The centre is (0,1) with radius 1, and the through point lies halfway along the quarter turn,
  // at −45 degrees from the centre.
  const PathSegment up = arc_from_tangent({0, 0}, {1, 0}, {1, 1});
  expect_point(std::get<PathSegment::Arc>(up.kind).through,
               {std::sqrt(0.5), 1 - std::sqrt(0.5)});
  // The mirror image: the signed radius is −1, so the centre is (0,−1) and the arc runs clockwise.
  const PathSegment down = arc_from_tangent({0, 0}, {1, 0}, {1, -1});
  expect_point(std::get<PathSegment::Arc>(down.kind).through,
               {std::sqrt(0.5), -(1 - std::sqrt(0.5))});
  EXPECT_EQ(arc_from_tangent({0, 0}, {1, 0}, {5, 0}), (PathSegment{PathSegment::Line{{5, 0}}}));
}

TEST(PathSegmentDistance, MeasuresToArcsInsideAndOutsideTheirSweep) {
  const PathSegment half{PathSegment::Arc{{0, 1}, {-1, 0}}};
  // Within the sweep: 3 from the centre less the radius 1.
  EXPECT_NEAR(path_segment_distance({0, 3}, {1, 0}, half), 2.0, 1e-12);
  // Below the half circle the point is outside the sweep, so the nearer end counts: √(1² + 2²).
  EXPECT_NEAR(path_segment_distance({0, -2}, {1, 0}, half), std::sqrt(5.0), 1e-12);
  // Same ends as the upper half; only the through point selects the lower one.
  const PathSegment clockwise{PathSegment::Arc{{0, -1}, {-1, 0}}};
  EXPECT_NEAR(path_segment_distance({0, -3}, {1, 0}, clockwise), 2.0, 1e-12);
  EXPECT_NEAR(path_segment_distance({3, 4}, {0, 0}, PathSegment{PathSegment::Line{{0, 0}}}), 5.0,
              1e-12);
}

}  // namespace
}  // namespace vantorel::core::sketch
