/*
 * Checks the path and boundary helpers on tables filled by hand, so no blend construction has to
 * run first. The fixture holds one blend; the strip tests set the kind of its end vertex, fill the
 * table that this kind reads and ask for the closing path. Records stay in the tables from one
 * step to the next, so the order of steps within a test matters. Edges that do not fit together
 * come back as a BlendError, while a missing record, a missing contact edge or an index past the
 * end throws KernelPanic.
 */
#include "kernel/adapter/blends/edge_chains.hpp"

#include <gtest/gtest.h>

#include "kernel/adapter/blends/blend_lines.hpp"
#include "kernel/adapter/blends/rebuilt_boundaries.hpp"
#include "kernel/adapter/bodies/profile_edges.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter::blend {
namespace {

// One blend (index 0) along J0 → J1 between faces 2 (a) and 5 (b), with its
// ends on both faces at J1 recorded.
struct OneBlend {
  Vertex j0{Point3(0, 0, 0)}, j1{Point3(4, 0, 0)};
  Vertex end_a{Point3(4, 1, 0)}, end_b{Point3(4, 0, -1)}, apex{Point3(4.5, 0.5, -0.5)};
  BlendTables tables;
  BlendContext context;
  OneBlend() {
    // The numbers agree with one another: centre (0,1,−1) plus arc_u (0,0,1) gives the contact
    // point (0,1,0) on face 2, and a quarter turn later centre plus arc_v (0,−1,0) gives (0,0,−1)
    // on face 5. Moved 4 along x, these are end_a and end_b.
    tables.edge_blends.push_back(EdgeBlend{j0, j1, 2, 5, Point3(0, 1, 0), Point3(0, 0, -1),
                                           Vector3(1, 0, 0), 1.0, Point3(0, 1, -1), Vector3(0, 0, 1),
                                           Vector3(0, -1, 0), 1.5707963267948966, line_edge(j0, j1)});
    tables.blend_ends.emplace(VertexBlendFace{j1.id(), 0, 2}, end_a);
  }
  void corner(CornerKind kind, std::uint64_t p0 = 0) {
    // One test calls this several times for the same vertex, so it relies on put replacing the
    // earlier record.
    put(tables.vertex_corners, j1.id(), VertexCorner{j1, kind, p0, 0, 0});
  }
  // End 1 is the back vertex j1, so the record set by corner() decides which path is built.
  auto path() const { return strip_end_edges(tables, context, tables.edge_blends[0], 0, 1); }
};

// A path that succeeds gives an empty text, so comparing with a message also fails when no error
// came back.
std::string failure(const base::Result<std::vector<Edge>, BlendError>& r) {
  return r.has_value() ? "" : r.error().message;
}

TEST(EdgeStartingAt, TurnsTheEdgeOrRefuses) {
  const Vertex a(Point3(0, 0, 0)), b(Point3(1, 0, 0)), c(Point3(2, 0, 0));
  const Edge e = line_edge(a, b);
  EXPECT_TRUE(edge_starting_at(e, a).value().orientation());
  const Edge turned = edge_starting_at(e, b).value();
  EXPECT_FALSE(turned.orientation());
  EXPECT_EQ(turned.front().id(), b.id());
  const auto refused = edge_starting_at(e, c);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), failed_blend_error("internal: blend edges do not connect"));
  EXPECT_EQ(refused.error().message.size(), 36u);
}

