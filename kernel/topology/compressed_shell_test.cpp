#include "kernel/topology/compressed_shell.hpp"

#include <gtest/gtest.h>

#include "kernel/topology/shell_condition.hpp"
#include "kernel/topology/test_solids.hpp"

namespace vantorel::kernel::topology {
namespace {

using testing::build_shell;
using testing::cube_loops;
using testing::cube_points;

TEST(CompressedShell, CubeRoundTripsIntoNewClosedTopology) {
  auto cube = build_shell(cube_points({0, 0, 0}, 1), cube_loops());
  cube.faces[2].set_stable_id(7);
  CompressedShell c = compress_shell(cube.faces);
  EXPECT_EQ(c.vertices.size(), 8u);
  EXPECT_EQ(c.edges.size(), 12u);
  // First appearance order: the bottom face's loop 0, 2, 3, 1.
  EXPECT_EQ(c.vertices[1], cube.vertices[2].point());
  ASSERT_TRUE(c.face_stable_ids);
  EXPECT_EQ((*c.face_stable_ids)[2], 7u);
  auto shell = std::move(c).to_shell();
  ASSERT_TRUE(shell);
  EXPECT_FALSE(check_solid_shell(shell->faces));
  EXPECT_EQ(shell->faces[2].stable_id(), 7u);
  EXPECT_NE(shell->faces[0].surface_handle().address(), cube.faces[0].surface_handle().address());
  // Unset ids everywhere: no lists.
  EXPECT_FALSE(compress_shell(build_shell(cube_points({0, 0, 0}, 1), cube_loops()).faces)
                   .vertex_stable_ids);
}

TEST(CompressedShell, RefusesBrokenRecordsWithTheFirstError) {
  const Surface plane(geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  auto line = [](Point3 a, Point3 b) { return Curve(geometry::Line<Point3>{a, b}); };
  const std::vector<Point3> tri{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  auto record = [&](std::vector<CompressedEdge> edges,
                    std::vector<std::vector<CompressedEdgeIndex>> wires) {
    CompressedShell c;
    c.vertices = tri;
    c.edges = std::move(edges);
    c.faces.push_back({std::move(wires), true, plane});
    return c;
  };
  const CompressedEdge e01{{0, 1}, line(tri[0], tri[1])}, e12{{1, 2}, line(tri[1], tri[2])},
      e20{{2, 0}, line(tri[2], tri[0])};
  struct Case {
    const char* name;
    CompressedShell shell;
    TopologyError error;
  };
  std::vector<Case> cases;
  cases.push_back({"vertex index", record({{{0, 3}, line(tri[0], tri[1])}, {{1, 1}, e01.curve}}, {}),
                   TopologyError::InvalidIndex});
  cases.push_back({"same vertex", record({{{1, 1}, e01.curve}}, {}), TopologyError::SameVertex});
  cases.push_back({"edge index", record({e01}, {{}, {{5, true}}}), TopologyError::InvalidIndex});
  cases.push_back({"empty", record({e01}, {{}}), TopologyError::EmptyWire});
  cases.push_back({"open", record({e01, e12}, {{{0, true}, {1, true}}}),
                   TopologyError::NotClosedWire});
  cases.push_back({"shared vertex", record({e01, e12, e20}, {{{0, true}, {0, false}},
                                                             {{1, true}, {1, false}}}),
                   TopologyError::NotSimpleWire});
  for (Case& c : cases) {
    auto shell = std::move(c.shell).to_shell();
    ASSERT_FALSE(shell) << c.name;
    EXPECT_EQ(shell.error(), c.error) << c.name;
  }
  // A forward-then-back use of one edge is a closed, simple wire.
  auto ok = record({e01}, {{{0, true}, {0, false}}}).to_shell();
  EXPECT_TRUE(ok);
}

}  // namespace
}  // namespace vantorel::kernel::topology
