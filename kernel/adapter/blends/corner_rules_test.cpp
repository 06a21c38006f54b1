/*
 * Calls the corner rules directly on hand-built tables, without running the construction around
 * them. convex_blend computes a blend record from the face planes, add_blends enters it under its
 * edge, and the tests then call sharp_edge_rule, mitre_rule or run_out_rule for one vertex. An
 * accepted rule must leave its corner record in the tables; the tests of refusals check that
 * nothing was entered for the vertex. The solids are a cube, where three edges meet at a corner,
 * and a pyramid, where four meet at the apex.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kernel/adapter/blends/blend_lines.hpp"
#include "kernel/adapter/blends/mitres.hpp"
#include "kernel/adapter/blends/run_outs.hpp"
#include "kernel/adapter/fillets/blend_shell.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter::blend {
namespace {

// The convex blend of radius r along `edge`, sectioned at `front` (one of
// its ends), with its faces in the order the context lists them.
EdgeBlend convex_blend(const BlendContext& c, const Edge& edge, const Vertex& front, double r) {
  // The edge is turned to start at `front`, so that d points away from the sectioned corner.
  const Edge own = edge.front().id() == front.id() ? edge : edge.inverse();
  const std::vector<std::uint64_t>& faces = c.edge_faces.at(edge.id());
  const Vector3 na = c.face_planes.at(faces[0]).normal, nb = c.face_planes.at(faces[1]).normal;
  const Point3 f = front.point();
  const Vector3 d = core::normalize(own.back().point() - f);
  // The centre lies r inside both face planes and in the plane through `front` square to the edge.
  // For r = 1 on the cube's top front edge at (0, 0, 4) that is (0, 1, 3), with contacts (0, 1, 4)
  // and (0, 0, 3). The three normals must be independent, or there is no such point.
  const Point3 centre = *three_plane_point(na, nb, d,
                                           Vector3(core::dot(na, f - Point3()) - r,
                                                   core::dot(nb, f - Point3()) - r, core::dot(d, f - Point3())));
  // The part of nb square to na: with na it spans the section plane, and the arc turns from na
  // towards nb through the angle between the normals.
  const Vector3 v = core::normalize(nb - core::dot(nb, na) * na);
  return EdgeBlend{front,           own.back(),     faces[0], faces[1], centre + r * na, centre + r * nb, d, 1.0,
                   centre,          na,             v,        std::acos(core::dot(na, nb)), own};
}

// The blends of `edges` (each sectioned at `at`) entered in the tables.
void add_blends(const BlendContext& c, BlendTables& t, std::initializer_list<Edge> edges, const Vertex& at, double r) {
  for (const Edge& e : edges) {
    // The size before the push is the index the new blend is about to get, so the map entry must
    // come first. Blends are numbered in list order, which is why the tests pass 0 and 1 to the
    // rules.
    t.blend_index_of_edge.emplace(e.id(), t.edge_blends.size());
    t.edge_blends.push_back(convex_blend(c, e, at, r));
  }
}

// The edge between two vertices of a built shell.
Edge edge_between(const BlendContext& c, const Vertex& a, const Vertex& b) {
  // Matches either end, since the edges at a vertex may run towards it or away from it.
  for (const Edge& e : c.vertex_edges.at(a.id()))
    if (e.front().id() == b.id() || e.back().id() == b.id()) return e;
  throw std::logic_error("no such edge");
}

struct Box {
  // A cube of side 4 with one corner at the origin.
  topology::testing::BuiltShell shell = topology::testing::build_shell(
      topology::testing::cube_points({0, 0, 0}, 4.0), topology::testing::cube_loops());
  const Vertex& corner(int i) const { return shell.vertices[i]; }
};

TEST(SharpEdgeRule, TwoTopEdgesOfABoxCornerShareTheTop) {
  const Box box;
  for (int kind = 0; kind < 3; ++kind) {
    // Runs the rule with both flags off, then with each one on alone; the outcome must not depend
    // on them.
    BlendContext c = make_blend_context(box.shell.faces, 1.0, kind == 1, kind == 2);
    BlendTables t;
    const Vertex& v = box.corner(4);  // (0, 0, 4)
    add_blends(c, t, {edge_between(c, v, box.corner(5)), edge_between(c, v, box.corner(6))}, v, 1.0);
    const auto outcome = sharp_edge_rule(c, t, v, 0, 1);
    ASSERT_TRUE(outcome.has_value()) << kind;
    EXPECT_EQ(outcome.value(), RuleOutcome::kAccepted) << kind;
    const VertexCorner* corner = t.vertex_corners.find(v.id());
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->kind, CornerKind::kSharpEdge);
    EXPECT_EQ(corner->p0, t.edge_blends[0].face_a);  // the top, shared by both
    EXPECT_EQ(corner->p2, 1u);
  }
}

// Separates the two ways of saying no: kRefused is an ordinary value and leaves the vertex without
// a corner, while an error carries the message to report.
TEST(SharpEdgeRule, RefusalsAndFailures) {
  const Box box;
  BlendContext c = make_blend_context(box.shell.faces, 1.0, false, false);
  BlendTables t;
  const Vertex& v = box.corner(4);
  // Two blends of different sizes: their contact lines on the sides cross the
  // vertical edge at different heights.
  t.blend_index_of_edge.emplace(edge_between(c, v, box.corner(5)).id(), 0);
  // Radius 1.0 reaches the vertical edge at z = 3 and radius 1.5 at z = 2.5, so no single vertex
  // can serve both blends.
  t.edge_blends.push_back(convex_blend(c, edge_between(c, v, box.corner(5)), v, 1.0));
  t.blend_index_of_edge.emplace(edge_between(c, v, box.corner(6)).id(), 1);
  t.edge_blends.push_back(convex_blend(c, edge_between(c, v, box.corner(6)), v, 1.5));
  EXPECT_EQ(sharp_edge_rule(c, t, v, 0, 1).value(), RuleOutcome::kRefused);
  EXPECT_FALSE(t.vertex_corners.contains(v.id()));
  // Blends without a common face.
  t.edge_blends[1].face_a = 90;
  t.edge_blends[1].face_b = 91;
  const auto refused = sharp_edge_rule(c, t, v, 0, 1);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), (BlendError{BlendErrorKind::kUnsupported, "two blends meet without a common face"}));
}

// A square pyramid: base corners b1..b4 = (1,0,0), (0,1,0), (−1,0,0), (0,−1,0),
// apex (0,0,1); four edges and four faces meet at the apex.
struct Pyramid {
  topology::testing::BuiltShell shell = topology::testing::build_shell(
      {Point3(1, 0, 0), Point3(0, 1, 0), Point3(-1, 0, 0), Point3(0, -1, 0), Point3(0, 0, 1)},
      {{{0, 3, 2, 1}}, {{0, 1, 4}}, {{1, 2, 4}}, {{2, 3, 4}}, {{3, 0, 4}}});
  const Vertex& apex() const { return shell.vertices[4]; }
  const Vertex& base(int k) const { return shell.vertices[k]; }
};

TEST(MitreRule, OppositeEdgesOfAPyramidApexMeetInOnePlane) {
  const Pyramid pyramid;
  for (int kind = 0; kind < 3; ++kind) {
    BlendContext c = make_blend_context(pyramid.shell.faces, 0.2, kind == 1, kind == 2);
    BlendTables t;
    const Vertex& v = pyramid.apex();
    // Base corners 0 and 2 are opposite, so the two blended edges have no face in common and the
    // sharp edges towards corners 1 and 3 lie between them.
    add_blends(c, t, {edge_between(c, v, pyramid.base(0)), edge_between(c, v, pyramid.base(2))}, v, 0.2);
    ASSERT_EQ(mitre_rule(c, t, v, 0, 1), RuleOutcome::kAccepted) << kind;
    const MitreRecord* mitre = t.mitres.find(v.id());
    ASSERT_NE(mitre, nullptr);
    // One cut for each of the four faces at the apex, though only two new vertices exist.
    ASSERT_EQ(mitre->cuts.size(), 4u);
    // By symmetry both new vertices lie in the plane x = 0, on the sharp edges.
    for (const Vertex& n : mitre->new_vertices) EXPECT_NEAR(n.point().x, 0.0, 1e-12);
    // The section curve must run from the first new vertex to the second, in that order.
    const auto [t0, t1] = mitre->section.parameter_range();
    EXPECT_NEAR(core::magnitude(mitre->section.evaluate(t0) - mitre->new_vertices[0].point()), 0.0, 1e-9);
    EXPECT_NEAR(core::magnitude(mitre->section.evaluate(t1) - mitre->new_vertices[1].point()), 0.0, 1e-9);
    EXPECT_EQ(t.vertex_corners.find(v.id())->kind, CornerKind::kMitre);
  }
}

TEST(MitreRule, NeighbouringEdgesShareAFaceAndGoToTheCornerBuilder) {
  const Pyramid pyramid;
  BlendContext c = make_blend_context(pyramid.shell.faces, 0.2, false, false);
  BlendTables t;
  const Vertex& v = pyramid.apex();
  // Corners 0 and 1 are neighbours: both edges bound the face over them, so the rule declines and
  // must leave no mitre behind.
  add_blends(c, t, {edge_between(c, v, pyramid.base(0)), edge_between(c, v, pyramid.base(1))}, v, 0.2);
  EXPECT_EQ(mitre_rule(c, t, v, 0, 1), RuleOutcome::kRefused);
  EXPECT_FALSE(t.mitres.contains(v.id()));
}

TEST(RunOutRule, AFilletRunsOutAtAPyramidApex) {
  const Pyramid pyramid;
  BlendContext c = make_blend_context(pyramid.shell.faces, 0.1, false, false);
  BlendTables t;
  const Vertex& v = pyramid.apex();
  add_blends(c, t, {edge_between(c, v, pyramid.base(0))}, v, 0.1);
  ASSERT_EQ(run_out_rule(c, t, v, 0), RuleOutcome::kAccepted);
  const RunOutRecord* record = t.run_outs.find(v.id());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->variant, 2u);
  ASSERT_EQ(record->edges.size(), 2u);
  ASSERT_TRUE(record->end_vertex.has_value());
  // The two run-out curves meet on the end edge (towards b3, along −x).
  const Point3 e = record->end_vertex->point();
  // The blended edge goes towards +x, so the end edge is the opposite one, in the plane y = 0 on
  // the side of negative x.
  EXPECT_NEAR(e.y, 0.0, 1e-12);
  EXPECT_LT(e.x, 0.0);
  // The two curves form one path through the end vertex: the first ends there and the second
  // starts there.
  EXPECT_EQ(record->edges[0].edge.back().id(), record->end_vertex->id());
  EXPECT_EQ(record->edges[1].edge.front().id(), record->end_vertex->id());
  EXPECT_EQ(t.vertex_corners.find(v.id())->kind, CornerKind::kRunOut);

  // A radius whose contact lines leave the side edges is refused.
  BlendContext big = make_blend_context(pyramid.shell.faces, 5.0, false, false);
  // A contact line meets a side edge at about 0.82·r from the apex. For r = 0.1 that is 0.08, well
  // within the edge length √2 ≈ 1.41; for r = 5 it is about 4.1, past the end.
  BlendTables tb;
  add_blends(big, tb, {edge_between(big, v, pyramid.base(0))}, v, 5.0);
  EXPECT_EQ(run_out_rule(big, tb, v, 0), RuleOutcome::kRefused);
  EXPECT_FALSE(tb.run_outs.contains(v.id()));
}

}  // namespace
}  // namespace vantorel::kernel::adapter::blend
