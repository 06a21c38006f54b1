#include "kernel/topology/shell_condition.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "kernel/geometry/testing/test_support.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::topology {
namespace {

using testing::build_shell;
using testing::cube_loops;
using testing::cube_points;

std::vector<Face> concat(std::vector<Face> a, const std::vector<Face>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Two unit cubes; the second one's corner 0 is the first one's corner
// `shared` (7: one common corner; 3 with the second cube's corner 4 being
// the first one's 7: one common edge).
std::vector<Face> two_cubes(bool share_edge) {
  std::vector<Point3> points = cube_points({0, 0, 0}, 1.0);
  const std::vector<Point3> second = cube_points(share_edge ? Point3(1, 1, 0) : Point3(1, 1, 1), 1.0);
  // Map the second cube's corners into the point list.
  std::vector<std::size_t> index(8);
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == 0) {
      index[i] = share_edge ? 3 : 7;
    } else if (share_edge && i == 4) {
      index[i] = 7;
    } else {
      index[i] = points.size();
      points.push_back(second[i]);
    }
  }
  std::vector<testing::FaceLoops> loops = cube_loops();
  for (testing::FaceLoops face : cube_loops()) {
    for (std::size_t& i : face[0]) i = index[i];
    loops.push_back(face);
  }
  return build_shell(points, loops).faces;
}

// Three unit cubes in a row, cube c with its corner 0 at (c, c, c), which is
// the corner 7 of cube c − 1: each touches the next at one corner.
std::vector<Face> corner_chain() {
  std::vector<Point3> points = cube_points({0, 0, 0}, 1.0);
  std::vector<testing::FaceLoops> loops = cube_loops();
  std::size_t far_corner = 7;
  for (int c = 1; c < 3; ++c) {
    const std::vector<Point3> corners = cube_points(Point3(c, c, c), 1.0);
    std::vector<std::size_t> index(8);
    index[0] = far_corner;
    for (std::size_t i = 1; i < 8; ++i) {
      index[i] = points.size();
      points.push_back(corners[i]);
    }
    for (testing::FaceLoops face : cube_loops()) {
      for (std::size_t& i : face[0]) i = index[i];
      loops.push_back(face);
    }
    far_corner = index[7];
  }
  return build_shell(points, loops).faces;
}

TEST(ShellCondition, OrdersFromIrregularToClosedAndPrintsItsName) {
  EXPECT_LT(ShellCondition::Irregular, ShellCondition::Regular);
  EXPECT_LT(ShellCondition::Regular, ShellCondition::Oriented);
  EXPECT_LT(ShellCondition::Oriented, ShellCondition::Closed);
  EXPECT_EQ(debug_name(ShellCondition::Irregular), "Irregular");
  EXPECT_EQ(debug_name(ShellCondition::Closed), "Closed");
}

TEST(ShellCondition, ClassifiesShellsByHowTheirEdgesAreUsed) {
  const std::vector<Face> cube = testing::unit_cube().faces;
  std::vector<Face> flipped = cube;
  flipped[2].invert();
  std::vector<Face> open = cube;
  open.pop_back();
  std::vector<Face> all_inward = cube;
  for (Face& f : all_inward) f.invert();
  struct Case {
    const char* name;
    std::vector<Face> faces;
    ShellCondition expected;
  };
  const std::vector<Case> cases{
      {"no faces", {}, ShellCondition::Closed},
      {"one planar face", {cube[0]}, ShellCondition::Oriented},
      {"closed cube", cube, ShellCondition::Closed},
      {"cube turned inside out", all_inward, ShellCondition::Closed},
      {"cube missing a face", open, ShellCondition::Oriented},
      {"cube with one face flipped", flipped, ShellCondition::Regular},
      {"two cubes along one edge", two_cubes(true), ShellCondition::Irregular},
      {"cylinder with seams", testing::closed_cylinder(1.0, 2.0).faces, ShellCondition::Closed},
      {"block with a through hole", testing::block_with_hole().faces, ShellCondition::Closed},
  };
  for (const Case& c : cases) EXPECT_EQ(shell_condition_of_faces(c.faces), c.expected) << c.name;
}

TEST(ShellCondition, DoesNotDependOnTheOrderOfFaces) {
  std::vector<Face> faces = two_cubes(true);
  std::vector<Face> flipped = testing::unit_cube().faces;
  flipped[0].invert();
  for (std::vector<Face> list : {faces, flipped}) {
    const ShellCondition forward = shell_condition_of_faces(list);
    std::reverse(list.begin(), list.end());
    EXPECT_EQ(shell_condition_of_faces(list), forward);
  }
}

