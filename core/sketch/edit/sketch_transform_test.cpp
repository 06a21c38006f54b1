/*
 * Feeds hand-made entities through transform_sketch_entity and compares the stored fields of the
 * result. Translation, rotation, scale and reflection are tried on the kinds where a plain point
 * mapping would not be enough: text angles, arc ends, stored lengths, spline tangents and
 * projected links. Expectations are exact where the arithmetic is exact or rounded, and use a
 * tolerance where a sine or cosine leaves a tiny remainder.
 */
#include "core/sketch/edit/sketch_transform.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/sketch/curves/testing/entity_fixtures.hpp"

namespace vantorel::core::sketch::edit {
namespace {

namespace fx = fixtures;

// Maps (x, y) to (-x, y). The determinant is -1, so it reverses orientation while lengths keep
// their size.
constexpr SketchTransform kMirrorInY{-1, 0, 0, 1, 0, 0};

// The insertion point is off the origin and the spacing differs from 1, so a moved point or a
// scaled spacing would show in the result.
part::TextEntity text(double angle, part::TextAlign align = part::TextAlign::kLeft) {
  part::TextEntity t;
  t.id = "t1";
  t.at = {1, 2};
  t.text = "A";
  t.height = 5;
  t.spacing = 1.5;
  t.angle = angle;
  t.align = align;
  return t;
}

TEST(TransformSketchEntity, TextAnglesAreNormalisedToNineDecimals) {
  struct Case {
    double angle;
    SketchTransform t;
    double expected;
  };
  // Results lie above -180 and up to 180: 190 becomes 190 - 360 = -170, while 180 itself stays.
  // Rounding removes the 4e-13 tail of the second case, which is why the exact comparison below
  // can hold. A rotation adds its angle, so 170 + 20 wraps to -170, and its center does not matter
  // to the angle.
  const Case cases[] = {
      {190, {}, -170},
      {30.0000000000004, {}, 30},
      {170, rotation_about(20 * std::numbers::pi / 180, {0, 0}), -170},
      {0, rotation_about(std::numbers::pi / 2, {3, 3}), 90},
      {-0.0000000000001, {}, 0},
      {180, {}, 180},
  };
  for (const Case& c : cases) {
    const auto out = std::get<part::TextEntity>(transform_sketch_entity(text(c.angle), c.t));
    EXPECT_EQ(out.angle, c.expected) << c.angle;
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign bit needs its own check.
    if (c.expected == 0) {
      EXPECT_FALSE(std::signbit(out.angle)) << c.angle;  // -0 is stored as 0
    }
  }
}

TEST(TransformSketchEntity, ReflectionSwapsArcEndsAndTextAlignment) {
  // The quarter arc runs counter-clockwise from (1, 0) to (0, 1). Its mirrored ends are (-1, 0)
  // and (0, 1); left in that order they would describe the other three quarters of the circle.
  const auto arc = std::get<part::ArcEntity>(transform_sketch_entity(fx::arc("a1", {0, 0}, {1, 0}, {0, 1}), kMirrorInY));
  EXPECT_EQ(arc.start, (part::SketchPoint{0, 1}));
  EXPECT_EQ(arc.end, (part::SketchPoint{-1, 0}));
  const auto left = std::get<part::TextEntity>(transform_sketch_entity(text(30), kMirrorInY));
  EXPECT_EQ(left.align, part::TextAlign::kRight);
  EXPECT_EQ(left.angle, 30);
  EXPECT_EQ(left.at, (part::SketchPoint{-1, 2}));
  const auto center = std::get<part::TextEntity>(transform_sketch_entity(text(30, part::TextAlign::kCenter), kMirrorInY));
  EXPECT_EQ(center.align, part::TextAlign::kCenter);
}

TEST(TransformSketchEntity, ScalesStoredLengthsButNotTextSpacing) {
  // Doubling about the origin also moves the center, from (1, 1) to (2, 2), as the radius goes
  // from 3 to 6.
  const SketchTransform twice = scaling_about(2, {0, 0});
  const auto circle = std::get<part::CircleEntity>(transform_sketch_entity(fx::circle("c1", {1, 1}, 3), twice));
  EXPECT_EQ(circle.center, (part::SketchPoint{2, 2}));
  EXPECT_EQ(circle.radius, 6);
  const auto t = std::get<part::TextEntity>(transform_sketch_entity(text(0), twice));
  EXPECT_EQ(t.height, 10);
  EXPECT_EQ(t.spacing, 1.5);
  part::SlotEntity slot;
  slot.width = 3;
  EXPECT_EQ(std::get<part::SlotEntity>(transform_sketch_entity(slot, twice)).width, 6);

  part::SplineEntity spline;
  spline.points = {{0, 0}, {1, 1}};
  // A tangent is a direction: a translation must leave it alone although the points move, and a
  // scale by 2 doubles it.
  spline.start_tangent = part::SketchPoint{1, 0};
  const auto moved = std::get<part::SplineEntity>(transform_sketch_entity(spline, translation(5, 5)));
  EXPECT_EQ(moved.start_tangent, (part::SketchPoint{1, 0}));
  EXPECT_EQ(moved.points[1], (part::SketchPoint{6, 6}));
  const auto scaled = std::get<part::SplineEntity>(transform_sketch_entity(spline, twice));
  EXPECT_EQ(scaled.start_tangent, (part::SketchPoint{2, 0}));
}

TEST(TransformSketchEntity, CopiesDropTheModelLink) {
  part::LineEntity line = fx::line("l1", {0, 0}, {1, 0});
  line.construction = true;
  line.projected = part::ProjectedRef{{1, 2, 3}, std::nullopt};
  // The default transform is the identity, so the link is dropped even when nothing moves.
  const auto out = std::get<part::LineEntity>(transform_sketch_entity(line, {}));
  EXPECT_FALSE(out.projected.has_value());
  EXPECT_TRUE(out.construction);
  EXPECT_EQ(out.id, "l1");
  const auto r = rotation_about(std::numbers::pi / 2, {0, 0}).point({1, 0});
  EXPECT_NEAR(r[0], 0, 1e-15);
  EXPECT_NEAR(r[1], 1, 1e-15);
  EXPECT_TRUE(kMirrorInY.reverses());
  // With all coefficients zero the test is 0 < 0, which is false.
  EXPECT_FALSE(SketchTransform({0, 0, 0, 0, 0, 0}).reverses());
}

}  // namespace
}  // namespace vantorel::core::sketch::edit
