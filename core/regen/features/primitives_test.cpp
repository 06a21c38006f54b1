/*
 * Runs box, cylinder and sphere features from their JSON text through the regen fixture and
 * compares bounds, volumes and messages. An empty string from apply means success, otherwise it is
 * the refusal text. The geometry tests use a new fixture for each shape, so the body they look at
 * is index 0. Curved shapes get looser tolerances than boxes.
 */
#include "core/regen/features/primitives.hpp"

#include <gtest/gtest.h>

#include <numbers>

#include "core/regen/features/testing/regen_test_support.hpp"

namespace vantorel::core::regen {
namespace {

using testing::RegenFixture;

constexpr double kPi = std::numbers::pi;

void expect_box(const kernel::api::BoundingBox& box, Point3 min, Point3 max,
                double tolerance = 1e-9) {
  EXPECT_NEAR(box.min.x, min.x, tolerance);
  EXPECT_NEAR(box.min.y, min.y, tolerance);
  EXPECT_NEAR(box.min.z, min.z, tolerance);
  EXPECT_NEAR(box.max.x, max.x, tolerance);
  EXPECT_NEAR(box.max.y, max.y, tolerance);
  EXPECT_NEAR(box.max.z, max.z, tolerance);
}

// The same 20 by 10 by 5 box is placed in three ways, so the volume stays 1000 while the bounds
// move.
TEST(BoxFeature, IsPlacedByItsCornerOrItsCentre) {
  struct Case {
    const char* text;
    Point3 min, max;
  } cases[] = {
      {R"({"type":"box","size":[20,10,5]})", {0, 0, 0}, {20, 10, 5}},
      {R"({"type":"box","size":[20,10,5],"center":[0,0,0]})", {-10, -5, -2.5}, {10, 5, 2.5}},
      {R"({"type":"box","size":[20,10,5],"corner":[1,2,3]})", {1, 2, 3}, {21, 12, 8}},
  };
  for (const auto& c : cases) {
    RegenFixture fx;
    ASSERT_EQ(fx.apply(c.text), "") << c.text;
    expect_box(fx.bounds(0), c.min, c.max);
    EXPECT_NEAR(fx.body_volume(0), 1000, 1e-9);
  }
}

// Several cases hold more than one bad value, and the expected message shows which check comes
// first. The size with "w" and -1 fails on the expression, not on the sign; the cylinder with
// radius 0 fails before its bad height and base are reached.
TEST(PrimitiveFeatures, RefuseTheirValuesInCheckOrder) {
  RegenFixture fx;
  const std::pair<const char*, const char*> cases[] = {
      {R"({"type":"box","size":[10,0,5]})", "size must be positive (got [10.0, 0.0, 5.0])"},
      {R"({"type":"box","size":[1,"w",-1]})", "size: in expression \"w\": unknown name 'w'"},
      {R"({"type":"box","size":[1,1,1],"center":[0,0,0],"corner":[0,0,0]})",
       "give either center or corner, not both"},
      {R"({"type":"box","size":[1,1,1],"center":[0,"q",0]})",
       "center: in expression \"q\": unknown name 'q'"},
      {R"({"type":"cylinder","radius":0,"height":"bad","base":["bad",0,0]})",
       "radius must be > 0 (got 0)"},
      {R"({"type":"cylinder","radius":1,"height":-1})", "height must be > 0 (got -1)"},
      {R"({"type":"sphere","radius":-1,"center":["bad",0,0]})", "radius must be > 0 (got -1)"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(fx.apply(text), message) << text;
  // One fixture serves all the cases, so this shows that none of the refused features left a body
  // behind.
  EXPECT_TRUE(fx.context->bodies.empty());
}

TEST(CylinderFeature, StandsOnItsBaseAlongItsAxis) {
  struct Case {
    const char* text;
    Point3 min, max;
  } cases[] = {
      {R"({"type":"cylinder","radius":2,"height":5})", {-2, -2, 0}, {2, 2, 5}},
      {R"({"type":"cylinder","radius":2,"height":5,"axis":"X","base":[1,0,0]})", {1, -2, -2},
       {6, 2, 2}},
  };
  for (const auto& c : cases) {
    RegenFixture fx;
    ASSERT_EQ(fx.apply(c.text), "") << c.text;
    const auto box = fx.bounds(0);
    expect_box(box, c.min, c.max);
    // Radius 2 and height 5 give pi * 4 * 5, about 62.83, in both cases, since turning the axis
    // does not change the volume. The check allows one part in a thousand.
    const double exact = kPi * 4 * 5;
    EXPECT_NEAR(fx.body_volume(0), exact, 1e-3 * exact);
  }
}

TEST(SphereFeature, HasTheBallsVolumeAboutItsCentre) {
  RegenFixture fx;
  ASSERT_EQ(fx.apply(R"({"type":"sphere","radius":3,"center":[1,2,3]})"), "");
  // The box of a sphere is its mesh's, within the chord tolerance.
  expect_box(fx.bounds(0), {-2, -1, 0}, {4, 5, 6}, 0.06);
  // Radius 3 cubed is 27, so the exact volume is about 113.1; half a percent of that is allowed.
  const double exact = 4.0 / 3.0 * kPi * 27;
  EXPECT_NEAR(fx.body_volume(0), exact, 5e-3 * exact);
}

TEST(FormatNumberList, WritesEveryNumberInItsDebugForm) {
  // Covers whole numbers, which gain ".0", both exponent forms for very large and very small
  // values, and a negative fraction.
  const std::vector<double> numbers = {10, 0, 2.5, 1e16, 0.00001, -0.5};
  EXPECT_EQ(format_number_list(numbers), "[10.0, 0.0, 2.5, 1e16, 1e-5, -0.5]");
  EXPECT_EQ(format_number_list({}), "[]");
}

}  // namespace
}  // namespace vantorel::core::regen
