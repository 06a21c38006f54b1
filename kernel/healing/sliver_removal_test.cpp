#include "kernel/healing/sliver_removal.hpp"

#include <gtest/gtest.h>

#include <numbers>

#include "kernel/healing/testing/healing_test_shells.hpp"

namespace vantorel::kernel::healing {
namespace {

using namespace testing;

constexpr double kPi = std::numbers::pi;

// Three faces around a lens: face 0 uses edge 0 (upper half circle from
// vertex 0 to 1), face 1 uses edge 1 (its twin from `bulge`), face 2 is the
// lens [0 forward, 1 backward]. Faces 0 and 1 close with edges 2 and 3.
CompressedShell lens(double bulge) {
  CompressedShell s;
  s.vertices = {Point3(1, 0, 0), Point3(-1, 0, 0)};
  s.edges.push_back({{0, 1}, arc(1.0, 0, 0, kPi)});
  s.edges.push_back({{0, 1}, arc(1.0 + bulge, 0, 0, kPi)});
  s.edges.push_back({{1, 0}, line(s.vertices[1], s.vertices[0])});
  s.edges.push_back({{1, 0}, line(s.vertices[1], s.vertices[0])});
  const Surface p = plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  s.faces.push_back({{{{0, true}, {2, true}}}, true, p});
  s.faces.push_back({{{{3, false}, {1, false}}}, false, p});
  s.faces.push_back({{{{0, false}, {1, true}}}, true, p});
  s.face_stable_ids = std::vector<std::uint64_t>{1, 2, 3};
  return s;
}

TEST(SliverRemoval, LensFaceGoesAndItsNeighbourTakesTheFirstEdge) {
  CompressedShell s = lens(0.0);
  std::swap(s.faces[2].boundaries[0][0], s.faces[2].boundaries[0][1]);
  // Now the wire is [1 forward, 0 backward]: a = 1, b = 0; face 0 is
  // rerouted onto edge 1.
  remove_two_edge_sliver_faces(s, 1e-5);
  ASSERT_EQ(s.faces.size(), 2u);
  EXPECT_EQ(s.faces[0].boundaries[0][0].index, 1u);
  EXPECT_TRUE(s.faces[0].boundaries[0][0].orientation);
  EXPECT_EQ(*s.face_stable_ids, (std::vector<std::uint64_t>{1, 2}));
}

TEST(SliverRemoval, KeepsFacesThatAreNotCoincidentTwoEdgeLoops) {
  struct Case {
    const char* name;
    CompressedShell shell;
  };
  std::vector<Case> cases;
  cases.push_back({"bulging apart", lens(1e-3)});
  {
    CompressedShell s = lens(0.0);  // second edge used by no other face
    s.faces[1].boundaries[0][1] = {0, false};
    cases.push_back({"open second edge", std::move(s)});
  }
  {
    CompressedShell s = lens(0.0);  // a hole makes two wires
    s.faces[2].boundaries.push_back({{2, true}, {3, false}});
    cases.push_back({"two wires", std::move(s)});
  }
  {
    CompressedShell s = lens(0.0);  // first edge used by three faces
    s.faces.push_back({{{{0, true}, {3, true}}}, true, s.faces[0].surface});
    cases.push_back({"first edge thrice", std::move(s)});
  }
  {
    CompressedShell s = lens(0.0);  // a sample that is not finite
    s.vertices[0] = Point3(1, 0, 0);
    s.edges[1].curve = line(Point3(1, 0, 0), Point3(std::nan(""), 0, 0));
    cases.push_back({"NaN sample", std::move(s)});
  }
  for (Case& c : cases) {
    const std::size_t faces = c.shell.faces.size();
    remove_two_edge_sliver_faces(c.shell, 1e-5);
    EXPECT_EQ(c.shell.faces.size(), faces) << c.name;
  }
}

TEST(SliverRemoval, TwoSliversInARowAreBothRemoved) {
  CompressedShell s = lens(0.0);
  // Edges 2 and 3 are the same straight line: a second, flat lens between
  // them ahead of the first one.
  s.faces.insert(s.faces.begin(), CompressedFace{{{{2, false}, {3, true}}}, true, s.faces[0].surface});
  s.face_stable_ids = std::vector<std::uint64_t>{9, 1, 2, 3};
  remove_two_edge_sliver_faces(s, 1e-5);
  ASSERT_EQ(s.faces.size(), 2u);
  EXPECT_EQ(*s.face_stable_ids, (std::vector<std::uint64_t>{1, 2}));
}

}  // namespace
}  // namespace vantorel::kernel::healing
