/*
 * Exercises both entry points on a unit cube and on a block with a square through hole. The cases
 * cover shells carried over without edits, a shell that does not close, a hole pushed off its
 * face, and a hole moved or widened within it. Refusals are compared by their full message, so
 * rewording an error or renumbering faces breaks these tests; successes are judged mainly by the
 * volume of the result.
 */
#include "kernel/adapter/edits/face_edit_rebuild.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/adapter/edits/testing/rebuild_test_support.hpp"
#include "kernel/adapter/queries/edge_face_incidence.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using namespace testing;
using topology::Shell;
namespace fixtures = topology::testing;

TEST(FaceEditRebuild, WithoutEditsTheSameFacesBecomeACheckedOutwardSolid) {
  // Turned inside out, so that the outward orientation has work to do.
  Shell cube{fixtures::unit_cube().faces};
  for (topology::Face& f : cube.faces) f.invert();
  const std::vector<Shell> shells{cube};
  // With no edit records the model size is not used, and the shell goes straight to the finishing
  // steps.
  auto rebuilt =
      rebuild_edited_shells(shells, edge_face_incidence(shells).face_locations, {}, 1.7, "move");
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error();
  const topology::Solid& solid = solid_in(*rebuilt);
  EXPECT_NEAR(volume_of(solid), 1.0, 1e-9);
  // Same handle, not just equal geometry: inverting a face and carrying its shell over must both
  // leave the shared surface in place.
  for (std::size_t f = 0; f < 6; ++f)
    EXPECT_TRUE(solid.boundaries()[0].faces[f].surface_handle().same_as(
        cube.faces[f].surface_handle()));
}

TEST(FaceEditRebuild, OpenResultIsRefusedBeforeAnyGeometricCheck) {
  Shell open{fixtures::unit_cube().faces};
  // Dropping face 1 renumbers the faces behind it, so the message names faces 1 to 4 of the
  // remaining five. Face 0 is not listed because it has no edge in common with the missing one.
  open.faces.erase(open.faces.begin() + 1);
  auto refused = finish_rebuilt_solid("move", {open});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message,
            "move could not close the body it built: 4 edges with only one face, in 1 open loop, "
            "on faces "
            "1 (plane), 2 (plane), 3 (plane), 4 (plane)");
  EXPECT_EQ(refused.error().kind, KernelErrorKind::Invalid);
}

TEST(FaceEditRebuild, HoleMovedOffItsPlanarFaceIsRefused) {
  // The square hole of the 3 × 3 block spans x from 1 to 2; its four walls
  // (faces 6 to 9) move along x. The top face is face 0 of the result.
  struct Case {
    double shift;
    std::string message;
  };
  // A shift of 1.4 puts the hole at x from 2.4 to 3.4, across the rim of the 3 wide face, with its
  // loop still starting inside. A shift of 3 puts it at 4 to 5, wholly outside, which the opening
  // test catches first.
  const Case cases[] = {
      {1.4, "move: the boundary of face 0 would cross itself (a moved or resized feature runs off "
            "its face)"},
      {3.0, "move: an opening of face 0 would lie outside the face (a moved or resized feature "
            "runs off its face)"},
  };
  for (const Case& c : cases) {
    const fixtures::BuiltShell block = fixtures::block_with_hole();
    const std::vector<Shell> shells{Shell{block.faces}};
    ShellEdits edits;
    // Ten entries, one per face of the block: six outer faces and four hole walls. Per-face lists
    // shorter than the shell would stop the operation instead of returning an error.
    edits.emplace(0, ShellEdit::for_faces(10));
    for (std::size_t f = 6; f < 10; ++f)
      edits.at(0).transforms[f] = Matrix4::from_translation({c.shift, 0, 0});
    auto refused = rebuild_edited_shells(shells, edge_face_incidence(shells).face_locations,
                                         std::move(edits), 4.3, "move");
    ASSERT_FALSE(refused.has_value()) << c.shift;
    EXPECT_EQ(refused.error().message, c.message);
    EXPECT_EQ(refused.error().kind, KernelErrorKind::Invalid);
    EXPECT_EQ(refused.error().hint, std::nullopt);
  }
}

TEST(FaceEditRebuild, HoleMovedOrWidenedWithinItsFaceGivesTheExactVolume) {
  // Walls 6 to 9 of the hole lie at y = 1, x = 2, y = 2 and x = 1.
  const Vector3 outward[4] = {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
  struct Case {
    const char* label;
    bool widen;
    double volume;
  };
  // The block is 3 × 3 × 1. Moving keeps the 1 × 1 hole, so 9 - 1 = 8 remains; pushing each wall
  // out by 0.25 makes the hole 1.5 wide, leaving 9 - 2.25 = 6.75.
  for (const Case& c : {Case{"move", false, 8.0}, Case{"offset", true, 9.0 - 1.5 * 1.5}}) {
    const fixtures::BuiltShell block = fixtures::block_with_hole();
    const std::vector<Shell> shells{Shell{block.faces}};
    ShellEdits edits;
    edits.emplace(0, ShellEdit::for_faces(10));
    for (std::size_t f = 6; f < 10; ++f) {
      // The two ways to edit a wall: give it a new surface, or move it by a matrix. Walls without
      // either would stay where they are.
      if (c.widen)
        edits.at(0).new_surfaces[f] = shifted_plane(block.faces[f], outward[f - 6] * 0.25);
      else
        edits.at(0).transforms[f] = Matrix4::from_translation({0.5, -0.25, 0});
    }
    auto rebuilt = rebuild_edited_shells(shells, edge_face_incidence(shells).face_locations,
                                         std::move(edits), 4.3, c.label);
    ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error();
    EXPECT_NEAR(volume_of(solid_in(*rebuilt)), c.volume, 1e-9) << c.label;
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
