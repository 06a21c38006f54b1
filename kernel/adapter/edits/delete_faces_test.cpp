#include "kernel/adapter/edits/delete_faces.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/adapter/edits/testing/delete_test_solids.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using topology::Shell;

ShapeHandle body_of(Shell shell) { return make_solid_handle(testing::solid_of({std::move(shell)})); }

const topology::Solid& solid_in(const ShapeHandle& handle) {
  return *solid_from_shape(handle).value();
}

double volume_of(const ShapeHandle& handle, double tolerance = 0.01) {
  return solid_signed_volume(solid_in(handle).boundaries(), tolerance);
}

// What a body is made of, by identity: per face its surface cell, flag and
// walked edges.
struct FaceSnapshot {
  const void* surface;
  bool orientation;
  std::vector<std::uintptr_t> edges;
  friend bool operator==(const FaceSnapshot&, const FaceSnapshot&) = default;
};

std::vector<FaceSnapshot> snapshot(const ShapeHandle& handle) {
  std::vector<FaceSnapshot> faces;
  for (const Shell& shell : solid_in(handle).boundaries())
    for (const topology::Face& f : shell.faces) {
      FaceSnapshot s{f.surface_handle().address(), f.orientation(), {}};
      f.for_each_walked_edge([&](const topology::Edge& e) { s.edges.push_back(e.id().value()); });
      faces.push_back(std::move(s));
    }
  return faces;
}

// A 4 × 4 × 4 block around the z axis with a radius-1 hole along the axis:
// faces 0–5 as a cube's (bottom, top, sides), 6 and 7 the hole's two half
// walls. Volume 64 − 4π.
Shell block_with_round_hole() {
  const double r = 1.0, h = 4.0;
  Shell block{topology::testing::build_shell(topology::testing::cube_points({-2, -2, 0}, h),
                                             topology::testing::cube_loops())
                  .faces};
  const topology::testing::Cylinder c = topology::testing::closed_cylinder(r, h);
  // The cylinder's caps hold its circle edges; its sides are used inside out
  // on a surface whose normal points away from the axis (the profile runs
  // down), so that the walls face into the hole.
  const topology::Wire& bottom_circle = c.faces[0].boundaries()[0];  // a1⁻¹, a0⁻¹
  const topology::Wire& top_circle = c.faces[1].boundaries()[0];     // u0, u1
  const topology::Shared<geometry::Surface> wall(geometry::Surface(geometry::RevolutedCurve{
      geometry::RevolutionSurface{
          topology::Curve(geometry::Line<Point3>{Point3(r, 0, h), Point3(r, 0, 0)}),
          geometry::Revolution{Point3(0, 0, 0), core::Vector3(0, 0, 1)}}}));
  const auto with_hole = [](const topology::Face& face, topology::Wire hole) {
    return topology::Face::try_new({face.boundaries()[0], std::move(hole)}, face.surface_handle())
        .value();
  };
  block.faces[0] = with_hole(block.faces[0], bottom_circle.inverse());
  block.faces[1] = with_hole(block.faces[1], top_circle.inverse());
  for (std::size_t k : {2u, 3u}) {
    topology::Face side = c.faces[k];
    side.set_surface_handle(wall);
    block.faces.push_back(side.inverse());
  }
  return block;
}

