/*
 * Runs extrude_operation on square profiles and checks the solid, its volume and the exact
 * refusals. The accepting tests look at face counts, and the first also at cap normals and at
 * cells shared with the profile. The refusal test puts its cases in a table and runs them under a
 * raised cancel flag, so an answer in the expected words also proves the order of the checks.
 */
#include "kernel/adapter/modeling/extrude.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <set>

#include "kernel/adapter/modeling/testing/modeling_test_support.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using core::Vector3;
using modeling_testing::expect_sound_solid;
using modeling_testing::measured;
using modeling_testing::solid_in;
using modeling_testing::square_profile;

// Collects the address of the point cell at the start of each walked edge. In a closed wire the
// start points cover every corner, so the ends need no visit.
std::set<const void*> point_cells(const topology::Face& face) {
  std::set<const void*> out;
  face.for_each_walked_edge(
      [&](const topology::Edge& e) { out.insert(e.front().point_handle().address()); });
  return out;
}

TEST(Extrude, ASquareEitherWayUpGivesTheSameClosedBlockOfExactVolume) {
  // Both passes must give the same block, since the operation turns its copy until the normal
  // agrees with the vector.
  for (const bool flipped : {false, true}) {
    SCOPED_TRACE(flipped ? "normal against the vector" : "normal along the vector");
    topology::Face square = square_profile(2);
    if (flipped) square.invert();
    const ShapeHandle profile = make_face_handle(square);
    auto block = extrude_operation(profile, {0, 0, 3});
    ASSERT_TRUE(block.has_value()) << block.error();
    const topology::Solid& solid = solid_in(block.value());
    expect_sound_solid(solid);
    const auto& faces = solid.boundaries()[0].faces;
    ASSERT_EQ(faces.size(), 6u);
    // The first face is the base, facing away from the vector, and the last is the far cap,
    // whatever the flag of the profile was.
    EXPECT_EQ(planar_face_normal(faces[0]), Vector3(0, 0, -1));
    EXPECT_EQ(planar_face_normal(faces[5]), Vector3(0, 0, 1));
    // 2 × 2 × 3 = 12.
    EXPECT_NEAR(measured(block.value()).volume, 12.0, 1e-12);
    // The profile is only read: it keeps its flag and shares no cell with the block.
    const topology::Face& kept = *face_from_shape(profile).value();
    // The stored flag is still what the test set, so the turn did not reach the caller's face.
    EXPECT_EQ(kept.orientation(), !flipped);
    for (const void* cell : point_cells(faces[0])) EXPECT_EQ(point_cells(kept).count(cell), 0u);
  }
}

TEST(Extrude, ASquareWithARoundHoleLosesTheHolesVolume) {
  const double a = 4, r = 1, h = 2.5;
  auto body = extrude_operation(make_face_handle(square_profile(a, 0, r)), {0, 0, h});
  ASSERT_TRUE(body.has_value()) << body.error();
  const topology::Solid& solid = solid_in(body.value());
  expect_sound_solid(solid);
  // Two caps, four outer walls and four walls for the hole, whose wire has four edges.
  EXPECT_EQ(solid.boundaries()[0].faces.size(), 10u);
  // (16 - π) × 2.5 is about 32.146, so the allowed error below is about 0.032.
  const double exact = (a * a - std::numbers::pi * r * r) * h;
  // Measured on a mesh: the hole's wall is faceted within the chord bound.
  EXPECT_NEAR(measured(body.value()).volume, exact, 1e-3 * exact);
}

TEST(Extrude, RefusedInputsAnswerInTheirWordsAndChangeNothing) {
  const ShapeHandle square = make_face_handle(square_profile(1));
  // A solid without shells is enough here, because only the kind of the shape is looked at before
  // the refusal.
  const ShapeHandle block = make_solid_handle(topology::Solid::new_unchecked({}));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    ShapeHandle profile;
    Vector3 v;
    std::string message;
    KernelErrorKind kind;
  };
  // The unit square has a diagonal of about 1.414, which gives the tolerance of about 1.414e-4 in
  // two of the texts. A normal component of 1e-5 is below it. The 1e300 case has a normal
  // component of 1, so it passes the plane test and fails on the coordinates.
  const Case cases[] = {
      {"a solid, even with a zero vector", block, {0, 0, 0}, "expected a face, got a solid",
       KernelErrorKind::Unsupported},
      {"zero", square, {0, 0, 0}, "extrude distance must be non-zero", KernelErrorKind::Invalid},
      {"just short of 1e-9", square, {0, 0, 0.9e-9}, "extrude distance must be non-zero",
       KernelErrorKind::Invalid},
      {"NaN", square, {nan, 0, 1}, "extrude distance must be non-zero", KernelErrorKind::Invalid},
      {"infinite", square, {0, 0, INFINITY}, "extrude distance must be non-zero",
       KernelErrorKind::Invalid},
      {"in the profile plane", square, {1, 0, 0},
       "extrude direction lies in the profile plane (normal component 0, tolerance "
       "0.0001414213562373095)",
       KernelErrorKind::Invalid},
      {"nearly in the profile plane", square, {1, 0, 1e-5},
       "extrude direction lies in the profile plane (normal component 0.00001, tolerance "
       "0.0001414213562373095)",
       KernelErrorKind::Invalid},
      {"beyond the model space", square, {1e300, 0, 1},
       "extruded body must lie within 1000000000000 of the origin (extrusion [1e300, 0.0, 1.0])",
       KernelErrorKind::Invalid},
  };
  const CancelToken token = CancelToken::make();
  token.cancel();  // refusals come before the cancel read
  CancelScope scope(token);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = extrude_operation(c.profile, c.v);
    ASSERT_FALSE(answer.has_value());
    // Comparing the whole error also pins the kind and the absence of advice.
    EXPECT_EQ(answer.error(), (KernelError{c.message, std::nullopt, c.kind}));
  }
  EXPECT_EQ(face_from_shape(square).value()->orientation(), true);
}

// Both limits are inclusive. The length equals 1e-9, and the size tolerance of about 1.4e-10 is
// raised to 1e-9, which the normal component just reaches.
TEST(Extrude, AVectorOfExactly1e9IsAcceptedForATinyProfile) {
  // Too small for a fitted plane: the face is put on z = 0 directly.
  const topology::Face tiny = topology::Face::new_unchecked(
      {modeling_testing::polygon_wire({{0, 0, 0}, {1e-6, 0, 0}, {1e-6, 1e-6, 0}, {0, 1e-6, 0}})},
      topology::Shared<geometry::Surface>(geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  auto body = extrude_operation(make_face_handle(tiny), {0, 0, 1e-9});
  ASSERT_TRUE(body.has_value()) << body.error();
  EXPECT_EQ(solid_in(body.value()).boundaries()[0].faces.size(), 6u);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