TEST(ShellCondition, MeshedShellsAreJudgedTheSameWay) {
  // A tetrahedron in the tessellation's form: polyline edges, faces without
  // meshes.
  std::vector<Vertex> v;
  for (const Point3& p : {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)})
    v.emplace_back(p);
  std::map<std::pair<std::size_t, std::size_t>, MeshedEdge> edges;
  auto edge = [&](std::size_t a, std::size_t b) {
    auto it = edges.find(std::minmax(a, b));
    if (it == edges.end()) {
      const MeshedEdge e(v[a], v[b], PolylineCurve{{v[a].point(), v[b].point()}});
      edges.emplace(std::minmax(a, b), e);
      return e;
    }
    return it->second.front().id() == v[a].id() ? it->second : it->second.inverse();
  };
  std::vector<MeshedFace> faces;
  for (const auto& [a, b, c] : {std::array<std::size_t, 3>{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}})
    faces.push_back(MeshedFace::try_new({MeshedWire{edge(a, b), edge(b, c), edge(c, a)}}, Shared<FaceMesh>(std::nullopt))
                        .value());
  EXPECT_EQ(shell_condition_of_faces(faces), ShellCondition::Closed);
  EXPECT_EQ(check_solid_shell(faces), std::nullopt);
  faces.pop_back();
  EXPECT_EQ(shell_condition_of_faces(faces), ShellCondition::Oriented);
  EXPECT_EQ(check_solid_shell(faces), TopologyError::NotClosedShell);
}

TEST(EdgeUseTally, KeepsTheEdgesUsedAnOddNumberOfTimes) {
  const Vertex a(Point3(0, 0, 0)), b(Point3(1, 0, 0));
  const Edge e(a, b, Curve(geometry::Line<Point3>{a.point(), b.point()}));
  EdgeUseTally tally;
  tally.insert(e);
  EXPECT_EQ(tally.unmatched().size(), 1u);
  EXPECT_EQ(tally.condition(), ShellCondition::Oriented);
  tally.insert(e.inverse());
  EXPECT_TRUE(tally.unmatched().empty());
  EXPECT_EQ(tally.condition(), ShellCondition::Closed);
  tally.insert(e);
  tally.insert(e.inverse());  // four uses: paired again, but already irregular
  EXPECT_TRUE(tally.unmatched().empty());
  EXPECT_EQ(tally.condition(), ShellCondition::Irregular);
}

TEST(CheckSolidShell, NamesTheFirstProblemInTestingOrder) {
  const std::vector<Face> cube = testing::unit_cube().faces;
  const std::vector<Face> far_cube = build_shell(cube_points({5, 0, 0}, 1.0), cube_loops()).faces;
  std::vector<Face> open = cube;
  open.pop_back();
  struct Case {
    const char* name;
    std::vector<Face> faces;
    std::optional<TopologyError> expected;
  };
  const std::vector<Case> cases{
      {"empty", {}, TopologyError::EmptyShell},
      {"closed cube", cube, std::nullopt},
      {"cylinder with seams", testing::closed_cylinder(1.0, 2.0).faces, std::nullopt},
      {"holes joined to the outer wire", testing::block_with_hole().faces, std::nullopt},
      {"two cubes apart", concat(cube, far_cube), TopologyError::NotConnected},
      {"open cube", open, TopologyError::NotClosedShell},
      {"two cubes on one corner", two_cubes(false), TopologyError::NotManifold},
  };
  for (const Case& c : cases) EXPECT_EQ(check_solid_shell(c.faces), c.expected) << c.name;
}

