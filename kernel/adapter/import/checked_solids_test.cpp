/*
 * Checks which imported shells become exact solids and what the refusals look like, then the
 * healing split that works on a copy. Accepted bodies are read back through their shape handle, so
 * the tests see the solid as stored: its one shell, its outward turn and the wire order of its
 * faces. Refusals are compared by kind, by the start of their message and by the absence of a
 * hint.
 */
#include "kernel/adapter/import/checked_solids.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using testing::cube_shell;
using testing::inside_out;
using topology::Face;

// The first list is taken by value and grown; no edge is merged, so two separate cubes stay two
// unconnected pieces.
std::vector<Face> joined(std::vector<Face> a, const std::vector<Face>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(SolidFromImportedShell, ClosedShellsBecomeOneShellSolidsFacingOutward) {
  struct Case {
    const char* name;
    std::vector<Face> faces;
  };
  const Case cases[] = {
      {"outward cube", cube_shell({0, 0, 0}, 2).faces},
      {"inside-out cube", inside_out(cube_shell({0, 0, 0}, 2)).faces},
  };
  for (const Case& c : cases) {
    // 3.5 is roughly the cube's diagonal, 2 times the square root of 3, the size at which the gate
    // measures.
    auto body = solid_from_imported_shell(c.faces, 3.5);
    ASSERT_TRUE(body) << c.name << ": " << body.error();
    auto solid = solid_from_shape(*body);
    ASSERT_TRUE(solid) << c.name;
    ASSERT_EQ((*solid)->boundaries().size(), 1u) << c.name;
    EXPECT_EQ((*solid)->boundaries()[0].faces.size(), 6u) << c.name;
    // The sign matters: the inside-out cube would measure -8 if it were not turned.
    EXPECT_NEAR(solid_signed_volume((*solid)->boundaries(), 1e-3), 8.0, 1e-9) << c.name;
  }
}

TEST(SolidFromImportedShell, RefusalsAreValuesOfKindInvalidWithoutAdvice) {
  std::vector<Face> open_box = cube_shell({0, 0, 0}, 1).faces;
  open_box.pop_back();
  struct Case {
    const char* name;
    std::vector<Face> faces;
    std::string message;  // its beginning
  };
  // The cubes span 0 to 1 and 5 to 6 in x. Each is closed by itself, so the pair passes the gate
  // and fails at the connection check.
  const Case cases[] = {
      {"two disjoint cubes", joined(cube_shell({0, 0, 0}, 1).faces, cube_shell({5, 0, 0}, 1).faces),
       "This shell is not connected."},
      // The gate refuses an open shell before the shell checks see it.
      {"open box", open_box, "not a closed solid ("},
  };
  for (const Case& c : cases) {
    auto body = solid_from_imported_shell(c.faces, 1.0);
    ASSERT_FALSE(body) << c.name;
    EXPECT_EQ(body.error().kind, KernelErrorKind::Invalid) << c.name;
    EXPECT_EQ(body.error().message.rfind(c.message, 0), 0u) << c.name << ": " << body.error();
    EXPECT_FALSE(body.error().hint) << c.name;
  }
}

TEST(SolidFromImportedShell, TheAcceptedFacesAreNormalisedForEditing) {
  // The block's top face stores its hole before its outer boundary.
  topology::testing::BuiltShell block = topology::testing::block_with_hole();
  // A copy, because the face in the block is overwritten below while its wires are still being
  // read.
  const Face top = block.faces[0];
  // A rebuilt face shares its edges, so the id of a wire's first edge still tells the two wires
  // apart after the import.
  const topology::EdgeId outer = top.boundaries()[0].begin()->id();
  const topology::EdgeId hole = top.boundaries()[1].begin()->id();
  block.faces[0] =
      Face::new_unchecked({top.boundaries()[1], top.boundaries()[0]}, top.surface_handle());
  auto body = solid_from_imported_shell(block.faces, 1.0);
  ASSERT_TRUE(body) << body.error();
  auto solid = solid_from_shape(*body);
  ASSERT_TRUE(solid);
  // Faces keep their order through the import, so index 0 is still the top face.
  const Face& imported = (*solid)->boundaries()[0].faces[0];
  ASSERT_EQ(imported.boundaries().size(), 2u);
  EXPECT_EQ(imported.boundaries()[0].begin()->id(), outer);
  EXPECT_EQ(imported.boundaries()[1].begin()->id(), hole);
  EXPECT_NEAR(solid_signed_volume((*solid)->boundaries(), 1e-3), 8.0, 1e-9);
}

TEST(GuardedRobustSplit, HealsACopyAndLeavesTheInputAsItWas) {
  // Being const, the shell selects the overload that heals a deep copy and not the ones that take
  // it over.
  const topology::CompressedShell shell = topology::compress_shell(cube_shell({0, 0, 0}, 1).faces);
  const std::size_t edges = shell.edges.size();
  auto healed = guarded_robust_split(shell, 1.0);
  // The optional is empty if healing unwound; the result inside may still hold a topology error.
  ASSERT_TRUE(healed && *healed);
  EXPECT_EQ((*healed)->faces.size(), 6u);
  EXPECT_EQ(shell.edges.size(), edges);
  EXPECT_EQ(shell.faces.size(), 6u);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
