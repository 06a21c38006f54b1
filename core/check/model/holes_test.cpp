/*
 * Cuts cylinders out of boxes with the modelling kernel, tessellates the result and checks the
 * holes that the check model finds in it. Each test builds a solid, passes it through model_of,
 * and compares hole count, size, position and open ends with values known from the construction.
 * The cases cover through, blind and stepped holes, a notch that must not count, and bores with a
 * rounded mouth.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/check/design/testing/check_test_support.hpp"
#include "core/check/model/check_model.hpp"

namespace vantorel::core::check {
namespace {

using testing::box;
using testing::ops;

kernel::api::ShapeHandle cut_cylinder(const kernel::api::ShapeHandle& body, Point3 base, double r, double h) {
  auto tool = ops().cylinder(base, {0, 0, 1}, r, h);
  EXPECT_TRUE(tool) << tool.error().message;
  auto out = ops().boolean(body, *tool, kernel::api::BooleanKind::Cut);
  EXPECT_TRUE(out) << out.error().message;
  return std::move(out).value();
}

// Without the measurement the model has only the tessellation to work from, so surfaces must be
// recovered from triangles.
CheckModel model_of(const kernel::api::ShapeHandle& solid, bool measured) {
  CheckBody body;
  body.mesh = *ops().tessellation(solid, 0.01);
  if (measured) body.measurement = std::make_shared<const kernel::api::BodyMeasurement>(*ops().measurement(solid));
  return build_check_model(body);
}

TEST(CheckModelHolesTest, ThroughHoleInAPlate) {
  const auto plate = cut_cylinder(box({0, 0, 0}, {40, 40, 2}), {20, 20, -1}, 2.75, 4);
  for (const bool measured : {true, false}) {
    const CheckModel m = model_of(plate, measured);
    ASSERT_EQ(m.holes.size(), 1u) << measured;
    const ModelHole& h = m.holes[0];
    // The sign is predictable because the hole step turns each axis until its dominant component
    // is positive.
    EXPECT_EQ(h.axis, (Vector3{0, 0, 1}));
    EXPECT_NEAR(h.radius, 2.75, 1e-3);
    EXPECT_NEAR(h.depth, 2.0, 1e-6);
    EXPECT_NEAR(h.center.x, 20, 1e-6);
    EXPECT_NEAR(h.center.z, 1, 1e-6);
    // Coverage is 360° less the widest gap between wall vertices, so a full facetted circle stays
    // below 360; this allows gaps of just under 20°.
    EXPECT_GT(h.coverage_deg, 340);
    EXPECT_TRUE(h.open_neg);
    EXPECT_TRUE(h.open_pos);
    for (const std::size_t f : h.faces) EXPECT_EQ(m.face_holes[f], 0u);
  }
}

TEST(CheckModelHolesTest, BlindHoleIsClosedAtItsBottom) {
  // The tool spans z = 4 to 14 in a box 10 high, which leaves a wall from 4 to 10 and a floor at z
  // = 4, the negative end.
  const CheckModel m = model_of(cut_cylinder(box({0, 0, 0}, {30, 30, 10}), {15, 15, 4}, 2, 10), true);
  ASSERT_EQ(m.holes.size(), 1u);
  EXPECT_NEAR(m.holes[0].depth, 6.0, 1e-6);
  EXPECT_FALSE(m.holes[0].open_neg);
  EXPECT_TRUE(m.holes[0].open_pos);
}

TEST(CheckModelHolesTest, CounterboreIsTwoHolesAndANotchIsNone) {
  auto part = cut_cylinder(box({0, 0, 0}, {30, 30, 10}), {10, 15, -1}, 2, 12);
  part = cut_cylinder(part, {10, 15, 7}, 4, 5);
  // Its axis lies in the side face, so the wall wraps about 180°, short of the 270° a hole needs.
  part = cut_cylinder(part, {30, 15, -1}, 3, 12);  // half-round notch in the x = 30 side
  const CheckModel m = model_of(part, true);
  ASSERT_EQ(m.holes.size(), 2u);
  // On one axis line the centres' x and y differ only in their last bits,
  // and those decide the order; each hole is found by its radius.
  const auto with_radius = [&](double r) {
    return std::find_if(m.holes.begin(), m.holes.end(),
                        [r](const ModelHole& h) { return std::abs(h.radius - r) < 1e-6; });
  };
  const auto narrow = with_radius(2), wide = with_radius(4);
  ASSERT_NE(narrow, m.holes.end());
  ASSERT_NE(wide, m.holes.end());
  // The narrow wall runs from z = 0 to 7 and the wide one from 7 to 10, hence centres at 3.5 and
  // 8.5.
  EXPECT_NEAR(narrow->center.z, 3.5, 1e-6);
  EXPECT_NEAR(wide->center.z, 8.5, 1e-6);
  EXPECT_TRUE(narrow->open_neg);
  EXPECT_TRUE(wide->open_pos);
}

TEST(CheckModelHolesTest, ABoreWhoseMouthIsRoundedOnAFlatOrSlopedPlateIsAHole) {
  // The round's contact curve bounds the bore a few micrometres off its
  // cylinder, so the measurement names no surface for the bore's faces.
  for (const double tilt : {0.0, 30.0, 45.0}) {
    const double a = tilt * std::numbers::pi / 180;
    const auto turned = ops().transform(box({-20, -20, 0}, {20, 20, 10}),
                                        kernel::core::Matrix4::from_axis_angle({1, 0, 0}, a));
    ASSERT_TRUE(turned) << turned.error().message;
    const auto plate = cut_cylinder(*turned, {0, 0, -30}, 5, 60);
    // The plate's top normal after the turn; the top face stays 10 from the origin along it.
    const Vector3 n{0, -std::sin(a), std::cos(a)};
    std::vector<std::uint32_t> mouth;
    const auto edges = ops().edge_listing(plate);
    ASSERT_TRUE(edges) << edges.error().message;
    // Picks only the upper rim: edges that are not straight, start on the radius 5 cylinder and
    // lie in the top plane. The lower rim is at 0 along n.
    for (const auto& e : edges.value())
      if (!e.direction && std::abs(std::hypot(e.start.x, e.start.y) - 5) < 1e-6 &&
          std::abs(dot(e.start.to_vec(), n) - 10) < 1e-6)
        mouth.push_back(e.index);
    ASSERT_FALSE(mouth.empty()) << tilt;
    const auto rounded = ops().fillet(plate, mouth, 1.0, kernel::api::EdgeBlend::Fillet);
    ASSERT_TRUE(rounded) << rounded.error().message;
    const CheckModel m = model_of(*rounded, true);
    ASSERT_EQ(m.holes.size(), 1u) << tilt;
    EXPECT_NEAR(std::abs(m.holes[0].axis.z), 1.0, 1e-9) << tilt;
    EXPECT_NEAR(m.holes[0].radius, 5.0, 1e-3) << tilt;
    EXPECT_TRUE(m.holes[0].open_neg && m.holes[0].open_pos) << tilt;
  }
}

}  // namespace
}  // namespace vantorel::core::check