// The faces of unit cells on the outside of an n × n × n block, each an
// outward face of the cell cube there, and unit cubes added at `extra`
// corners; points are shared by position, so a cube added at a corner of
// the block touches it there only.
std::vector<Face> gridded_block(int n, std::size_t dropped_faces, const std::vector<std::array<int, 3>>& extra) {
  std::map<std::array<int, 3>, std::size_t> index;
  std::vector<Point3> points;
  std::vector<testing::FaceLoops> loops;
  const auto cell_face = [&](std::array<int, 3> at, std::size_t side) {
    testing::FaceLoops face = cube_loops()[side];
    for (std::size_t& corner : face[0]) {
      const std::array<int, 3> p{at[0] + static_cast<int>(corner & 1), at[1] + static_cast<int>((corner >> 1) & 1),
                                 at[2] + static_cast<int>((corner >> 2) & 1)};
      const auto [it, fresh] = index.emplace(p, points.size());
      if (fresh) points.emplace_back(p[0], p[1], p[2]);
      corner = it->second;
    }
    loops.push_back(face);
  };
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) {
      cell_face({a, b, 0}, 0);
      cell_face({a, b, n - 1}, 1);
      cell_face({a, 0, b}, 2);
      cell_face({a, n - 1, b}, 3);
      cell_face({0, a, b}, 4);
      cell_face({n - 1, a, b}, 5);
    }
  loops.resize(loops.size() - dropped_faces);
  for (const std::array<int, 3>& at : extra)
    for (std::size_t side = 0; side < 6; ++side) cell_face(at, side);
  return build_shell(points, loops).faces;
}

// A shell of many faces has its three tests run side by side: the first
// problem in testing order is still the one named, on one thread or many,
// where a later test fails too.
TEST(CheckSolidShell, AShellOfManyFacesNamesTheFirstProblemOnAnyThreadCount) {
  const std::array<int, 3> far{9, 0, 0}, corner{4, 4, 4};
  struct Case {
    const char* name;
    std::vector<Face> faces;
    std::optional<TopologyError> expected;
  };
  const std::vector<Case> cases{
      {"closed block of 96 faces", gridded_block(4, 0, {}), std::nullopt},
      {"open block", gridded_block(4, 1, {}), TopologyError::NotClosedShell},
      {"block and a cube apart", gridded_block(4, 0, {far}), TopologyError::NotConnected},
      {"open block and a cube apart", gridded_block(4, 1, {far}), TopologyError::NotConnected},
      {"block and a cube on its corner", gridded_block(4, 0, {corner}), TopologyError::NotManifold},
      {"open block and a cube on its corner", gridded_block(4, 1, {corner}), TopologyError::NotClosedShell},
  };
  for (const int threads : {1, 4}) {
    tbb::task_arena arena(threads);
    for (const Case& c : cases) {
      ASSERT_GE(c.faces.size(), 90u);
      std::optional<TopologyError> found;
      arena.execute([&] { found = check_solid_shell(c.faces); });
      EXPECT_EQ(found, c.expected) << c.name << " on " << threads << " threads";
    }
  }
}

TEST(CheckSolidShell, AHoleWithoutItsFaceLinkIsASeparatePiece) {
  // The same block with every wire made a face of its own: the edges still
  // pair up, but nothing joins the hole's faces to the outer ones.
  testing::BuiltShell block = testing::block_with_hole();
  std::vector<Face> split;
  for (const Face& f : block.faces) {
    for (const Wire& w : f.boundaries())
      split.push_back(Face::try_new({w}, f.surface_handle()).value());
  }
  EXPECT_EQ(shell_condition_of_faces(split), ShellCondition::Closed);
  EXPECT_EQ(check_solid_shell(split), TopologyError::NotConnected);
}

TEST(SingularVertices, FindsTheCornerWhereTwoCubesTouch) {
  const std::vector<Face> faces = two_cubes(false);
  const std::vector<Vertex> singular = singular_vertices(faces);
  ASSERT_EQ(singular.size(), 1u);
  EXPECT_EQ(singular[0].point(), Point3(1, 1, 1));
  EXPECT_TRUE(singular_vertices(testing::unit_cube().faces).empty());
}

// Several singular vertices come in the order the faces first reach them,
// whichever faces come first.
TEST(SingularVertices, ComeInTheOrderTheFacesFirstReachThem) {
  const std::vector<Face> forward = corner_chain();
  const std::vector<Face> backward(forward.rbegin(), forward.rend());
  struct Case {
    const char* name;
    const std::vector<Face>& faces;
    std::vector<Point3> expected;
  };
  const std::vector<Case> cases{
      {"first cube first", forward, {Point3(1, 1, 1), Point3(2, 2, 2)}},
      {"last cube first", backward, {Point3(2, 2, 2), Point3(1, 1, 1)}},
  };
  for (const Case& c : cases) {
    std::vector<Point3> found;
    for (const Vertex& v : singular_vertices(c.faces)) found.push_back(v.point());
    EXPECT_EQ(found, c.expected) << c.name;
  }
  EXPECT_EQ(check_solid_shell(forward), TopologyError::NotManifold);
}

}  // namespace
}  // namespace vantorel::kernel::topology
