/*
 * Checks the trimming stage on a 4 × 3 × 2 box whose edges are named by pairs of vertex numbers.
 * Plain fillets are run through the stage by Staged, and the tables it leaves are compared with
 * hand-worked points. The curved-edge and run-out cases stop one stage earlier, at the corner
 * points, alter the context or the tables by hand and then call trim_neighbouring_edges
 * themselves.
 */
#include "kernel/adapter/blends/trimmed_edges.hpp"

#include <gtest/gtest.h>

#include "kernel/adapter/blends/blend_lines.hpp"
#include "kernel/adapter/bodies/profile_edges.hpp"
#include "kernel/adapter/fillets/testing/blend_stage_test_support.hpp"

namespace vantorel::kernel::adapter::blend {
namespace {

using testing::Staged;
using testing::Through;

// One shell serves all the calls, so the ids looked up in a test are those the Staged construction
// was built from.
const testing::BuiltShell& box() {
  static const testing::BuiltShell shell = testing::box(4, 3, 2);
  return shell;
}

const Edge& replacement(const Staged& s, std::size_t a, std::size_t b) {
  return entry(s.tables.replaced_edges, testing::edge_between(box(), a, b).id());
}

// The replacement of a–b keeps the edge's direction; its end at b is
// `at_b` (a point) and its end at a the old vertex a itself.
void expect_moved(const Staged& s, std::size_t a, std::size_t b, const Point3& at_b) {
  const Edge old = testing::edge_between(box(), a, b);
  const Edge& made = replacement(s, a, b);
  // Which end is a is read from the old edge; it holds for the new one because a replacement runs
  // the same way as the edge it replaces.
  const bool a_first = old.vertices().first.id() == box().vertices[a].id();
  const Vertex& kept = a_first ? made.vertices().first : made.vertices().second;
  const Vertex& moved = a_first ? made.vertices().second : made.vertices().first;
  EXPECT_EQ(kept.id(), box().vertices[a].id()) << a << "-" << b;
  EXPECT_NEAR(core::magnitude(moved.point() - at_b), 0.0, 1e-12) << a << "-" << b;
}

// The fillet on 4–5 (y = 0, z = 2) takes 0.5 off each edge that meets its ends: 6–4 and 7–5 now
// stop at y = 0.5, 0–4 and 1–5 at z = 2 − 0.5 = 1.5. The far ends keep their vertices.
TEST(TrimNeighbouringEdges, EdgesMeetingAFilletEndMoveThatEndOnly) {
  const Staged s(box(), {{4, 5}}, 0.5, false, false, Through::kTrimmedEdges);
  ASSERT_EQ(s.failure(), "");
  EXPECT_EQ(s.tables.replaced_edges.size(), 4u);
  EXPECT_EQ(s.tables.trimmed_edges.size(), 4u);
  EXPECT_TRUE(s.tables.dropped_edges.empty());
  EXPECT_TRUE(s.tables.run_out_curves.empty());
  expect_moved(s, 6, 4, Point3(0, 0.5, 2));
  expect_moved(s, 0, 4, Point3(0, 0, 1.5));
  expect_moved(s, 7, 5, Point3(4, 0.5, 2));
  expect_moved(s, 1, 5, Point3(4, 0, 1.5));
}

TEST(TrimNeighbouringEdges, AnEdgeBetweenTwoCornersIsRemadeOnceWithBothEndsMoved) {
  const Staged s(box(), {{4, 5}, {0, 1}}, 0.5, false, false, Through::kTrimmedEdges);
  ASSERT_EQ(s.failure(), "");
  // Four corners with two unblended edges each make eight visits; the uprights 0–4 and 1–5 are met
  // from both ends, which leaves six edges.
  EXPECT_EQ(s.tables.replaced_edges.size(), 6u);
  const Edge& upright = replacement(s, 0, 4);
  const Edge old = testing::edge_between(box(), 0, 4);
  const Vector3 along = upright.vertices().second.point() - upright.vertices().first.point();
  const Vector3 was = old.vertices().second.point() - old.vertices().first.point();
  // New length 1 times old length 2; a replacement that ran the other way would give −2.
  EXPECT_NEAR(core::dot(along, was), 1.0 * 2.0, 1e-12) << "from z = 0.5 to z = 1.5";
}

TEST(TrimNeighbouringEdges, RefusesEdgesThatVanishOrAreCurved) {
  // A fillet taller than the box: the upright edges would reverse.
  const testing::BuiltShell flat = testing::box(4, 3, 1);
  // The uprights are 1 high and their top ends move down by 1.5, to z = −0.5, so the new direction
  // opposes the old.
  const Staged tall(flat, {{4, 5}}, 1.5, false, false, Through::kTrimmedEdges);
  ASSERT_FALSE(tall.status.has_value());
  EXPECT_EQ(tall.status.error(),
            (BlendError{BlendErrorKind::kFailed, "the size is too large for a neighbouring edge"}));

  // The top left edge bent into an arc over the same two vertices.
  Staged s(box(), {{4, 5}}, 0.5, false, false, Through::kCornerPoints);
  ASSERT_EQ(s.failure(), "");
  const Vertex& v4 = box().vertices[4];
  const Vertex& v6 = box().vertices[6];
  // A half circle of radius 1.5 about (0, 1.5, 2), from vertex 4 to vertex 6 in the plane of the
  // top face.
  const Edge bent(v4, v6, arc_curve(Point3(0, 1.5, 2), Vector3(0, -1.5, 0), Vector3(-1.5, 0, 0), -3.14159265358979));
  // Only vertex 4's list needs the bent edge: vertex 6 is not a corner of this fillet, so the
  // stage does not go through its edges.
  for (Edge& e : s.context.vertex_edges.at(v4.id()))
    if (e.id() == testing::edge_between(box(), 4, 6).id()) e = bent;
  // The bent edge has an id of its own, and its ends are looked up through edge_faces before it is
  // tested for straightness, so it needs an entry there.
  s.context.edge_faces[bent.id()] = {1, 4};
  const auto trimmed = trim_neighbouring_edges(s.context, s.tables);
  ASSERT_FALSE(trimmed.has_value());
  EXPECT_EQ(trimmed.error(),
            (BlendError{BlendErrorKind::kUnsupported, "an edge trimmed by a blend is not straight"}));
}

// A run-out record at vertex 3 (no corner of this construction): it drops
// the end edge 3–7, shortens 2–3 and closes face 3 there.
struct RunOutFixture {
  // The members are initialised in this order, and shortened and curve both use r, so r has to
  // stay above them.
  Staged s{box(), {{4, 5}}, 0.5, false, false, Through::kCornerPoints};
  const Vertex& v3 = box().vertices[3];
  Vertex r{Point3(3, 3, 0)};
  Edge shortened = line_edge(box().vertices[2], r);
  Edge curve = line_edge(r, box().vertices[1]);
  // Built afresh on each call, so a test can alter its copy. The empty end vertex is what makes
  // the stage drop 3–7 instead of keeping it.
  RunOutRecord record() const {
    return RunOutRecord{3,
                        {FaceEdge{3, v3.id(), curve}},
                        3,
                        {{testing::edge_between(box(), 2, 3).id(), shortened}},
                        {r, r},
                        std::nullopt,
                        testing::edge_between(box(), 3, 7).id()};
  }
};

TEST(TrimNeighbouringEdges, RunOutsDropShortenAndFileTheirCurves) {
  RunOutFixture f;
  f.s.tables.run_outs.try_emplace(f.v3.id(), f.record());
  ASSERT_TRUE(trim_neighbouring_edges(f.s.context, f.s.tables).has_value());
  const EdgeId end = testing::edge_between(box(), 3, 7).id();
  const EdgeId side = testing::edge_between(box(), 2, 3).id();
  EXPECT_TRUE(f.s.tables.dropped_edges.count(end));
  EXPECT_TRUE(f.s.tables.trimmed_edges.count(end));
  // Equal ids show that the record's own edge was stored, not one made again by the later pass.
  EXPECT_EQ(entry(f.s.tables.replaced_edges, side).id(), f.shortened.id());
  EXPECT_EQ(entry(f.s.tables.run_out_curves, VertexFace{f.v3.id(), 3}).id(), f.curve.id());
  EXPECT_EQ(f.s.tables.replaced_edges.size(), 5u) << "the four fillet neighbours and 2–3";
}

TEST(TrimNeighbouringEdges, RunOutsThatClaimOneEdgeOrCornerTwiceAreInternalFaults) {
  const VertexId v7 = box().vertices[7].id();
  struct Row {
    const char* name;
    std::function<void(RunOutFixture&)> add;
    const char* message;
  };
  const Row rows[] = {
      {"two run-outs shorten one edge",
       [&](RunOutFixture& f) {
         f.s.tables.run_outs.try_emplace(f.v3.id(), f.record());
         RunOutRecord again = f.record();
         // With its curves cleared and an end vertex set, the second record claims nothing but
         // 2–3, so that edge is the only clash, whichever run-out is applied first.
         again.edges.clear();
         again.end_vertex = f.r;
         f.s.tables.run_outs.try_emplace(v7, again);
       },
       "internal: an edge is trimmed by two run-outs"},
      {"a run-out shortens the edge it drops",
       [&](RunOutFixture& f) {
         RunOutRecord ro = f.record();
         // The end edge is claimed before the shortened ones are gone through, so the clash arises
         // within a single run-out.
         ro.shortened_edges[0].first = ro.end_edge;
         f.s.tables.run_outs.try_emplace(f.v3.id(), ro);
       },
       "internal: an edge is trimmed by two run-outs"},
      {"two curves for one face corner",
       [&](RunOutFixture& f) {
         RunOutRecord ro = f.record();
         // The key is the corner and the face alone, so even the same curve filed twice is
         // refused. The first two passes succeed here; the failure comes from the last.
         ro.edges.push_back(ro.edges[0]);
         f.s.tables.run_outs.try_emplace(f.v3.id(), ro);
       },
       "internal: two run-out curves on one face corner"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new fixture for each row, since the rows and the stage both write to its tables.
    RunOutFixture f;
    row.add(f);
    const auto trimmed = trim_neighbouring_edges(f.s.context, f.s.tables);
    ASSERT_FALSE(trimmed.has_value());
    EXPECT_EQ(trimmed.error(), (BlendError{BlendErrorKind::kFailed, row.message}));
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter::blend
