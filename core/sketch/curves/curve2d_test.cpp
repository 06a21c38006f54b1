/*
 * Checks the planar curve type against values worked out by hand: parameter mapping, tessellation
 * counts, tangents, lengths, boxes, closest points and sub-curves. The inputs are small shapes
 * whose answers follow from plain geometry, such as unit squares and circles. Exact comparison is
 * used where the expected doubles should come out bit for bit, a tolerance elsewhere.
 */
#include "core/sketch/curves/curve2d.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vantorel::core::sketch {
namespace {

constexpr double kPi = 3.141592653589793;

// With weight 1 the stored wx and wy equal the Cartesian coordinates, so tests can compare control
// points directly.
BezierSegment line_segment(Point2 a, Point2 b) { return {{a.x, a.y, 1.0}, {b.x, b.y, 1.0}}; }

// Three sides of the unit square, open on the left. With n = 3 the joints lie at t = 1/3 and t =
// 2/3.
Curve2d three_segment_chain() {
  return Curve2d{Curve2d::Bezier{{line_segment({0, 0}, {1, 0}), line_segment({1, 0}, {1, 1}),
                                  line_segment({1, 1}, {0, 1})}}};
}

void expect_point(Point2 actual, Point2 expected, double tol = 1e-12) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
}

TEST(Curve2d, ChainParameterIsSpreadEvenlyAndClampedWhileLinesExtrapolate) {
  const Curve2d chain = three_segment_chain();
  // t = 1 gives s = 3, one past the last segment index, and must still yield the end of segment 2.
  // Beyond 1 a chain stays at that end, while a line carries on: 0 + 1.5·2 = 3.
  expect_point(chain.point_at(1.0), {0, 1});
  expect_point(chain.point_at(1.0 / 3.0), {1, 0});
  expect_point(chain.point_at(1.5), {0, 1});
  const Curve2d line{Curve2d::Line{{0, 0}, {2, 0}}};
  expect_point(line.point_at(1.5), {3, 0});
  // The derivative of a chain is n times the segment's.
  expect_point(chain.derivative(0.5), {0, 3});
}

TEST(Curve2d, RationalQuadraticTracesAQuarterCircle) {
  // A middle weight of cos 45° turns the quadratic with Cartesian control points (1,0), (1,1),
  // (0,1) into an exact quarter of the unit circle.
  const double w = std::sqrt(0.5);
  const BezierSegment quarter{{1, 0, 1}, {w, w, w}, {0, 1, 1}};
  for (double u : {0.0, 0.2, 0.5, 0.9, 1.0}) {
    const Point2 p = rational_bezier_point(quarter, u);
    EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-12);
    const Point2 d = rational_bezier_derivative(quarter, u);
    EXPECT_NEAR(p.x * d.x + p.y * d.y, 0.0, 1e-12);  // tangent to the circle
  }
  // Each half runs over its own [0, 1], so u = 0.5 on the right half is 0.5 + 0.5·0.5 = 0.75 on
  // the whole.
  const auto [left, right] = split_bezier(quarter, 0.5);
  expect_point(rational_bezier_point(left, 1.0), rational_bezier_point(quarter, 0.5));
  expect_point(rational_bezier_point(right, 0.5), rational_bezier_point(quarter, 0.75));
  EXPECT_EQ(de_casteljau_levels(quarter, 0.3).size(), 3u);
}

