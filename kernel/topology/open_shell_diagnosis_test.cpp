#include "kernel/topology/open_shell_diagnosis.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::topology {
namespace {

using testing::build_shell;
using testing::cube_loops;
using testing::cube_points;

// A unit cube's faces with the ones at the given positions of the builder's
// order (bottom, top, front, back, left, right) left out, the four sides
// first.
std::vector<Face> cube_without(std::vector<std::size_t> missing, Point3 origin = {0, 0, 0}) {
  const std::vector<Face> all = build_shell(cube_points(origin, 1.0), cube_loops()).faces;
  std::vector<Face> faces;
  for (std::size_t i : {2, 3, 4, 5, 0, 1})
    if (std::find(missing.begin(), missing.end(), i) == missing.end()) faces.push_back(all[i]);
  return faces;
}

TEST(OpenShellDiagnosis, CountsOpenEdgesAndTheirLoops) {
  EXPECT_EQ(open_shell_diagnosis(cube_without({1})),
            "4 edges with only one face, in 1 open loop, on faces 0 (plane), 1 (plane), "
            "2 (plane), 3 (plane)");
  EXPECT_EQ(open_shell_diagnosis(cube_without({0, 1})),
            "8 edges with only one face, in 2 open loops, on faces 0 (plane), 1 (plane), "
            "2 (plane), 3 (plane)");
}

// A faceted torus with holes apart from one another: one facet left out
// opens a loop of three edges, both facets of a cell one of four. Each hole
// is a loop of its own, whatever the walk meets first.
TEST(OpenShellDiagnosis, CountsEveryHoleOfAManyHoledShellAsALoop) {
  struct Case {
    std::size_t around, across, step;  // a hole in every step-th cell both ways
    bool whole_cells;
  };
  for (const Case c : {Case{12, 9, 3, false}, Case{12, 9, 3, true}, Case{60, 30, 3, false},
                       Case{60, 30, 4, true}}) {
    const std::vector<Face> all = testing::faceted_torus(c.around, c.across).faces;
    std::vector<Face> faces;
    std::size_t holes = 0;
    for (std::size_t i = 0; i < c.around; ++i)
      for (std::size_t j = 0; j < c.across; ++j) {
        const bool hole = i % c.step == 1 && j % c.step == 1;
        holes += hole ? 1 : 0;
        const std::size_t cell = 2 * (i * c.across + j);
        // The second facet of a cell is kept unless whole cells are left out.
        if (!hole) faces.push_back(all[cell]);
        if (!hole || !c.whole_cells) faces.push_back(all[cell + 1]);
      }
    const std::size_t open = holes * (c.whole_cells ? 4 : 3);
    const std::string said = open_shell_diagnosis(faces);
    EXPECT_EQ(said.substr(0, said.find(", on faces")), std::to_string(open) +
                                                           " edges with only one face, in " +
                                                           std::to_string(holes) + " open loops")
        << c.around << "x" << c.across;
  }
}

TEST(OpenShellDiagnosis, NamesInconsistentAndOverusedEdges) {
  std::vector<Face> flipped = cube_without({});
  flipped[4].invert();  // the bottom
  EXPECT_EQ(open_shell_diagnosis(flipped),
            "4 edges with inconsistent orientation (both faces run the same way), on faces "
            "0 (plane), 1 (plane), 2 (plane), 3 (plane), 4 (plane)");

  // A third face along one edge of a closed cube: a fin from that edge.
  testing::BuiltShell cube = testing::unit_cube();
  const Vertex far(Point3(2, -1, 0));
  const Edge& shared = cube.faces[2].boundaries()[0].at(0);  // front face: corner 0 → 1
  const Edge to_far(shared.back(), far, Curve(geometry::Line<Point3>{shared.back().point(), far.point()}));
  const Edge from_far(far, shared.front(), Curve(geometry::Line<Point3>{far.point(), shared.front().point()}));
  std::vector<Face> fin = cube.faces;
  fin.push_back(Face::try_new({Wire{shared, to_far, from_far}},
                              Surface(geometry::Plane{Point3(0, 0, 0), Point3(1, 0, 0), Point3(2, -1, 0)}))
                    .value());
  EXPECT_EQ(open_shell_diagnosis(fin),
            "2 edges with only one face, in 1 open loop; 1 edge shared by more than two faces, on "
            "faces 0 (plane), 2 (plane), 6 (plane)");
}

TEST(OpenShellDiagnosis, ListsAtMostEightFacesAndTellsTheSurfaceKinds) {
  std::vector<Face> faces;
  for (double x : {0.0, 5.0, 10.0}) {
    const std::vector<Face> open = cube_without({0, 1}, Point3(x, 0, 0));
    faces.insert(faces.end(), open.begin(), open.begin() + 4);
  }
  EXPECT_EQ(open_shell_diagnosis(faces),
            "24 edges with only one face, in 6 open loops, on faces 0 (plane), 1 (plane), "
            "2 (plane), 3 (plane), 4 (plane), 5 (plane), 6 (plane), 7 (plane) and 4 more");
  const testing::Cylinder cylinder = testing::closed_cylinder(1.0, 1.0);
  const std::vector<Face> side{cylinder.faces[2], cylinder.faces[3]};
  EXPECT_EQ(open_shell_diagnosis(side),
            "4 edges with only one face, in 2 open loops, on faces 0 (revolution), 1 (revolution)");
}

TEST(OpenShellDiagnosis, AClosedShellGivesItsConditionName) {
  EXPECT_EQ(open_shell_diagnosis(testing::unit_cube().faces), "Closed");
}

}  // namespace
}  // namespace vantorel::kernel::topology