TEST(StripEndEdges, ThePathByTheKindOfTheEndVertex) {
  OneBlend s;
  // End cap, stored the other way round: turned to start at the blend's end.
  s.corner(CornerKind::kEndFace);
  s.tables.end_caps.emplace(BlendVertex{0, s.j1.id()}, line_edge(s.end_b, s.end_a));
  auto cap = s.path();
  ASSERT_TRUE(cap.has_value());
  ASSERT_EQ(cap.value().size(), 1u);
  EXPECT_EQ(cap.value()[0].front().id(), s.end_a.id());

  // Three chamfers: two apex edges, the second from where the first ends.
  s.corner(CornerKind::kThreeBlends);
  s.context.chamfer = true;
  s.tables.apex_edges.emplace(VertexFace{s.j1.id(), 2}, line_edge(s.end_a, s.apex));
  // Stored from end_b to the apex, against the direction of the path. The path must run end_a →
  // apex → end_b, so this edge has to come back inverted, which the checks on its front and back
  // show.
  s.tables.apex_edges.emplace(VertexFace{s.j1.id(), 5}, line_edge(s.end_b, s.apex));
  auto apex = s.path();
  ASSERT_TRUE(apex.has_value());
  ASSERT_EQ(apex.value().size(), 2u);
  EXPECT_EQ(apex.value()[1].front().id(), s.apex.id());
  EXPECT_EQ(apex.value()[1].back().id(), s.end_b.id());
  // Three fillets: the corner arc.
  s.context.chamfer = false;
  // The apex edges are still in their table. A path of one edge therefore shows that the chamfer
  // flag, not the presence of entries, chooses between apex edges and arc.
  s.tables.corner_arcs.emplace(BlendVertex{0, s.j1.id()}, line_edge(s.end_a, s.end_b));
  EXPECT_EQ(s.path().value().size(), 1u);

  // A run-out without edges gives an empty path.
  s.corner(CornerKind::kRunOut);
  s.tables.run_outs.try_emplace(s.j1.id(), RunOutRecord{2, {}, 2, {}, {s.end_a, s.end_b}, std::nullopt,
                                                       s.tables.edge_blends[0].edge.id()});
  EXPECT_TRUE(s.path().value().empty());
}

TEST(StripEndEdges, PatchCornersAndTheirFailures) {
  OneBlend s;
  BlendCorner ring;
  // A ring of two sides, neither belonging to blend 0. The steps below repair one fault at a time,
  // so each message comes from the next check in turn: no side for the blend, a side without
  // section edges, then section edges that start at the wrong end.
  ring.blend_of_edge = {std::nullopt, 7};
  ring.section_edges = {std::nullopt, std::nullopt};
  s.tables.corner_patches.push_back(ring);
  s.corner(CornerKind::kPatch, 0);
  EXPECT_EQ(failure(s.path()), "internal: corner ring");
  s.tables.corner_patches[0].blend_of_edge[0] = 0;
  EXPECT_EQ(failure(s.path()), "internal: corner arc");
  // Unlike the end cap, which is turned when stored the other way round, a corner section that
  // starts at end_b is refused.
  s.tables.corner_patches[0].section_edges[0] = std::vector<Edge>{line_edge(s.end_b, s.end_a)};
  EXPECT_EQ(failure(s.path()), "internal: corner arc does not start on the blend");
  s.tables.corner_patches[0].section_edges[0] = std::vector<Edge>{line_edge(s.end_a, s.end_b)};
  EXPECT_EQ(s.path().value().size(), 1u);
  // A vertex without its corner record is a broken invariant.
  s.tables.vertex_corners.clear();
  EXPECT_THROW((void)s.path(), base::KernelPanic);
}

TEST(EdgePaths, InverseAppendContinuityAndSplitCurves) {
  const Vertex a(Point3(0, 0, 0)), b(Point3(1, 0, 0)), c(Point3(1, 1, 0));
  const Edge ab = line_edge(a, b), bc = line_edge(b, c);
  std::vector<Edge> target;
  append_inverse_path(target, std::vector<Edge>{ab, bc});
  ASSERT_EQ(target.size(), 2u);
  // Inverting keeps the edge's id and flips its orientation, so the result c → b → a is recognised
  // by the ids of bc and ab.
  EXPECT_EQ(target[0].id(), bc.id());
  EXPECT_FALSE(target[0].orientation());
  EXPECT_TRUE(edges_are_continuous(std::span<const Edge>(target)));
  EXPECT_TRUE(edges_are_continuous(std::vector<Edge>{ab, bc}));  // open chains pass
  EXPECT_TRUE(edges_are_continuous(std::vector<Edge>{ab}));
  EXPECT_FALSE(edges_are_continuous(std::vector<Edge>{bc, ab}));

  // A closed arc split at its parameter middle: two edges through a new vertex.
  const geometry::Curve circle = arc_curve(Point3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), 6.283185307179586);
  // The full circle starts and ends here, at angle 0. Its parameter middle is at angle π, the
  // point (−1, 0, 0), where the new vertex is expected.
  const Vertex s(Point3(1, 0, 0));
  const std::vector<Edge> halves = edges_over_curve(true, s, s, circle);
  ASSERT_EQ(halves.size(), 2u);
  EXPECT_EQ(halves[0].back().id(), halves[1].front().id());
  EXPECT_NEAR(halves[0].back().point().x, -1.0, 1e-12);
  EXPECT_EQ(halves[1].back().id(), s.id());
  // Neither a nor c lies on this circle, so only the number of edges is of interest here.
  EXPECT_EQ(edges_over_curve(false, a, c, circle).size(), 1u);
}

