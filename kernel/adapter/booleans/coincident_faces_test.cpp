/*
 * Checks how faces are meshed and how their triangles are sampled to tell whether solids touch,
 * overlap or contain one another. Boxes with round coordinates are turned into face meshes, the
 * meshes are sampled against the triangles of a second solid, and the counts are compared with
 * what the coordinates imply. The last test puts a similar question to the shells of a union and
 * compares the refusal text. The tests share no state; each builds its own shells.
 */
#include "kernel/adapter/booleans/coincident_faces.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/adapter/bodies/tolerance_mesh.hpp"
#include "kernel/adapter/booleans/face_planes.hpp"
#include "kernel/solid/pipeline/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using topology::Shell;

Shell box_shell(Point3 lo, Point3 hi) { return Shell{solid::testing::box(lo, hi)}; }

// Takes the shell by value and flips its faces, so that a box bounds a cavity instead of a block.
Shell turned(Shell shell) {
  for (topology::Face& f : shell.faces) f.invert();
  return shell;
}

TEST(MeshShellFaces, WindsEveryTriangleTheWayItsFaceFaces) {
  Shell shell = box_shell({0, 0, 0}, {2, 1, 1});
  shell.faces[0].invert();  // the bottom now faces up
  const std::vector<FaceMesh> meshes = mesh_shell_faces(shell.faces, 0.01);
  const std::vector<Shell> shells{shell};
  // Index k must mean the same face in the shell, in the meshes and in the planes, since the loop
  // below compares the three by position.
  const std::vector<FacePlane> planes = face_planes(shells);
  ASSERT_EQ(meshes.size(), 6u);
  for (std::size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(meshes[k].face.surface_handle().address(), shell.faces[k].surface_handle().address());
    ASSERT_FALSE(meshes[k].triangles.empty()) << k;
    // The cross product of two triangle edges points to the side from which the corners run
    // counter-clockwise, so a positive dot product means the winding agrees with the face's own
    // normal. The flipped bottom face would fail here if the mesher ignored orientation.
    for (const Triangle& t : meshes[k].triangles)
      EXPECT_GT(core::dot(core::cross(t[1] - t[0], t[2] - t[0]), planes[k].normal), 0) << k;
  }
  // Two boxes of six faces give one flat list of twelve meshes.
  const std::vector<Shell> two{shell, box_shell({5, 0, 0}, {6, 1, 1})};
  EXPECT_EQ(mesh_body_faces(two, 0.01).size(), 12u);
}

TEST(BoundaryInsideSamples, TellsContainmentContactAndSeparation) {
  const std::vector<Shell> unit{box_shell({0, 0, 0}, {1, 1, 1})};
  const std::vector<FaceMesh> faces = mesh_body_faces(unit, 0.01);
  // The two flags are not opposites: a box shifted by half its width has samples on both sides, so
  // both are false.
  struct Case {
    std::string name;
    Shell other;
    bool all_inside;
    bool none_inside;
  } cases[] = {
      {"inside a larger box", box_shell({-1, -1, -1}, {2, 2, 2}), true, false},
      {"face to face", box_shell({1, 0, 0}, {2, 1, 1}), false, true},
      {"apart", box_shell({3, 0, 0}, {4, 1, 1}), false, true},
      {"half overlapping", box_shell({0.5, 0, 0}, {1.5, 1, 1}), false, false},
  };
  for (const Case& c : cases) {
    const std::vector<Shell> other{c.other};
    const TriangleSoup soup = mesh_solids_at_model_tolerance(other);
    const BoundarySampleCount r = boundary_inside_samples(faces, soup, 0.003, 1);
    EXPECT_EQ(r.all_inside, c.all_inside) << c.name;
    EXPECT_EQ(r.none_inside, c.none_inside) << c.name;
    EXPECT_EQ(r.inside > 0, !c.none_inside) << c.name;
  }
  // Nothing to sample: no triangles at all, or slivers only.
  const TriangleSoup soup = mesh_solids_at_model_tolerance(unit);
  EXPECT_EQ(boundary_inside_samples({}, soup, 0.003, 1), (BoundarySampleCount{}));
  // The triangle is 1 long and 0.01 high, too thin to yield a sample, so the result equals a
  // default count.
  const std::vector<FaceMesh> sliver{
      {unit[0].faces[0], {{Point3(0, 0, 0), Point3(1, 0, 0), Point3(0.5, 0.01, 0)}}}};
  EXPECT_EQ(boundary_inside_samples(sliver, soup, 0.003, 1), (BoundarySampleCount{}));
}

TEST(BoundaryInsideSamples, StopsOnceOneSampleIsOutsideAndEnoughAreInside) {
  const std::vector<Shell> unit{box_shell({0, 0, 0}, {1, 1, 1})};
  // This box starts at x = 0.5 and overshoots the unit box by 1 on its other sides, so whether a
  // sample is inside depends on its x alone.
  const std::vector<Shell> other{box_shell({0.5, -1, -1}, {2, 2, 2})};
  const BoundarySampleCount r = boundary_inside_samples(
      mesh_body_faces(unit, 0.01), mesh_solids_at_model_tolerance(other), 0.003, 3);
  // About half of some 3000 samples lie inside; the walk ends far earlier.
  EXPECT_GE(r.inside, 3u);
  // A full walk would count about 1500 samples inside, so a bound of 1000 fails if the early stop
  // is lost.
  EXPECT_LT(r.inside, 1000u);
  EXPECT_FALSE(r.all_inside);
  EXPECT_FALSE(r.none_inside);
}

TEST(UnionShellOverlap, RefusesOnlyShellsWhoseBoundariesRunInsideEachOther) {
  // The number in the text is the shell's position in the whole list. Cavities count towards it
  // although they are not tested themselves, which is why the last case names shell 1.
  const std::string overlap =
      "the result has 2 shells and shell 0 overlaps another one (the bodies were not merged where "
      "their faces partly coincide)";
  struct Case {
    std::string name;
    std::vector<Shell> shells;
    std::optional<std::string> expected;
  } cases[] = {
      {"one shell", {box_shell({0, 0, 0}, {1, 1, 1})}, std::nullopt},
      {"apart", {box_shell({0, 0, 0}, {1, 1, 1}), box_shell({5, 0, 0}, {6, 1, 1})}, std::nullopt},
      {"face to face", {box_shell({0, 0, 0}, {1, 1, 1}), box_shell({1, 0, 0}, {2, 1, 1})},
       std::nullopt},
      // Caps in one plane that share only part of their area.
      {"coplanar caps overlapping in part",
       {box_shell({0, 0, 0}, {2, 2, 1}), box_shell({1, 1, 0}, {3, 3, 1})}, overlap},
      // The second shell is the first one's cavity: never tested on its own.
      {"cavity", {box_shell({0, 0, 0}, {4, 4, 4}), turned(box_shell({1, 1, 1}, {2, 2, 2}))},
       std::nullopt},
      {"cavity and an overlapping island",
       {turned(box_shell({1, 1, 1}, {2, 2, 2})), box_shell({0, 0, 0}, {4, 4, 4}),
        box_shell({3, 3, 3}, {5, 5, 5})},
       "the result has 3 shells and shell 1 overlaps another one (the bodies were not merged "
       "where their faces partly coincide)"},
  };
  for (const Case& c : cases) EXPECT_EQ(union_shell_overlap(c.shells), c.expected) << c.name;
}

}  // namespace
}  // namespace vantorel::kernel::adapter
