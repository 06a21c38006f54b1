/*
 * Feeds sound and deliberately damaged cubes to solid_from_shells_checked and compares the solid
 * or the complete error. The helpers each produce one kind of defect: a missing face, a turned
 * face, or two cubes in one shell. The table of refusals combines them so that both the wording
 * and the order of the checks are fixed.
 */
#include "kernel/adapter/edits/checked_solid.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using topology::Face;
using topology::Shell;
using topology::testing::build_shell;
using topology::testing::cube_loops;
using topology::testing::cube_points;

Shell cube(double x = 0.0) {
  return Shell{build_shell(cube_points({x, 0, 0}, 1.0), cube_loops()).faces};
}

Shell open_box() {
  Shell s = cube();
  // The missing face leaves its four edges with one face each, the "4 edges ... in 1 open loop" of
  // the messages.
  s.faces.pop_back();
  return s;
}

Shell cube_with_one_face_turned() {
  Shell s = cube();
  s.faces[0].invert();
  return s;
}

// Two cubes in one face list, apart or meeting in the corner (1, 1, 1) only.
Shell two_cubes(bool sharing_a_corner) {
  // The second cube's vertices follow the first's, so they are numbered from 8. With a shared
  // corner, its vertex 8 lies at (1, 1, 1) like vertex 7 of the first cube.
  std::vector<core::Point3> points = cube_points({0, 0, 0}, 1.0);
  const std::vector<core::Point3> second = cube_points(sharing_a_corner ? core::Point3(1, 1, 1)
                                                                        : core::Point3(5, 0, 0),
                                                       1.0);
  points.insert(points.end(), second.begin(), second.end());
  std::vector<topology::testing::FaceLoops> loops = cube_loops();
  for (topology::testing::FaceLoops face : cube_loops(8)) {
    for (std::size_t& i : face.front())
      if (sharing_a_corner && i == 8) i = 7;
    loops.push_back(face);
  }
  return Shell{build_shell(points, loops).faces};
}

TEST(SolidFromShellsChecked, KeepsTheShellsAsGivenAndInOrder) {
  std::vector<Shell> shells{cube(3.0), cube(0.0)};
  // The addresses are taken before the shells are moved away. Equal addresses afterwards show that
  // the surfaces were handed on and not copied, and the different cubes show that the order was
  // kept.
  const void* first_surface = shells[0].faces[0].surface_handle().address();
  const void* second_surface = shells[1].faces[5].surface_handle().address();

  const KernelResult<topology::Solid> solid = solid_from_shells_checked("skin", std::move(shells));
  ASSERT_TRUE(solid.has_value()) << solid.error();
  ASSERT_EQ(solid.value().boundaries().size(), 2u);
  EXPECT_EQ(solid.value().boundaries()[0].faces[0].surface_handle().address(), first_surface);
  EXPECT_EQ(solid.value().boundaries()[1].faces[5].surface_handle().address(), second_surface);
  EXPECT_EQ(solid.value().id_allocator(), 1u);

  const KernelResult<topology::Solid> none = solid_from_shells_checked("skin", {});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none.value().boundaries().empty());
}

TEST(SolidFromShellsChecked, RefusalsNameTheOperationAndTheDefect) {
  struct Case {
    const char* label;
    std::vector<Shell> shells;
    std::string message;
  };
  // In the draft case, the turned face 0 disagrees with its four neighbours; face 1 shares no edge
  // with it and is not named. The offset and fillet cases are closed, so they reach the validity
  // check: cubes apart are not connected, and cubes joined in one vertex are not a manifold.
  const Case cases[] = {
      {"revolve",
       {open_box()},
       "revolve could not close the body it built: 4 edges with only one face, in 1 open loop, on "
       "faces 0 "
       "(plane), 1 (plane), 2 (plane), 3 (plane)"},
      {"draft",
       {cube(), cube_with_one_face_turned()},
       "draft could not close the body it built: 4 edges with inconsistent orientation (both faces "
       "run the "
       "same way), on faces 0 (plane), 2 (plane), 3 (plane), 4 (plane), 5 (plane)"},
      {"shell",
       {open_box(), open_box()},
       "shell could not close the body it built: 4 edges with only one face, in 1 open loop, on "
       "faces 0 "
       "(plane), 1 (plane), 2 (plane), 3 (plane)"},
      // Closedness of every shell is checked before validity of any.
      {"sphere",
       {two_cubes(false), open_box()},
       "sphere could not close the body it built: 4 edges with only one face, in 1 open loop, on "
       "faces 0 "
       "(plane), 1 (plane), 2 (plane), 3 (plane)"},
      {"boundary", {Shell{}}, "boundary produced an invalid solid: This shell is empty."},
      {"offset",
       {cube(), two_cubes(false)},
       "offset produced an invalid solid: This shell is not connected."},
      {"fillet",
       {two_cubes(true)},
       "fillet produced an invalid solid: This shell is not a manifold."},
  };
  // The shells are passed as a copy because the table is const.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const KernelResult<topology::Solid> solid = solid_from_shells_checked(c.label, c.shells);
    ASSERT_FALSE(solid.has_value());
    EXPECT_EQ(solid.error(), KernelError::invalid(c.message));
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