TEST(DeleteFaces, HoleWallsLeaveTheirLoopsAndTheFacesAroundCloseTheGap) {
  struct Case {
    const char* name;
    Shell shell;
    std::vector<std::uint32_t> ids;
    std::size_t faces_after;
    double volume_before, volume_after;
  };
  const std::vector<Case> cases{
      {"square hole of two", testing::block_with_square_holes(2), {9, 6, 8, 7, 6}, 10, 13.0, 14.0},
      {"round hole", block_with_round_hole(), {7, 6}, 6, 64.0 - 4.0 * std::numbers::pi, 64.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ShapeHandle body = body_of(c.shell);
    EXPECT_NEAR(volume_of(body, 0.001), c.volume_before, 0.01);
    const std::vector<FaceSnapshot> before = snapshot(body);
    const KernelResult<api::DeleteFacesResult> result = delete_faces_operation(body, c.ids);
    ASSERT_TRUE(result.has_value()) << result.error();
    std::vector<std::uint32_t> expected = c.ids;
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(result.value().removed_faces, expected);
    EXPECT_FALSE(result.value().neighbours_extended);
    EXPECT_EQ(snapshot(result.value().body).size(), c.faces_after);
    EXPECT_NEAR(volume_of(result.value().body), c.volume_after, 1e-9);
    EXPECT_EQ(snapshot(body), before);
  }
}

// A chamfer (sharp rails of one convexity) and a fillet (tangent rails):
// the sides beside the strip are extended until they meet at the corner.
TEST(DeleteFaces, BlendStripsGoByExtendingTheirNeighbours) {
  struct Case {
    const char* name;
    Shell shell;
    double volume_before;
  };
  const std::vector<Case> cases{
      {"chamfer", testing::chamfered_cube(), 7.75},
      {"fillet", testing::filleted_cube(), 8.0 - 2.0 * (0.25 - std::numbers::pi / 16.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ShapeHandle body = body_of(c.shell);
    EXPECT_NEAR(volume_of(body, 0.0005), c.volume_before, 1e-4);
    const std::vector<FaceSnapshot> before = snapshot(body);
    const std::vector<std::uint32_t> ids{4};
    const KernelResult<api::DeleteFacesResult> result = delete_faces_operation(body, ids);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result.value().removed_faces, ids);
    EXPECT_TRUE(result.value().neighbours_extended);
    EXPECT_EQ(snapshot(result.value().body).size(), 6u);
    EXPECT_NEAR(volume_of(result.value().body), 8.0, 1e-9);
    EXPECT_EQ(snapshot(body), before);
  }
}

// The boss's top is cut off from the rest once its walls go, so it goes too.
TEST(DeleteFaces, BossWallsTakeTheBossTopAlong) {
  const ShapeHandle body = body_of(testing::block_with_boss());
  EXPECT_NEAR(volume_of(body), 10.0, 1e-9);
  const std::vector<std::uint32_t> ids{9, 6, 7, 8};
  const KernelResult<api::DeleteFacesResult> result = delete_faces_operation(body, ids);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result.value().removed_faces, (std::vector<std::uint32_t>{6, 7, 8, 9, 10}));
  EXPECT_FALSE(result.value().neighbours_extended);
  EXPECT_EQ(snapshot(result.value().body).size(), 6u);
  EXPECT_NEAR(volume_of(result.value().body), 9.0, 1e-9);
}

TEST(DeleteFaces, RefusalsNameTheFacesAndLeaveTheBodyAlone) {
  struct Case {
    ShapeHandle body;
    std::vector<std::uint32_t> ids;
    std::string message;
    KernelErrorKind kind;
    std::optional<std::string> advice;
  };
  const ShapeHandle cube = body_of(testing::cube_shell({0, 0, 0}, 1));
  const ShapeHandle holed = body_of(testing::block_with_square_holes(1));
  const ShapeHandle face = make_face_handle(testing::cube_shell({0, 0, 0}, 1).faces[0]);
  const std::vector<Case> cases{
      {face, {}, "expected a solid, got a face", KernelErrorKind::Unsupported, std::nullopt},
      {cube, {}, "delete: no faces selected", KernelErrorKind::Refused, std::nullopt},
      {cube, {6, 2}, "face id 6 does not exist (body has 6 faces)", KernelErrorKind::Refused,
       std::nullopt},
      {cube, {1, 9, 7}, "face id 9 does not exist (body has 6 faces)", KernelErrorKind::Refused,
       std::nullopt},
      {cube, {5, 4, 3, 3, 2, 1, 0}, "delete: cannot remove every face of the body",
       KernelErrorKind::Refused, std::nullopt},
      {holed, {9, 0},
       "cannot delete and heal face(s) [0, 9]: face 0 is not a blend strip or a feature face "
       "(2 loop(s), 8 edge(s)); select fillets/chamfers (4-sided strips), or every face of a "
       "hole, boss or pocket",
       KernelErrorKind::Invalid,
       "select every face of a hole, boss or pocket, or only fillet/chamfer strips whose "
       "neighbouring faces are planes, cylinders or cones"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const bool solid = solid_from_shape(c.body).has_value();
    const std::vector<FaceSnapshot> before = solid ? snapshot(c.body) : std::vector<FaceSnapshot>{};
    const KernelResult<api::DeleteFacesResult> result = delete_faces_operation(c.body, c.ids);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, c.message);
    EXPECT_EQ(result.error().kind, c.kind);
    EXPECT_EQ(result.error().hint, c.advice);
    if (solid) {
      EXPECT_EQ(snapshot(c.body), before);
    }
  }
}

// Taking every face of the cavity would leave its shell empty, so the
// openings cannot simply close; the heal's own reason is passed on.
TEST(DeleteFaces, EmptyingOneShellOfABodyIsRefused) {
  const ShapeHandle body = make_solid_handle(testing::cube_with_void());
  const std::vector<FaceSnapshot> before = snapshot(body);
  const std::vector<std::uint32_t> ids{11, 10, 9, 8, 7, 6};
  const KernelResult<api::DeleteFacesResult> result = delete_faces_operation(body, ids);
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().message.starts_with(
      "cannot delete and heal face(s) [6, 7, 8, 9, 10, 11]: delete: "))
      << result.error();
  EXPECT_EQ(result.error().kind, KernelErrorKind::Invalid);
  EXPECT_TRUE(result.error().hint.has_value());
  EXPECT_EQ(snapshot(body), before);
}

