/*
 * Checks the curves, outline loops, error texts and size estimate produced from hand-built
 * entities. The two helpers unwrap the nested result, one for the curve and one for the message,
 * so that each test can compare plain values. Loops are checked piece by piece, and for the
 * straight slot also for joined ends.
 */
#include "core/sketch/curves/entity_curves.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/sketch/curves/testing/entity_fixtures.hpp"

namespace vantorel::core::sketch {
namespace {

using fixtures::arc;
using fixtures::circle;
using fixtures::line;

constexpr double kPi = 3.141592653589793;

// On an error or an empty optional the expectation records the failure and a default curve is
// returned, so nothing invalid is dereferenced.
Curve2d curve_of(const part::SketchEntity& e) {
  auto r = sketch_entity_curve(e);
  EXPECT_TRUE(r && r->has_value());
  return r && r->has_value() ? **r : Curve2d{};
}

std::string error_of(const part::SketchEntity& e) {
  auto r = sketch_entity_curve(e);
  return r ? "no error" : r.error();
}

TEST(SketchEntityCurve, ArcsRunCounterClockwiseAndCoincidentEndsMakeACircle) {
  // The arc crosses the ±180° seam of atan2: -170° minus 170° is -340°, which must wrap to 20°.
  const auto short_arc = std::get<Curve2d::Arc>(
      curve_of(arc("a", {0, 0}, {std::cos(170 * kPi / 180), std::sin(170 * kPi / 180)},
                               {std::cos(-170 * kPi / 180), std::sin(-170 * kPi / 180)}))
          .kind);
  EXPECT_NEAR(short_arc.sweep, 20 * kPi / 180, 1e-12);
  const auto full = std::get<Curve2d::Arc>(curve_of(arc("a", {0, 0}, {2, 0}, {2, 0})).kind);
  EXPECT_EQ(full.sweep, kFullTurn);
  // The end point lies at distance 5 while the start lies at 2; only its direction may count.
  const auto far = std::get<Curve2d::Arc>(curve_of(arc("a", {0, 0}, {2, 0}, {0, 5})).kind);
  EXPECT_EQ(far.radius, 2.0);
  EXPECT_NEAR(far.sweep, kPi / 2, 1e-15);
}

TEST(SketchEntityCurve, EllipsesConicsAndEntitiesWithoutACurve) {
  // The major point (1, 4) is 3 above the centre, and turning that axis counter-clockwise points
  // the minor one along -x.
  const auto e = std::get<Curve2d::Ellipse>(
      curve_of(part::EllipseEntity{"e", {1, 1}, {1, 4}, 2.0}).kind);
  EXPECT_EQ(e.major, (Point2{0, 3}));
  EXPECT_NEAR(e.minor.x, -2.0, 1e-15);
  // The arc starts on the ellipse, at the parameter angle of its start point.
  part::EllipticalArcEntity arc{"ea", {0, 0}, {4, 0}, 1.0, {0, 5}, {-4, 0}};
  const Curve2d ac = curve_of(arc);
  // The start point (0, 5) lies off the ellipse, whose minor radius is 1, so the curve begins at
  // (0, 1) instead.
  EXPECT_NEAR(ac.point_at(0.0).y, 1.0, 1e-12);
  EXPECT_NEAR(std::get<Curve2d::Ellipse>(ac.kind).sweep, kPi / 2, 1e-12);

  const Curve2d parabola = curve_of(part::ConicEntity{"c", {0, 0}, {4, 0}, {2, 4}, 0.5});
  // With rho 0.5 the middle weight is 1, and the midpoint is (start + 2·control + end)/4 = (8/4,
  // 8/4).
  EXPECT_EQ(parabola.point_at(0.5), (Point2{2, 2}));
  // The slot keeps its default width here: sketch_entity_curve does not check it and reports only
  // that there is no curve.
  for (const part::SketchEntity& none :
       {part::SketchEntity{fixtures::point("p", {})}, part::SketchEntity{part::SlotEntity{"s"}},
        part::SketchEntity{part::TextEntity{}}}) {
    auto r = sketch_entity_curve(none);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->has_value());
  }
}

TEST(SketchEntityCurve, RefusesDegenerateEllipsesAndConics) {
  // Both radii are bad; the major one is checked first and names the error.
  EXPECT_EQ(error_of(part::EllipseEntity{"e", {1, 1}, {1, 1}, -1.0}),
            "ellipse major radius must be > 0");
  EXPECT_EQ(error_of(part::EllipticalArcEntity{"e", {0, 0}, {1, 0}, 0.0, {}, {}}),
            "ellipse minor radius must be > 0 (got 0)");
  EXPECT_EQ(error_of(part::ConicEntity{"c", {0, 0}, {1, 0}, {1, 1}, 1.0}),
            "conic rho must be between 0 and 1 (got 1)");
  EXPECT_EQ(error_of(part::ConicEntity{"c", {0, 0}, {1, 0}, {1, 1}, NAN}),
            "conic rho must be between 0 and 1 (got NaN)");
}

TEST(SlotOutline, StraightSlotIsTwoSidesAndTwoCaps) {
  auto loop = slot_outline_curves(part::SlotEntity{"s", {0, 0}, {10, 0}, 2.0});
  ASSERT_TRUE(loop);
  ASSERT_EQ(loop->size(), 4u);
  EXPECT_EQ(loop->front(), (Curve2d{Curve2d::Line{{0, -1}, {10, -1}}}));
  const auto cap = std::get<Curve2d::Arc>(loop->back().kind);
  EXPECT_EQ(cap.center, (Point2{0, 0}));
  EXPECT_DOUBLE_EQ(cap.start_angle, kPi / 2);
  EXPECT_DOUBLE_EQ(cap.sweep, kPi);
  // The index wraps, so the last cap is also checked against the start of the first side.
  for (std::size_t i = 0; i < 4; ++i) {
    const Point2 end = (*loop)[i].point_at(1.0);
    const Point2 next = (*loop)[(i + 1) % 4].point_at(0.0);
    EXPECT_NEAR(end.x, next.x, 1e-12);
    EXPECT_NEAR(end.y, next.y, 1e-12);
  }
  // Equal ends give a single circle of half the width, not four pieces.
  auto circle = slot_outline_curves(part::SlotEntity{"s", {3, 3}, {3, 3}, 4.0});
  ASSERT_TRUE(circle);
  EXPECT_EQ(circle->front(), (Curve2d{Curve2d::Arc{2.0, 0.0, kFullTurn, {3, 3}}}));
}

TEST(SlotOutline, ArcSlotBendsAlongItsCentreLine) {
  auto loop = slot_outline_curves(part::ArcSlotEntity{"a", {0, 0}, {10, 0}, {0, 10}, 2.0});
  ASSERT_TRUE(loop);
  ASSERT_EQ(loop->size(), 4u);
  // The centre line has radius 10 and the half width is 1, so the outer arc has radius 11; the
  // inner one runs backward to close the loop.
  EXPECT_EQ(std::get<Curve2d::Arc>((*loop)[0].kind).radius, 11.0);
  EXPECT_EQ(std::get<Curve2d::Arc>((*loop)[2].kind).sweep, -kPi / 2);
  // The end lies 1e-10 rad before the start, so the sweep falls short of a turn by less than 1e-9
  // and is rounded up to a full ring.
  auto ring = slot_outline_curves(
      part::ArcSlotEntity{"a", {0, 0}, {10, 0}, {10 * std::cos(-1e-10), 10 * std::sin(-1e-10)}, 2.0});
  ASSERT_TRUE(ring);
  EXPECT_EQ(std::get<Curve2d::Arc>((*ring)[0].kind).sweep, kFullTurn);

  struct Case {
    part::SketchEntity entity;
    std::string error;
  };
  // The third case has radius and half width both 1, so equality is refused too. In the fourth,
  // (2, 0) differs from the start (1, 0) but lies in the same direction, which counts as
  // coinciding.
  const Case cases[] = {
      {part::SlotEntity{"s", {0, 0}, {1, 0}, 0.0}, "slot 's': width must be > 0"},
      {part::ArcSlotEntity{"a", {0, 0}, {1, 0}, {0, 1}, NAN}, "arc slot 'a': width must be > 0"},
      {part::ArcSlotEntity{"a", {0, 0}, {1, 0}, {0, 1}, 2.0},
       "arc slot 'a': the centre-line radius (1) must be larger than half the width (1)"},
      {part::ArcSlotEntity{"a", {0, 0}, {1, 0}, {2, 0}, 0.5}, "arc slot 'a': start and end coincide"},
      {line("l", {}, {}), "not a slot"},
  };
  for (const Case& c : cases) {
    auto r = slot_outline_curves(c.entity);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(CurvesBoundingBox, SpansEveryDefiningPointAndSkipsNonFiniteOnes) {
  const std::vector<part::SketchEntity> entities{
      circle("c", {0, 0}, 1.0),
      line("l", {2, NAN}, {2, 2}),
  };
  // The circle spans -1 to 1 on both axes. The line adds x = 2 from both ends but y = 2 only from
  // the second, so each axis is 3 long.
  EXPECT_DOUBLE_EQ(curves_bounding_box(entities), std::hypot(3.0, 3.0));
  EXPECT_EQ(curves_bounding_box({}), 0.0);
  part::TextEntity t;
  t.at = {1, 1};
  t.height = 3.0;
  // Text at (1, 1) with height 3 reaches to (4, 4).
  EXPECT_DOUBLE_EQ(curves_bounding_box({t}), std::hypot(3.0, 3.0));
}

}  // namespace
}  // namespace vantorel::core::sketch
