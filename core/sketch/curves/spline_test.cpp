#include "core/sketch/curves/spline.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vantorel::core::sketch {
namespace {

using part::SketchPoint;

const BezierSegment& segment(const Curve2d& c, std::size_t i) {
  return std::get<Curve2d::Bezier>(c.kind).segments.at(i);
}
std::size_t segment_count(const Curve2d& c) {
  return std::get<Curve2d::Bezier>(c.kind).segments.size();
}

part::SplineEntity control(std::vector<SketchPoint> pts) {
  part::SplineEntity e;
  e.id = "s1";
  e.kind = part::SplineKind::kControl;
  e.points = std::move(pts);
  return e;
}

TEST(FitSpline, TwoPointsGiveAStraightCubicAtThirds) {
  auto c = fit_spline_through_points({{0, 0}, {3, 0}}, false, std::nullopt, std::nullopt);
  ASSERT_TRUE(c);
  EXPECT_EQ(segment(*c, 0), (BezierSegment{{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {3, 0, 1}}));
}

TEST(FitSpline, PassesThroughEveryPointAndHonoursHandles) {
  const std::vector<Point2> pts{{0, 0}, {1, 2}, {3, 3}, {4, 0}, {7, 1}};
  auto c = fit_spline_through_points(pts, false, Point2{0.5, 0.5}, Point2{-1, 0});
  ASSERT_TRUE(c);
  ASSERT_EQ(segment_count(*c), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(segment(*c, i).front(), (HomogeneousPoint{pts[i].x, pts[i].y, 1}));
    EXPECT_EQ(segment(*c, i).back(), (HomogeneousPoint{pts[i + 1].x, pts[i + 1].y, 1}));
  }
  EXPECT_EQ(segment(*c, 0)[1], (HomogeneousPoint{0.5, 0.5, 1}));
  EXPECT_EQ(segment(*c, 3)[2], (HomogeneousPoint{6, 1, 1}));
}

// C1 and C2 at a joint of segments i and i + 1 (each over its own chord).
void expect_smooth_joint(const BezierSegment& a, const BezierSegment& b, double ha, double hb) {
  const double d1ax = 3 * (a[3].wx - a[2].wx) / ha;
  const double d1bx = 3 * (b[1].wx - b[0].wx) / hb;
  EXPECT_NEAR(d1ax, d1bx, 1e-9);
  const double d2ax = 6 * (a[3].wx - 2 * a[2].wx + a[1].wx) / (ha * ha);
  const double d2bx = 6 * (b[2].wx - 2 * b[1].wx + b[0].wx) / (hb * hb);
  EXPECT_NEAR(d2ax, d2bx, 1e-6);
}

TEST(FitSpline, ClosedSquareIsSymmetricAndSmoothAtTheSeam) {
  auto c = fit_spline_through_points({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true, std::nullopt,
                                     std::nullopt);
  ASSERT_TRUE(c);
  ASSERT_EQ(segment_count(*c), 4u);
  expect_smooth_joint(segment(*c, 3), segment(*c, 0), 0.25, 0.25);
  expect_smooth_joint(segment(*c, 0), segment(*c, 1), 0.25, 0.25);
  const Point2 a = c->point_at(0.125);
  const Point2 b = c->point_at(0.375);
  EXPECT_NEAR(a.y, -(b.x - 1.0), 1e-12);  // a quarter turn maps one side onto the next
}

TEST(FitSpline, LongUnevenChainsSolveWithPivoting) {
  // Chords alternating by a factor 100 make the pivot search swap rows.
  std::vector<Point2> pts;
  double x = 0.0;
  for (int i = 0; i < 2000; ++i) {
    pts.push_back({x, (i % 3) * 0.5});
    x += i % 2 ? 100.0 : 1.0;
  }
  for (bool closed : {false, true}) {
    auto c = fit_spline_through_points(pts, closed, std::nullopt, std::nullopt);
    ASSERT_TRUE(c);
    const std::size_t m = segment_count(*c);
    for (std::size_t i = 0; i + 1 < m; ++i) {
      const BezierSegment& a = segment(*c, i);
      const BezierSegment& b = segment(*c, i + 1);
      // Tangent continuity: the joint's neighbours are collinear with it.
      const double cross = (a[3].wx - a[2].wx) * (b[1].wy - b[0].wy) -
                           (a[3].wy - a[2].wy) * (b[1].wx - b[0].wx);
      ASSERT_NEAR(cross, 0.0, 1e-6) << i;
    }
  }
}

TEST(ControlSpline, DefaultDegreesKnotsAndWeights) {
  auto line = spline_entity_curve(control({{0, 0}, {2, 0}}));
  ASSERT_TRUE(line);
  EXPECT_EQ(segment(*line, 0).size(), 2u);
  auto cubic = spline_entity_curve(control({{0, 0}, {1, 1}, {2, 1}, {3, 0}}));
  ASSERT_TRUE(cubic);
  EXPECT_EQ(segment(*cubic, 0), (BezierSegment{{0, 0, 1}, {1, 1, 1}, {2, 1, 1}, {3, 0, 1}}));
  auto two = spline_entity_curve(control({{0, 0}, {1, 1}, {2, 1}, {3, 0}, {4, 2}}));
  ASSERT_TRUE(two);
  EXPECT_EQ(segment_count(*two), 2u);
  EXPECT_EQ(two->point_at(1.0), (Point2{4, 2}));

  part::SplineEntity closed = control({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  closed.degree = 3;
  closed.closed = true;
  auto ring = spline_entity_curve(closed);
  ASSERT_TRUE(ring);
  EXPECT_EQ(segment_count(*ring), 4u);
  EXPECT_NEAR(ring->point_at(0.0).x, ring->point_at(1.0).x, 1e-12);
  EXPECT_NE(ring->point_at(0.0), (Point2{0, 0}));

  part::SplineEntity weighted = control({{0, 0}, {1, 1}, {2, 0}});
  weighted.degree = 2;
  weighted.weights = std::vector<double>{1, 2, 1};
  auto rational = spline_entity_curve(weighted);
  ASSERT_TRUE(rational);
  EXPECT_EQ(segment(*rational, 0)[1], (HomogeneousPoint{2, 2, 2}));

  auto knots = bspline_from_control_points(
      2, {{0, 0, 1}, {1, 1, 1}, {2, 1, 1}, {3, 0, 1}}, {0, 0, 0, 1, 2, 2, 2});
  ASSERT_TRUE(knots);
  EXPECT_EQ(segment_count(*knots), 2u);
  EXPECT_EQ(spline_knot_vector(5, 3, false), (std::vector<double>{0, 0, 0, 0, 1, 2, 2, 2, 2}));
  EXPECT_EQ(spline_knot_vector(2, 1, true), (std::vector<double>{0, 1, 2, 3, 4}));
}

TEST(Spline, RefusalsNameTheProblem) {
  struct Case {
    part::SplineEntity entity;
    std::string error;
  };
  auto with = [](part::SplineEntity e, auto edit) {
    edit(e);
    return e;
  };
  part::SplineEntity fit;
  fit.id = "f";
  fit.points = {{0, 0}, {1, 0}, {1, 0}, {2, 2}};
  const part::SplineEntity ctl = control({{0, 0}, {1, 1}, {2, 0}});
  const Case cases[] = {
      {with(ctl, [](auto& e) { e.points[1][0] = NAN; }), "spline points must be finite"},
      {with(ctl, [](auto& e) { e.start_tangent = SketchPoint{1, 0}; }),
       "tangent handles are for fit splines (the control polygon sets the tangents)"},
      {control({{0, 0}}), "a control spline needs at least 2 points"},
      {with(ctl, [](auto& e) { e.degree = 0; }), "spline degree must be 1 to 9 (got 0)"},
      {with(ctl, [](auto& e) { e.degree = 10; }), "spline degree must be 1 to 9 (got 10)"},
      {with(ctl, [](auto& e) { e.degree = 3; }), "a degree 3 spline needs at least 4 points"},
      {with(ctl, [](auto& e) { e.degree = 3, e.closed = true; }),
       "a closed degree 3 spline needs at least 4 points"},
      {with(ctl, [](auto& e) { e.weights = std::vector<double>{1, 1}; }), "2 weights for 3 points"},
      {with(ctl, [](auto& e) { e.weights = std::vector<double>{1, 0, 1}; }),
       "spline weights must be > 0"},
      {with(ctl, [](auto& e) { e.degree = 2, e.knots = std::vector<double>{0, 0, 0, 1, 2, 2, 2}; }),
       "knot vector needs 6 values (points + degree + 1), got 7"},
      {with(ctl, [](auto& e) { e.degree = 2, e.knots = std::vector<double>{0, 0, 1, 0, 1, 1}; }),
       "knots must be finite and non-decreasing"},
      {with(ctl, [](auto& e) { e.degree = 2, e.knots = std::vector<double>{0, 0, 1, 1, 2, 2}; }),
       "the knot vector has an empty domain"},
      {with(ctl, [](auto& e) { e.kind = part::SplineKind::kFit, e.degree = 2; }),
       "degree, knots and weights are for control-point splines (kind \"control\")"},
      {with(fit, [](auto& e) { e.closed = true, e.end_tangent = SketchPoint{1, 1}; }),
       "a closed fit spline has no end tangents"},
      {with(fit, [](auto& e) { e.points.resize(1); }), "a open fit spline needs at least 2 points"},
      {with(fit, [](auto& e) { e.points.resize(2), e.closed = true; }),
       "a closed fit spline needs at least 3 points"},
      {fit, "spline points 1 and 2 coincide"},
      {with(fit, [](auto& e) { e.points = {{0, 0}, {1, 0}, {2, 1}, {0, 0}}, e.closed = true; }),
       "spline points 3 and 0 coincide"},
  };
  for (const Case& c : cases) {
    auto r = spline_entity_curve(c.entity);
    ASSERT_FALSE(r.has_value()) << c.error;
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_EQ(bspline_from_control_points(0, {{0, 0, 1}}, {0, 1}).error(),
            "spline degree must be at least 1");
  EXPECT_EQ(bspline_from_control_points(2, {{0, 0, 1}, {1, 0, 1}}, {0, 0, 0, 1, 1}).error(),
            "a degree 2 spline needs at least 3 control points");
}

}  // namespace
}  // namespace vantorel::core::sketch
