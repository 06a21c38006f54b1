/*
 * Compresses small shells into index tables, rebuilds them and compares what comes out with what
 * went in. A cube serves as the sound record, while a triangle's three points and edges, wired in
 * different ways, serve for the refusals. The consuming rebuild takes the record as an rvalue, so
 * a test reads what it needs from the record before that call, or hands over a copy. The last test
 * builds its wires directly, because disjointness depends on which vertex is used and not on where
 * it lies.
 */
#include "kernel/topology/compressed_shell.hpp"

#include <gtest/gtest.h>

#include <map>

#include "kernel/topology/shell_condition.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::topology {
namespace {

using testing::build_shell;
using testing::cube_loops;
using testing::cube_points;

TEST(CompressedShell, CubeRoundTripsIntoNewClosedTopology) {
  auto cube = build_shell(cube_points({0, 0, 0}, 1), cube_loops());
  // One non-zero id on one face is enough to make the id lists appear.
  cube.faces[2].set_stable_id(7);
  CompressedShell c = compress_shell(cube.faces);
  // Six faces of four uses name 24 corners and 24 edge uses; sharing brings them down to 8
  // vertices and 12 edges.
  EXPECT_EQ(c.vertices.size(), 8u);
  EXPECT_EQ(c.edges.size(), 12u);
  // First appearance order: the bottom face's loop 0, 2, 3, 1.
  EXPECT_EQ(c.vertices[1], cube.vertices[2].point());
  ASSERT_TRUE(c.face_stable_ids);
  EXPECT_EQ((*c.face_stable_ids)[2], 7u);
  // This spends c, so the checks on its tables have to come before it.
  auto shell = std::move(c).to_shell();
  ASSERT_TRUE(shell);
  EXPECT_FALSE(check_solid_shell(shell->faces));
  EXPECT_EQ(shell->faces[2].stable_id(), 7u);
  // Different addresses show that the rebuilt face has a surface cell of its own and does not
  // point into the source cube.
  EXPECT_NE(shell->faces[0].surface_handle().address(), cube.faces[0].surface_handle().address());
  // Unset ids everywhere: no lists.
  EXPECT_FALSE(compress_shell(build_shell(cube_points({0, 0, 0}, 1), cube_loops()).faces)
                   .vertex_stable_ids);
}

TEST(CompressedShell, RefusesBrokenRecordsWithTheFirstError) {
  const Surface plane(geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  auto line = [](Point3 a, Point3 b) { return Curve(geometry::Line<Point3>{a, b}); };
  const std::vector<Point3> tri{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // Builds a record of three points and a single face, so valid vertex indices are 0 to 2 and a
  // case varies only in its edges and wires.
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
  // Each case owns its record, because the consuming rebuild at the end of the loop uses it up.
  struct Case {
    const char* name;
    CompressedShell shell;
    TopologyError error;
  };
  std::vector<Case> cases;
  // Two faults in the edge table: edge 0 names vertex 3 of a table of three, and edge 1 joins
  // vertex 1 to itself. Edges are built in order, so the index error is met first.
  cases.push_back({"vertex index", record({{{0, 3}, line(tri[0], tri[1])}, {{1, 1}, e01.curve}}, {}),
                   TopologyError::InvalidIndex});
  cases.push_back({"same vertex", record({{{1, 1}, e01.curve}}, {}), TopologyError::SameVertex});
  // The first wire is empty, but the second names edge 5 of a table of one. Indices of all wires
  // are checked before any wire is judged, so EmptyWire is not the answer.
  cases.push_back({"edge index", record({e01}, {{}, {{5, true}}}), TopologyError::InvalidIndex});
  cases.push_back({"empty", record({e01}, {{}}), TopologyError::EmptyWire});
  // The walk goes 0, 1, 2 and stops at vertex 2 instead of returning to 0.
  cases.push_back({"open", record({e01, e12}, {{{0, true}, {1, true}}}),
                   TopologyError::NotClosedWire});
  // Each wire is closed and simple by itself (0, 1, 0 and 1, 2, 1); only vertex 1, common to both,
  // causes the refusal.
  cases.push_back({"shared vertex", record({e01, e12, e20}, {{{0, true}, {0, false}},
                                                             {{1, true}, {1, false}}}),
                   TopologyError::NotSimpleWire});
  // The empty wire would give EmptyWire, but the edge table is worked through before any face.
  cases.push_back({"edge error before face error",
                   record({{{0, 3}, e01.curve}}, {{}}), TopologyError::InvalidIndex});
  // Wire 0 is open, yet the bad index 7 in wire 1 wins, for the same reason as in the "edge index"
  // case.
  cases.push_back({"index error of a later wire first",
                   record({e01, e12}, {{{0, true}, {1, true}}, {{7, true}}}),
                   TopologyError::InvalidIndex});
  // Edge 3 runs from 0 to 2 and is used backwards, so the walk is 0, 1, 2, 0, 1, 2, 0. It closes
  // and every step joins up, which leaves the repeated vertices as the only fault.
  cases.push_back({"wire repeats a vertex",
                   record({e01, e12, e20, {{0, 2}, line(tri[0], tri[2])}},
                          {{{0, true}, {1, true}, {3, false}, {0, true}, {1, true}, {2, true}}}),
                   TopologyError::NotSimpleWire});
  for (Case& c : cases) {
    // The predicate has to agree with both rebuilds, so a record that it accepts and they refuse
    // would fail here.
    EXPECT_FALSE(rebuilds_unrefused(c.shell)) << c.name;
    // The copying rebuild refuses alike, before the consuming one runs.
    auto copied = rebuilt_copy(c.shell);
    ASSERT_FALSE(copied) << c.name;
    EXPECT_EQ(copied.error(), c.error) << c.name;
    auto shell = std::move(c.shell).to_shell();
    ASSERT_FALSE(shell) << c.name;
    EXPECT_EQ(shell.error(), c.error) << c.name;
  }
  // The sentences the callers quote.
  const std::pair<TopologyError, const char*> texts[] = {
      {TopologyError::SameVertex, "Two same vertices cannot construct an edge."},
      {TopologyError::EmptyWire, "This wire is empty."},
      {TopologyError::NotClosedWire, "This wire is not closed."},
      {TopologyError::NotSimpleWire, "This wire is not simple."},
      {TopologyError::InvalidIndex,
       "The compressed shape refers to a vertex or edge that does not exist."},
  };
  for (const auto& [error, text] : texts) EXPECT_EQ(to_string(error), text);
  // A forward-then-back use of one edge is a closed, simple wire.
  EXPECT_TRUE(rebuilds_unrefused(record({e01}, {{{0, true}, {0, false}}})));
  auto ok = record({e01}, {{{0, true}, {0, false}}}).to_shell();
  EXPECT_TRUE(ok);
  // Records the rebuild takes, each face read as it is walked; two wires
  // of one face apart, and a vertex two faces' wires pass.
  const std::vector<std::vector<std::vector<CompressedEdgeIndex>>> taken[] = {
      {{{{0, true}, {1, true}, {2, true}}}},
      {{{{2, false}, {1, false}, {0, false}}}},
      {{{{0, true}, {1, true}, {2, true}}}, {{{0, false}, {2, false}, {1, false}}}},
      {{{{0, true}, {0, false}}, {{3, true}, {3, false}}}},
      {{{{0, true}, {0, false}}}, {{{1, true}, {1, false}}}},
  };
  // In order: a triangle, the same triangle walked backwards, both as two faces, one face with two
  // separate wires, and two faces whose wires both pass vertex 1. The last is accepted because
  // shared vertices are only looked for among the wires of one face.
  for (const auto& faces : taken) {
    CompressedShell c;
    c.vertices = {tri[0], tri[1], tri[2], {5, 5, 0}, {6, 5, 0}};
    // Edge 3 joins the two added points, so a wire over it has no vertex in common with one over
    // edges 0 to 2.
    c.edges = {e01, e12, e20, {{3, 4}, line({5, 5, 0}, {6, 5, 0})}};
    for (const auto& wires : faces) c.faces.push_back({wires, true, plane});
    EXPECT_TRUE(rebuilds_unrefused(c));
    EXPECT_TRUE(rebuilt_copy(c));
  }
}

TEST(CompressedShell, StableIdListsGiveIdsUpToTheShorterLength) {
  auto c = compress_shell(build_shell(cube_points({0, 0, 0}, 1), cube_loops()).faces);
  // Two ids for eight vertices: the vertices past the end of the list get id 0, and the short list
  // is not an error.
  c.vertex_stable_ids = std::vector<std::uint64_t>{11, 12};                // short
  // Twenty ids for twelve edges: the surplus is ignored.
  c.edge_stable_ids = std::vector<std::uint64_t>(20, 5);                   // long
  c.face_stable_ids = std::nullopt;                                        // absent
  auto shell = std::move(c).to_shell();
  ASSERT_TRUE(shell);
  std::map<std::uint64_t, int> vertex_ids;
  for (const Face& f : shell->faces) {
    EXPECT_EQ(f.stable_id(), 0u);
    f.for_each_walked_edge([&](const Edge& e) {
      EXPECT_EQ(e.stable_id(), 5u);
      ++vertex_ids[e.front().stable_id()];
    });
  }
  // Vertex 0 and 1 carry their ids; the six others none (each vertex is the
  // front of three walked uses).
  EXPECT_EQ(vertex_ids[11], 3);
  EXPECT_EQ(vertex_ids[12], 3);
  // The cube has 24 walked uses; taking away three each for ids 11 and 12 leaves 18 for the six
  // vertices without an id.
  EXPECT_EQ(vertex_ids[0], 18);
}

TEST(CompressedShell, NoFacesGiveAnEmptyShellAndUnusedPointsAreDropped) {
  CompressedShell c;
  c.vertices = {{0, 0, 0}, {1, 0, 0}};
  // The edge itself is valid, so building the edge table succeeds. With no face using it, neither
  // it nor its points reach the result, which is an empty shell and not an error.
  c.edges.push_back({{0, 1}, Curve(geometry::Line<Point3>{{0, 0, 0}, {1, 0, 0}})});
  auto shell = std::move(c).to_shell();
  ASSERT_TRUE(shell);
  EXPECT_TRUE(shell->faces.empty());
}

TEST(CompressedShell, DeepCopySharesNoGeometry) {
  auto c = compress_shell(build_shell(cube_points({0, 0, 0}, 1), cube_loops()).faces);
  CompressedShell copy = deep_copy(c);
  std::get<geometry::Line<Point3>>(copy.edges[0].curve.kind).p0 = Point3(9, 9, 9);
  EXPECT_NE(std::get<geometry::Line<Point3>>(c.edges[0].curve.kind).p0, Point3(9, 9, 9));
  EXPECT_EQ(copy.faces.size(), c.faces.size());
  // The edited curve now starts at (9, 9, 9) while its vertex has not moved. The rebuild still
  // succeeds, as it checks indices and wires but not whether a curve meets its vertices.
  EXPECT_TRUE(std::move(copy).to_shell());
}

// The copying rebuild gives the shell the consuming one gives (ids, wires,
// points and geometry), on a record it leaves whole and shares nothing with.
TEST(CompressedShell, RebuiltCopyIsTheRebuildOfADeepCopy) {
  auto cube = build_shell(cube_points({0, 0, 0}, 2), cube_loops());
  // An inverted face and a non-zero id keep the record from being uniform, so a rebuild that lost
  // either would show up below.
  cube.faces[1].invert();
  cube.faces[4].set_stable_id(9);
  CompressedShell record = compress_shell(cube.faces);
  auto copied = rebuilt_copy(record);
  auto consumed = deep_copy(record).to_shell();
  ASSERT_TRUE(copied);
  ASSERT_TRUE(consumed);
  // The two shells have distinct vertices and edges, so they can't be compared directly.
  // Compressing both numbers them by first appearance, which makes equal shells give equal tables.
  const CompressedShell a = compress_shell(copied->faces), b = compress_shell(consumed->faces);
  EXPECT_EQ(a.vertices, b.vertices);
  // Sizes are asserted, not just expected, because the loops below index both records with the
  // same counter.
  ASSERT_EQ(a.edges.size(), b.edges.size());
  for (std::size_t i = 0; i < a.edges.size(); ++i) {
    EXPECT_EQ(a.edges[i].vertices, b.edges[i].vertices);
    EXPECT_EQ(std::get<geometry::Line<Point3>>(a.edges[i].curve.kind),
              std::get<geometry::Line<Point3>>(b.edges[i].curve.kind));
  }
  ASSERT_EQ(a.faces.size(), b.faces.size());
  for (std::size_t i = 0; i < a.faces.size(); ++i) {
    EXPECT_EQ(a.faces[i].orientation, b.faces[i].orientation);
    ASSERT_EQ(a.faces[i].boundaries.size(), b.faces[i].boundaries.size());
    for (std::size_t w = 0; w < a.faces[i].boundaries.size(); ++w)
      for (std::size_t k = 0; k < a.faces[i].boundaries[w].size(); ++k) {
        EXPECT_EQ(a.faces[i].boundaries[w][k].index, b.faces[i].boundaries[w][k].index);
        EXPECT_EQ(a.faces[i].boundaries[w][k].orientation, b.faces[i].boundaries[w][k].orientation);
      }
  }
  EXPECT_EQ(a.face_stable_ids, b.face_stable_ids);
  // Both shells must get the same verdict, whatever it is; the inverted face means that a sound
  // solid is not assumed.
  EXPECT_EQ(check_solid_shell(copied->faces), check_solid_shell(consumed->faces));
  // The record is still whole: a change to it reaches neither shell.
  ASSERT_EQ(record.edges.size(), 12u);
  std::get<geometry::Line<Point3>>(record.edges[0].curve.kind).p0 = Point3(9, 9, 9);
  // Edges are numbered by first appearance, so the first use in face 0's first wire is the
  // record's edge 0, the one just edited.
  EXPECT_NE(
      std::get<geometry::Line<Point3>>(copied->faces[0].boundaries()[0].at(0).curve().kind).p0,
      Point3(9, 9, 9));
  EXPECT_TRUE(std::move(record).to_shell());
}

TEST(WiresAreDisjoint, ComparesVerticesByIdentity) {
  // a and d have the same coordinates but are two vertices, which lets the checks below tell
  // identity from position.
  const Vertex a(Point3(0, 0, 0)), b(Point3(1, 0, 0)), c(Point3(0, 1, 0)), d(Point3(0, 0, 0));
  auto edge = [](const Vertex& p, const Vertex& q) {
    return Edge(p, q, Curve(geometry::Line<Point3>{p.point(), q.point()}));
  };
  const Edge ab = edge(a, b), bc = edge(b, c), ca = edge(c, a), db = edge(d, b);
  const Wire tri{ab, bc, ca};
  EXPECT_TRUE(wires_are_disjoint(std::vector<Wire>{}));
  // Repeats inside one wire do not count; a shared vertex across wires does.
  EXPECT_TRUE(wires_are_disjoint(std::vector<Wire>{Wire{ab, bc, bc.inverse()}}));
  // The vertex in common is b, at the end of db; d lying on top of a plays no part.
  EXPECT_FALSE(wires_are_disjoint(std::vector<Wire>{tri, Wire{db, db.inverse()}}));
  // d lies where a lies but is another vertex; the open wire's last back
  // vertex counts too.
  const Vertex e(Point3(5, 5, 5)), f(Point3(6, 5, 5));
  EXPECT_TRUE(wires_are_disjoint(std::vector<Wire>{Wire{ab}, Wire{edge(d, e)}}));
  // f is only the closing back vertex of each open wire, so looking at front vertices alone (e and
  // c) would miss it.
  EXPECT_FALSE(wires_are_disjoint(std::vector<Wire>{Wire{edge(e, f)}, Wire{edge(c, f)}}));
}

}  // namespace
}  // namespace vantorel::kernel::topology
