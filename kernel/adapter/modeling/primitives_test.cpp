/*
 * Tests box and cylinder through their public operations: the shape they build, its measures, and
 * the exact wording of refusals. Built solids go through a common soundness check, then through
 * comparison with closed formulas. The refusal table is filled while a raised cancel token is in
 * scope, so it also proves that bad numbers are reported ahead of a cancel.
 */
#include "kernel/adapter/modeling/primitives.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <variant>

#include "base/number_text.hpp"
#include "kernel/adapter/modeling/testing/modeling_test_support.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using core::Vector3;
using modeling_testing::expect_sound_solid;
using modeling_testing::measured;
using modeling_testing::solid_in;

// Volume is 10 · 20 · 30 = 6000 and area 2 · (200 + 300 + 600) = 2200, compared without tolerance.
TEST(Box, CornersGiveSixOutwardPlanesAndTheExactVolumeAndArea) {
  auto box = box_operation({0, 0, 0}, {10, 20, 30});
  ASSERT_TRUE(box.has_value()) << box.error();
  const topology::Solid& solid = solid_in(box.value());
  expect_sound_solid(solid);
  const auto& faces = solid.boundaries()[0].faces;
  ASSERT_EQ(faces.size(), 6u);
  // The order is part of what is tested: bottom, low y, high x, high y, low x, top. Reordering the
  // faces in build_box_solid breaks this table.
  const Vector3 outward[] = {{0, 0, -1}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(planar_face_normal(faces[i]), outward[i]) << i;
  const MassProperties mass = measured(box.value());
  EXPECT_EQ(mass.volume, 6000.0);
  EXPECT_EQ(mass.area, 2200.0);
  EXPECT_EQ(solid.id_allocator(), 1u);
}

// The box limit is inclusive, unlike the cylinder's, which must be exceeded. With the first corner
// at 0 the subtraction is exact, so no rounding shifts the extent off the limit.
TEST(Box, AnExtentOfExactly1e6IsAccepted) {
  EXPECT_TRUE(box_operation({0, 0, 0}, {1e-6, 1, 1}).has_value());
}

// The rows vary the axis length and the sign of the height. Neither may change the volume or the
// point where the circle starts; the sign alone moves the body to z from -5 to 0.
TEST(Cylinder, ADiscSweptAlongTheAxisHoldsPiR2HAndFacesOut) {
  const double r = 2, h = 5;
  struct Case {
    const char* name;
    Vector3 axis;
    double height;
    Point3 seam;       // where the circle starts
    double z_lo, z_hi;
  };
  const Case cases[] = {
      {"up", {0, 0, 1}, h, {2, 0, 0}, 0, 5},
      {"a long axis is only a direction", {0, 0, 7}, h, {2, 0, 0}, 0, 5},
      {"a negative height runs against the axis", {0, 0, 1}, -h, {2, 0, 0}, -5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cylinder = cylinder_operation({0, 0, 0}, c.axis, r, c.height);
    ASSERT_TRUE(cylinder.has_value()) << cylinder.error();
    const topology::Solid& solid = solid_in(cylinder.value());
    expect_sound_solid(solid);
    const auto& faces = solid.boundaries()[0].faces;
    ASSERT_EQ(faces.size(), 6u);  // disc, four quarter walls, moved disc
    // The swept circle's seam: the first wall rises from the circle's start.
    const topology::Edge& first = faces[0].boundaries()[0].at(0);
    // For a z axis the start is base + 2 · (1, 0, 0), whichever way the sweep runs.
    EXPECT_NEAR(core::distance(first.vertices().first.point(), c.seam), 0, 1e-12);
    // Faces 1 to 4 are the quarter walls; the two discs at either end of the list are left out.
    for (std::size_t i = 1; i < 5; ++i)
      EXPECT_TRUE(std::holds_alternative<geometry::NurbsSurface>(faces[i].surface().kind));
    const MassProperties mass = measured(cylinder.value());
    // The bound is relative: 20π is about 62.83, so the measured volume may be off by about 0.126.
    EXPECT_NEAR(mass.volume, std::numbers::pi * r * r * h, 2e-3 * std::numbers::pi * r * r * h);
    // The height's sign shows here: 5 spans 0 to 5, while -5 spans -5 to 0.
    EXPECT_NEAR(mass.bbox.min.z, c.z_lo, 1e-9);
    EXPECT_NEAR(mass.bbox.max.z, c.z_hi, 1e-9);
  }
  // Along x the reference direction is y: the circle starts at base + r·y.
  auto along_x = cylinder_operation({1, 1, 1}, {1, 0, 0}, r, h);
  ASSERT_TRUE(along_x.has_value());
  const topology::Edge& first = solid_in(along_x.value()).boundaries()[0].faces[0].boundaries()[0].at(0);
  // Base (1, 1, 1) plus 2 along y is (1, 3, 1).
  EXPECT_NEAR(core::distance(first.vertices().first.point(), Point3(1, 3, 1)), 0, 1e-12);
}

// A cylinder too thin for its base disc to be a face is refused naming the
// smallest radius that builds; that radius and those above it build, up
// and tilted, and hold π r² h.
TEST(Cylinder, ARadiusTooSmallForItsBaseNamesTheSmallestThatBuilds) {
  struct Case {
    double radius;
    Vector3 axis;
    const char* smallest;  // the smallest radius that builds along the axis; none: it builds
  };
  // The rows sit close to the limit on both sides. Along z it is about 0.00042045, so 0.00042 is
  // refused and 0.00043 builds. For (1, 2, 3) the largest unit component is 0.802, which lifts the
  // limit to about 0.00046955 and the named radius to 0.00047. A radius of 0.0005 builds along y
  // but not along (1, 1, 1), whose limit is about 0.000553.
  const Case cases[] = {
      {0.0003, {0, 0, 1}, "0.00043"},  {0.0001, {1, 0, 0}, "0.00043"},
      {0.00042, {0, 0, 1}, "0.00043"}, {0.0003, {1, 2, 3}, "0.00047"},
      {0.0005, {1, 1, 1}, "0.00056"},  {0.00043, {0, 0, 1}, nullptr},
      {0.00047, {1, 2, 3}, nullptr},   {0.00056, {-1, 1, 1}, nullptr},
      {0.0005, {0, 1, 0}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    const double h = 0.01;
    // The base lies away from the origin, while the expected limits depend on radius and axis
    // alone.
    auto cylinder = cylinder_operation({0.5, -0.25, 2}, c.axis, c.radius, h);
    if (c.smallest != nullptr) {
      ASSERT_FALSE(cylinder.has_value());
      // Compares the whole sentence, so both the number format and the rounding up to two figures
      // are fixed by this test.
      EXPECT_EQ(cylinder.error().message, "cylinder radius " + base::plain_number(c.radius) +
                                              " mm is too small for its base to be built; the "
                                              "smallest radius that builds is " +
                                              c.smallest + " mm");
      continue;
    }
    ASSERT_TRUE(cylinder.has_value()) << cylinder.error();
    expect_sound_solid(solid_in(cylinder.value()));
    const double volume = std::numbers::pi * c.radius * c.radius * h;
    // The bound must be relative here: r = 0.00043 and h = 0.01 hold about 5.8e-9, so a fixed
    // slack of 1e-9 would hide an error of a sixth.
    EXPECT_NEAR(measured(cylinder.value()).volume, volume, 1e-9 * volume);
  }
}

TEST(Primitives, RefusalsAreSpelledExactlyAndComeBeforeTheCancelRead) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Holds the finished answer, not the arguments, so the operations run while the table is being
  // built.
  struct Case {
    const char* name;
    KernelResult<ShapeHandle> answer;
    const char* message;
  };
  const CancelToken token = CancelToken::make();
  // The flag must be up and the scope open before the table below, since that is where the calls
  // happen.
  token.cancel();
  CancelScope scope(token);
  // The number tests run in a fixed order, and some rows depend on it. The box with an infinite
  // corner is reported by its size, not its position; the one at 2e12 has extents of 1 and so
  // reaches the position test. The height -1e-7 is refused for its magnitude, not its sign, since
  // -5 builds in the test above.
  const Case cases[] = {
      {"box with one flat extent", box_operation({0, 0, 0}, {1, 0, 1}),
       "box size must be positive (got [1.0, 0.0, 1.0])"},
      {"box with swapped corners", box_operation({1, 1, 1}, {0, 0, 0}),
       "box size must be positive (got [-1.0, -1.0, -1.0])"},
      {"box just under the smallest extent", box_operation({0, 0, 0}, {1, 1, 9e-7}),
       "box size must be positive (got [1.0, 1.0, 9e-7])"},
      {"box with a non-finite corner", box_operation({0, 0, 0}, {INFINITY, 1, nan}),
       "box size must be positive (got [inf, 1.0, NaN])"},
      {"cylinder of radius 0", cylinder_operation({0, 0, 0}, {0, 0, 1}, 0, 5),
       "cylinder radius and height must be positive (r=0, h=5)"},
      {"cylinder of tiny height", cylinder_operation({0, 0, 0}, {0, 0, 1}, 2, -1e-7),
       "cylinder radius and height must be positive (r=2, h=-0.0000001)"},
      {"cylinder with a NaN radius", cylinder_operation({0, 0, 0}, {0, 0, 1}, nan, 1),
       "cylinder radius and height must be positive (r=NaN, h=1)"},
      {"cylinder with an infinite base", cylinder_operation({INFINITY, 0, 0}, {0, 0, 1}, 1, 1),
       "cylinder radius and height must be positive (r=1, h=1)"},
      {"cylinder with a zero-length axis", cylinder_operation({0, 0, 0}, {0, 0, 0}, 2.5, 3),
       "cylinder radius and height must be positive (r=2.5, h=3)"},
      // Bodies no check, measurement or mesh of the kernel can hold.
      {"box reaching 1e300", box_operation({0, 0, 0}, {1e300, 1, 1}),
       "box corners must lie within 1000000000000 of the origin (got [0.0, 0.0, 0.0] and "
       "[1e300, 1.0, 1.0])"},
      {"box far out", box_operation({2e12, 0, 0}, {2e12 + 1, 1, 1}),
       "box corners must lie within 1000000000000 of the origin (got [2000000000000.0, 0.0, 0.0] "
       "and [2000000000001.0, 1.0, 1.0])"},
      {"cylinder of infinite radius", cylinder_operation({0, 0, 0}, {0, 0, 1}, INFINITY, 1),
       "cylinder radius and height must be finite (r=inf, h=1)"},
      {"cylinder of infinite height", cylinder_operation({0, 0, 0}, {0, 0, 1}, 1, -INFINITY),
       "cylinder radius and height must be finite (r=1, h=-inf)"},
      {"cylinder reaching beyond the model space", cylinder_operation({0, 0, 0}, {0, 0, 1}, 1, 2e12),
       "cylinder must lie within 1000000000000 of the origin (r=1, h=2000000000000)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.answer.has_value());
    // Compares whole errors, so a refusal with the right text but another kind fails, as would a
    // cancelled answer.
    EXPECT_EQ(c.answer.error(), KernelError::invalid(c.message));
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
