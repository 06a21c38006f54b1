/*
 * Checks the placement matrix column by column against hand-worked frames, then the scaling of the
 * location and the refusal of unusable axes. Placements are built directly as entity records,
 * without parsing STEP text, so absent and empty direction lists can be told apart.
 */
#include "kernel/io/convert/placement_frame.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "kernel/io/convert/conversion_scale.hpp"

namespace vantorel::kernel::io::convert {
namespace {

using core::Vector3;

// nullopt leaves a direction absent, while an empty vector makes one that is present with no
// ratios; the code under test treats the two differently for the axis.
entities::Axis2Placement3d placement(std::vector<double> location,
                                     std::optional<std::vector<double>> axis,
                                     std::optional<std::vector<double>> ref) {
  entities::Axis2Placement3d p;
  p.location = entities::Box<entities::CartesianPoint>::of({"", std::move(location)});
  if (axis) p.axis = entities::Box<entities::Direction>::of({"", std::move(*axis)});
  if (ref) p.ref_direction = entities::Box<entities::Direction>::of({"", std::move(*ref)});
  return p;
}

void expect_near(const Vector3& got, const Vector3& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-15) << what;
  EXPECT_NEAR(got.y, want.y, 1e-15) << what;
  EXPECT_NEAR(got.z, want.z, 1e-15) << what;
}

TEST(PlacementFrame, ColumnsFollowTheAxisAndTheProjectedReference) {
  // h is 1/√2, the components of (1, 1, 0) made unit. Crossing the axis (0, 0, 1) with (h, h, 0)
  // gives y = (-h, h, 0).
  const double h = std::sqrt(0.5);
  struct Case {
    const char* what;
    std::optional<std::vector<double>> axis, ref;
    Vector3 x, y, a;
  };
  // The row with an axis of length 2 pins that neither the axis nor y is normalised; only x is.
  const Case cases[] = {
      {"no directions", std::nullopt, std::nullopt, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"axis along x", std::vector<double>{1, 0, 0}, std::nullopt, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {"reference along the axis", std::vector<double>{0, 0, 1}, std::vector<double>{0, 0, 1},
       {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"oblique reference", std::vector<double>{0, 0, 1}, std::vector<double>{1, 1, 0}, {h, h, 0},
       {-h, h, 0}, {0, 0, 1}},
      {"axis of length 2", std::vector<double>{0, 0, 2}, std::nullopt, {1, 0, 0}, {0, 2, 0},
       {0, 0, 2}},
      // The default reference (1, 0, 0) has nothing left beside this axis.
      {"axis along -x", std::vector<double>{-1, 0, 0}, std::nullopt, {0, 1, 0}, {0, 0, -1},
       {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    auto m = step_placement_matrix(placement({}, c.axis, c.ref));
    // A refusal has to stop the test here, because the lines below dereference the result.
    ASSERT_TRUE(m) << c.what;
    expect_near(m->cols[0].truncate(), c.x, c.what);
    expect_near(m->cols[1].truncate(), c.y, c.what);
    expect_near(m->cols[2].truncate(), c.a, c.what);
    EXPECT_EQ(m->cols[3], core::Vector4(0, 0, 0, 1)) << c.what;
  }
}

TEST(PlacementFrame, TheLocationIsScaledAndPaddedDirectionsAreNot) {
  // The scope stays open to the end of the test, so both placements are built under it.
  ConversionScaleScope scope(25.4);
  auto m = step_placement_matrix(placement({1, 2, 3}, std::vector<double>{0, 0, 2}, std::nullopt));
  ASSERT_TRUE(m);
  // The third value is written as a product because the comparison is exact and should see the
  // same floating-point rounding as the code.
  EXPECT_EQ(m->cols[3], core::Vector4(25.4, 50.8, 3 * 25.4, 1));
  // The axis keeps its length 2 under a scale of 25.4: directions carry no length unit.
  EXPECT_EQ(m->cols[2], core::Vector4(0, 0, 2, 0));
  // The missing third coordinate reads as 0 and stays 0 after scaling.
  auto short_location = step_placement_matrix(placement({1, 2}, std::nullopt, std::nullopt));
  EXPECT_EQ(short_location->cols[3], core::Vector4(25.4, 50.8, 0, 1));
}

TEST(PlacementFrame, AxesWithoutADirectionAreRefused) {
  EXPECT_EQ(step_placement_matrix(placement({}, std::vector<double>{0, 0, 0}, std::nullopt))
                .error()
                .message,
            "AXIS2_PLACEMENT_3D refused: the axis has zero length");
  // An empty list pads to (0, 0, 0) and is refused, whereas an absent axis would take the default
  // (0, 0, 1).
  EXPECT_EQ(step_placement_matrix(placement({}, std::vector<double>{}, std::nullopt)).error().message,
            "AXIS2_PLACEMENT_3D refused: the axis has zero length");
  // A NaN length is not greater than zero either, so this text also shows that finiteness is
  // tested first.
  EXPECT_EQ(step_placement_matrix(placement({}, std::vector<double>{0, NAN, 1}, std::nullopt))
                .error()
                .message,
            "AXIS2_PLACEMENT_3D refused: the axis is not finite");
}

}  // namespace
}  // namespace vantorel::kernel::io::convert