TEST(RebuiltBoundaryEdges, ContactEdgesReplacementsAndDroppedEdges) {
  const topology::testing::BuiltShell cube = topology::testing::unit_cube();
  const Face& face = cube.faces[2];
  const Wire& wire = face.boundaries()[0];
  BlendTables tables;
  EXPECT_FALSE(face_touches_blends(face, tables.blend_index_of_edge, tables.replaced_edges,
                                   tables.dropped_edges));
  // Edge 0 blended (and also listed as replaced: the blend wins), edge 1
  // replaced, edge 2 dropped (and blended: dropping wins), edge 3 kept.
  const Vertex p(Point3(0.2, 0, 0)), q(Point3(0.8, 0, 0));
  const Edge contact = line_edge(p, q), shorter = line_edge(q, p);
  tables.blend_index_of_edge.emplace(wire.at(0).id(), 0);
  tables.replaced_edges.emplace(wire.at(0).id(), shorter);
  tables.replaced_edges.emplace(wire.at(1).id(), shorter);
  tables.dropped_edges.insert(wire.at(2).id());
  tables.blend_index_of_edge.emplace(wire.at(2).id(), 1);
  tables.contact_edges.emplace(BlendFace{0, 2}, contact);
  EXPECT_TRUE(face_touches_blends(face, tables.blend_index_of_edge, tables.replaced_edges,
                                  tables.dropped_edges));
  const std::vector<RebuiltEdge> items = rebuilt_boundary_edges(wire, 2, tables);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].edge.id(), contact.id());
  // The contact edge is stored once per blend and face; its direction in the rebuilt boundary
  // comes from the old edge's use in the wire.
  EXPECT_EQ(items[0].edge.orientation(), wire.at(0).orientation());
  // old_start keeps the vertex where the replaced edge began, although the new edge starts at
  // another one.
  EXPECT_EQ(items[0].old_start.id(), wire.at(0).front().id());
  EXPECT_EQ(items[1].edge.id(), shorter.id());
  EXPECT_EQ(items[2].edge.id(), wire.at(3).id());
  // The face's use turned round: the contact edge turns with it.
  const Wire reversed{wire.at(0).inverse()};
  const std::vector<RebuiltEdge> flipped = rebuilt_boundary_edges(reversed, 2, tables);
  EXPECT_EQ(flipped[0].edge.orientation(), !items[0].edge.orientation());
  EXPECT_EQ(flipped[0].old_start.id(), wire.at(0).back().id());
  // No contact edge on a face the blend does not touch: a broken invariant.
  EXPECT_THROW((void)rebuilt_boundary_edges(wire, 3, tables), base::KernelPanic);
  // Edges 0 and 1 still have their blend and replacement entries, yet dropping wins for them too,
  // and a wire with nothing left gives an empty list rather than an error.
  tables.dropped_edges = {wire.at(0).id(), wire.at(1).id(), wire.at(2).id(), wire.at(3).id()};
  EXPECT_TRUE(rebuilt_boundary_edges(wire, 2, tables).empty());
}

TEST(CornerFacePoints, FaceAThenFaceBPerBlend) {
  OneBlend s;
  s.tables.corner_points.emplace(VertexFace{s.j1.id(), 2}, s.end_a);
  s.tables.corner_points.emplace(VertexFace{s.j1.id(), 5}, s.end_b);
  const std::uint64_t blends[] = {0};
  const std::vector<Point3> points = corner_face_points(s.tables.corner_points, s.j1, blends, s.tables.edge_blends);
  EXPECT_EQ(points, (std::vector<Point3>{s.end_a.point(), s.end_b.point()}));
  // Only blend 0 exists, so index 1 is the first one past the end.
  const std::uint64_t beyond[] = {1};
  EXPECT_THROW((void)corner_face_points(s.tables.corner_points, s.j1, beyond, s.tables.edge_blends),
               base::KernelPanic);
}

}  // namespace
}  // namespace vantorel::kernel::adapter::blend