// A stop inside the work (here the nearest-point search on a placed sphere
// whose placement has no inverse) is answered under the operation's label.
TEST(DeleteFaces, StopInsideTheWorkIsACrashOfDeleteFaces) {
  Shell cube = testing::cube_shell({0, 0, 0}, 1);
  geometry::SphericalSurface sphere{geometry::Sphere{Point3(0.5, 0.5, 0.5), 1.0}};
  sphere.transform = core::Matrix4{};
  cube.faces[5].set_surface_handle(
      topology::Shared<geometry::Surface>(geometry::Surface(std::move(sphere))));
  const std::vector<std::uint32_t> ids{0};
  const KernelResult<api::DeleteFacesResult> result = delete_faces_operation(body_of(cube), ids);
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().message.starts_with("kernel crashed during delete faces: "))
      << result.error();
  EXPECT_EQ(result.error().kind, KernelErrorKind::Crashed);
  EXPECT_FALSE(result.error().hint.has_value());
}

TEST(DeleteFaces, RaisedCancelFlagWinsOverASuccess) {
  const ShapeHandle body = body_of(testing::block_with_square_holes(1));
  const std::vector<std::uint32_t> ids{6, 7, 8, 9};
  const CancelToken token = CancelToken::make();
  token.cancel();
  const CancelScope scope(token);
  const KernelResult<api::DeleteFacesResult> result = delete_faces_operation(body, ids);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), cancelled_error());
}

TEST(DeleteFaces, EnclosedRegionsJoinTheSelection) {
  const std::vector<Shell> boss{testing::block_with_boss()};
  const EdgeFaceIncidence boss_table = edge_face_incidence(boss);
  // The walls cut the boss's top off; one wall alone cuts nothing off.
  EXPECT_EQ(sorted_face_ids(complete_enclosed_regions(boss_table, {6, 7, 8, 9})),
            (std::vector<std::uint32_t>{6, 7, 8, 9, 10}));
  EXPECT_EQ(sorted_face_ids(complete_enclosed_regions(boss_table, {7})),
            (std::vector<std::uint32_t>{7}));
  // A cube cut by a ring of four sides falls into two regions of one face:
  // the one holding the lower face number (the bottom) stays.
  const std::vector<Shell> cube{testing::cube_shell({0, 0, 0}, 1)};
  const EdgeFaceIncidence cube_table = edge_face_incidence(cube);
  EXPECT_EQ(sorted_face_ids(complete_enclosed_regions(cube_table, {2, 3, 4, 5})),
            (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace vantorel::kernel::adapter