TEST(Curve2d, ArcAndEllipseSampleCountsFollowTheSagitta) {
  struct Case {
    Curve2d curve;
    double tol;
    std::size_t samples;
  };
  // Samples are one more than the pieces: 3 stands for two pieces, 4097 for the cap of 4096.
  const Case cases[] = {
      {Curve2d{Curve2d::Arc{1.0, 0.0, kFullTurn, {0, 0}}}, 1.0, 3},     // θ = π/2, n = 2
      {Curve2d{Curve2d::Arc{1.0, 0.0, 0.0005, {0, 0}}}, 1e-3, 3},       // n = 1 raised to 2
      {Curve2d{Curve2d::Arc{1e6, 0.0, 1e6, {0, 0}}}, 1e-9, 4097},       // capped
      {Curve2d{Curve2d::Ellipse{0.0, kPi / 2, {0, 0}, {10, 0}, {0, 1e-9}}}, 1.0, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(c.curve.tessellate(c.tol).size(), c.samples);
  const auto circle = Curve2d{Curve2d::Arc{1.0, 0.0, kFullTurn, {0, 0}}}.tessellate(1.0);
  EXPECT_EQ(circle[1].t, 0.5);
}

TEST(Curve2d, BezierTessellationEmitsEachSegmentEndOnceInOrder) {
  const Curve2d chain = three_segment_chain();
  // Two rounds of halving give four pieces per side, and straight sides need no more: 1 start +
  // 3·4 ends = 13. A joint emitted twice would repeat its t and fail the strict comparison below.
  const std::vector<CurveSample> s = chain.tessellate(0.1);
  EXPECT_EQ(s.front().t, 0.0);
  EXPECT_EQ(s.back().t, 1.0);
  EXPECT_EQ(s.size(), 1u + 3u * 4u);  // depths 0 and 1 always split
  for (std::size_t i = 1; i < s.size(); ++i) EXPECT_LT(s[i - 1].t, s[i].t);
}

TEST(Curve2d, TangentFallsBackToDifferencesAtCusps) {
  // The first two control points coincide, so the derivative at t = 0 vanishes and the direction
  // has to come from nearby points. The next case mirrors this at t = 1; a single point has no
  // direction at all and yields (1, 0).
  const Curve2d cusp{Curve2d::Bezier{{{{0, 0, 1}, {0, 0, 1}, {1, 0, 1}}}}};
  expect_point(cusp.tangent_at(0.0), {1, 0});
  const Curve2d back{Curve2d::Bezier{{{{0, 0, 1}, {1, 0, 1}, {1, 0, 1}}}}};
  expect_point(back.tangent_at(1.0), {1, 0});
  const Curve2d dot{Curve2d::Bezier{{{{2, 2, 1}}}}};
  expect_point(dot.tangent_at(0.3), {1, 0});
}

TEST(Curve2d, LengthSizeAndBoxOfEachKind) {
  const Curve2d arc{Curve2d::Arc{2.0, 0.0, -kPi, {0, 0}}};
  // Length uses the magnitude of the sweep, 2·π, although this arc runs clockwise. Size is the
  // diameter, even for half a circle.
  EXPECT_DOUBLE_EQ(arc.length(), 2.0 * kPi);
  EXPECT_DOUBLE_EQ(arc.size(), 4.0);
  const Curve2d straight{Curve2d::Bezier{{line_segment({0, 0}, {3, 4})}}};
  EXPECT_NEAR(straight.length(), 5.0, 1e-9);
  const Box2 box = Curve2d{Curve2d::Arc{1.0, 0.0, kFullTurn, {5, 5}}}.bounding_box();
  EXPECT_NEAR(box.min_x, 4.0, 1e-3);
  EXPECT_NEAR(box.max_y, 6.0, 3e-3);
  const Curve2d ellipse{Curve2d::Ellipse{0.0, kFullTurn, {0, 0}, {3, 0}, {0, 1}}};
  EXPECT_DOUBLE_EQ(ellipse.size(), 6.0);
  // The circumference of an ellipse with semi-axes 3 and 1, which has no elementary closed form.
  EXPECT_NEAR(ellipse.length(), 13.364893220555258, 1e-3);
}

TEST(Curve2d, ClosestParamFindsInteriorAndEndPoints) {
  const Curve2d arc{Curve2d::Arc{1.0, 0.0, kPi, {0, 0}}};
  // (0, 2) lies straight above the centre, so the nearest point is (0, 1) at angle π/2, half of
  // the sweep. The distance is flat around its minimum: an error of 1e-7 in t shifts it by only
  // about 1e-13, hence the two tolerances.
  const ClosestParam mid = arc.closest_param({0, 2});
  EXPECT_NEAR(mid.t, 0.5, 1e-7);
  EXPECT_NEAR(mid.distance, 1.0, 1e-12);
  const Curve2d line{Curve2d::Line{{0, 0}, {1, 0}}};
  // The search stays within [0, 1] although point_at extrapolates lines.
  const ClosestParam past = line.closest_param({3, 0});
  EXPECT_EQ(past.t, 1.0);
  EXPECT_DOUBLE_EQ(past.distance, 2.0);
}

TEST(Curve2d, SubCurvesKeepTheKindAndWrapClosedCurves) {
  const Curve2d circle{Curve2d::Arc{1.0, 0.0, kFullTurn, {0, 0}}};
  // From 0.75 over the end to 0.25 is half a turn: the start angle is 0.75·2π = 1.5π and the sweep
  // 0.5·2π = π.
  const Curve2d wrapped_arc = circle.sub_curve(0.75, 0.25);
  const auto& piece = std::get<Curve2d::Arc>(wrapped_arc.kind);
  EXPECT_DOUBLE_EQ(piece.start_angle, 1.5 * kPi);
  EXPECT_DOUBLE_EQ(piece.sweep, kPi);

  const Curve2d two{Curve2d::Bezier{{line_segment({0, 0}, {1, 0}), line_segment({1, 0}, {1, 1})}}};
  // The cut falls exactly on the joint, which must not leave an empty piece of the second segment
  // behind.
  const Curve2d first = two.sub_curve(0.0, 0.5);
  ASSERT_EQ(std::get<Curve2d::Bezier>(first.kind).segments.size(), 1u);
  EXPECT_EQ(std::get<Curve2d::Bezier>(first.kind).segments[0], line_segment({0, 0}, {1, 0}));

  const Curve2d middle = two.sub_curve(0.25, 0.75);
  expect_point(middle.point_at(0.0), {0.5, 0});
  expect_point(middle.point_at(1.0), {1, 0.5});
  // Wrapping does not need the chain to be closed: the last half of the second segment is followed
  // by the first half of the first.
  const Curve2d wrapped = two.sub_curve(0.75, 0.25);
  EXPECT_EQ(std::get<Curve2d::Bezier>(wrapped.kind).segments.size(), 2u);
  // An empty range still gives one segment, with coinciding points, because a chain must hold at
  // least one.
  const Curve2d empty = two.sub_curve(0.3, 0.3);
  const auto& degenerate = std::get<Curve2d::Bezier>(empty.kind);
  ASSERT_EQ(degenerate.segments.size(), 1u);
  EXPECT_EQ(degenerate.segments[0][0], degenerate.segments[0][1]);
}

TEST(DehomogenizePoints, DividesByTheWeight) {
  EXPECT_EQ(dehomogenize_points({{2, 4, 2}}), (std::vector<Point2>{{1, 2}}));
  EXPECT_TRUE(dehomogenize_points({}).empty());
}

}  // namespace
}  // namespace vantorel::core::sketch
