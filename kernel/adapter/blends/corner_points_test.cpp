/*
 * Runs place_corner_points on small solids and compares the corner points, ball centres, blend
 * ends and contact edges with coordinates that follow from the geometry by hand. Staged takes the
 * selected edges, given as vertex pairs, through the construction up to a chosen stage:
 * kCornerPoints includes the stage under test, while kClassified stops before it, so a test can
 * alter the records and make the call itself. Positions are compared by distance, but the sharing
 * of a vertex between tables is compared by id, because two vertices at one point are still
 * different vertices.
 */
#include "kernel/adapter/blends/corner_points.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "kernel/adapter/fillets/testing/blend_stage_test_support.hpp"

namespace vantorel::kernel::adapter::blend {
namespace {

using testing::Staged;
using testing::Through;

// Box 4 × 3 × 2, faces bottom 0, top 1, front 2 (y = 0), back 3, left 4
// (x = 0), right 5; vertex 4 is the top front left corner.
const testing::BuiltShell& box() {
  // Built once and kept for the whole run, so vertex and edge ids read from box() match those in
  // each construction staged on it.
  static const testing::BuiltShell shell = testing::box(4, 3, 2);
  return shell;
}

// The coordinates are streamed only into the failure message; the test itself is on the length of
// the difference.
void expect_point(const Point3& got, const Point3& want) {
  EXPECT_NEAR(core::magnitude(got - want), 0.0, 1e-12) << got.x << " " << got.y << " " << got.z;
}

// The contact edge is looked up by blend index and face together, since a blend has one on each of
// its two faces.
Point3 edge_start(const Staged& s, std::uint64_t blend, std::uint64_t face) {
  return entry(s.tables.contact_edges, BlendFace{blend, face}).front().point();
}
Point3 edge_end(const Staged& s, std::uint64_t blend, std::uint64_t face) {
  return entry(s.tables.contact_edges, BlendFace{blend, face}).back().point();
}

// The fillet of radius 0.5 on edge 4–5 touches the top at y = 0.5 and the front at z = 2 − 0.5 =
// 1.5. The planes x = 0 and x = 4 cut those two lines at the ends.
TEST(PlaceCornerPoints, EndFacesCutEachContactLineByTheirPlane) {
  const Staged s(box(), {{4, 5}}, 0.5, false, false, Through::kCornerPoints);
  ASSERT_EQ(s.failure(), "");
  const Vertex& v4 = box().vertices[4];
  expect_point(testing::corner_point(s, v4, 1), Point3(0, 0.5, 2));
  expect_point(testing::corner_point(s, v4, 2), Point3(0, 0, 1.5));
  // The contact edges run the whole edge, front end to back end.
  expect_point(edge_start(s, 0, 1), Point3(0, 0.5, 2));
  expect_point(edge_end(s, 0, 1), Point3(4, 0.5, 2));
  expect_point(edge_end(s, 0, 2), Point3(4, 0, 1.5));
  // The blend end must be the very vertex stored as the face's corner point, not a second one at
  // the same place; hence ids.
  EXPECT_EQ(entry(s.tables.blend_ends, VertexBlendFace{v4.id(), 0, 1}).id(),
            entry(s.tables.corner_points, VertexFace{v4.id(), 1}).id());

  // The right end face leaning out (x = 4 + z/2): each line is cut at its
  // own point, so the two contact edges differ in length.
  std::vector<Point3> points;
  for (const Vertex& v : box().vertices) points.push_back(v.point());
  // Only the two top right vertices move, so the loops of the cube still describe the shell and
  // the right face stays planar.
  points[5].x = points[7].x = 5;
  const auto leaning = topology::testing::build_shell(points, topology::testing::cube_loops());
  const Staged o(leaning, {{4, 5}}, 0.5, false, false, Through::kCornerPoints);
  ASSERT_EQ(o.failure(), "");
  expect_point(edge_end(o, 0, 1), Point3(5, 0.5, 2));
  // At the front line's height z = 1.5 the leaning plane has x = 4 + 0.75 = 4.75, against 5 at the
  // top line's z = 2.
  expect_point(edge_end(o, 0, 2), Point3(4.75, 0, 1.5));
}

// On the top, the lines y = 0.5 and x = 0.5 cross at (0.5, 0.5, 2). On the front and left faces
// both lines lie at z = 1.5, so they hit the unblended edge 0–4 at one point.
TEST(PlaceCornerPoints, TwoBlendsMeetOnTheSharedFaceAndOnTheSharpEdge) {
  const Staged s(box(), {{4, 5}, {4, 6}}, 0.5, false, false, Through::kCornerPoints);
  ASSERT_EQ(s.failure(), "");
  const Vertex& v4 = box().vertices[4];
  ASSERT_EQ(s.tables.vertex_corners.find(v4.id())->kind, CornerKind::kSharpEdge);
  expect_point(testing::corner_point(s, v4, 1), Point3(0.5, 0.5, 2));
  // One vertex on the sharp edge 0–4 for both other faces.
  const Vertex& front = entry(s.tables.corner_points, VertexFace{v4.id(), 2});
  EXPECT_EQ(front.id(), entry(s.tables.corner_points, VertexFace{v4.id(), 4}).id());
  expect_point(front.point(), Point3(0, 0, 1.5));
  // Both blends end on the top face at its one corner point.
  for (std::uint64_t blend : {0u, 1u})
    EXPECT_EQ(entry(s.tables.blend_ends, VertexBlendFace{v4.id(), blend, 1}).id(),
              entry(s.tables.corner_points, VertexFace{v4.id(), 1}).id());
}

// The ball centre lies 0.5 inside the top, front and left planes, which gives (0.5, 0.5, 2 − 0.5).
TEST(PlaceCornerPoints, ThreeBlendsFindTheBallCentreOrTheChamferApex) {
  const Vertex& v4 = box().vertices[4];
  const Staged fillet(box(), {{4, 5}, {4, 6}, {0, 4}}, 0.5, false, false, Through::kCornerPoints);
  ASSERT_EQ(fillet.failure(), "");
  expect_point(entry(fillet.tables.corner_centres, v4.id()), Point3(0.5, 0.5, 1.5));
  // The ball's feet on top, front and left.
  expect_point(testing::corner_point(fillet, v4, 1), Point3(0.5, 0.5, 2));
  expect_point(testing::corner_point(fillet, v4, 2), Point3(0.5, 0, 1.5));
  expect_point(testing::corner_point(fillet, v4, 4), Point3(0, 0.5, 1.5));

  const Staged chamfer(box(), {{4, 5}, {4, 6}, {0, 4}}, 0.5, true, false, Through::kCornerPoints);
  ASSERT_EQ(chamfer.failure(), "");
  // The apex is where the three chamfer planes meet: z − y = 1.5, z − x = 1.5 and x + y = 0.5 give
  // x = y = 0.25 and z = 1.75. The corner points on the faces are the same as for the fillet.
  expect_point(entry(chamfer.tables.corner_centres, v4.id()), Point3(0.25, 0.25, 1.75));
  expect_point(testing::corner_point(chamfer, v4, 1), Point3(0.5, 0.5, 2));
  expect_point(testing::corner_point(chamfer, v4, 4), Point3(0, 0.5, 1.5));
}

// Each short top edge has length 3 and loses one radius at both ends: 1.6 + 1.6 = 3.2 overruns it,
// while 1.4 + 1.4 = 2.8 leaves 0.2. The long edges of length 4 would allow either size.
TEST(PlaceCornerPoints, FourTopFilletsLargerThanHalfTheShortEdgeCross) {
  const Staged s(box(), {{4, 5}, {5, 7}, {7, 6}, {6, 4}}, 1.6, false, false, Through::kCornerPoints);
  ASSERT_FALSE(s.status.has_value());
  EXPECT_EQ(s.status.error(),
            (BlendError{BlendErrorKind::kFailed, "the size is too large for the edge length"}));
  const Staged fits(box(), {{4, 5}, {5, 7}, {7, 6}, {6, 4}}, 1.4, false, false, Through::kCornerPoints);
  EXPECT_EQ(fits.failure(), "");
}

// A square pyramid over (±1, 0, 0), (0, ±1, 0) with its apex (vertex 4) at
// (0, 0, 1): four edges and four faces meet there.
testing::BuiltShell pyramid() {
  return topology::testing::build_shell(
      {Point3(1, 0, 0), Point3(0, 1, 0), Point3(-1, 0, 0), Point3(0, -1, 0), Point3(0, 0, 1)},
      {{{0, 3, 2, 1}}, {{0, 1, 4}}, {{1, 2, 4}}, {{2, 3, 4}}, {{3, 0, 4}}});
}

// At these corners an earlier step has already made the vertices, so placement must pass them on
// by id. The opposite edges 4–0 and 4–2 give a mitre; the single edge 4–1 gives a run-out.
TEST(PlaceCornerPoints, MitresAndRunOutsHandOverTheirOwnVertices) {
  const testing::BuiltShell p = pyramid();
  const Vertex& apex = p.vertices[4];
  const Staged mitre(p, {{4, 0}, {4, 2}}, 0.25, false, false, Through::kCornerPoints);
  ASSERT_EQ(mitre.failure(), "");
  ASSERT_EQ(mitre.tables.vertex_corners.find(apex.id())->kind, CornerKind::kMitre);
  for (const auto& [face, cut] : entry(mitre.tables.mitres, apex.id()).cuts)
    EXPECT_EQ(entry(mitre.tables.corner_points, VertexFace{apex.id(), face}).id(), cut.id());

  const Staged run_out(p, {{4, 1}}, 0.25, false, false, Through::kCornerPoints);
  ASSERT_EQ(run_out.failure(), "");
  ASSERT_EQ(run_out.tables.vertex_corners.find(apex.id())->kind, CornerKind::kRunOut);
  const RunOutRecord& record = entry(run_out.tables.run_outs, apex.id());
  const EdgeBlend& b = run_out.tables.edge_blends[0];
  // The side vertices are ordered as the blend's faces: index 0 belongs to face_a and index 1 to
  // face_b.
  EXPECT_EQ(entry(run_out.tables.corner_points, VertexFace{apex.id(), b.face_a}).id(),
            record.side_vertices[0].id());
  EXPECT_EQ(entry(run_out.tables.corner_points, VertexFace{apex.id(), b.face_b}).id(),
            record.side_vertices[1].id());
}

// The records of a classified construction, broken one way each.
struct BrokenRow {
  const char* name;
  std::initializer_list<std::pair<std::size_t, std::size_t>> edges;
  bool chamfer;
  // Changes the classified records in place just before the placement call.
  std::function<void(Staged&)> spoil;
  // Compared whole, so a row fixes both the error kind and the message.
  BlendError error;
};

TEST(PlaceCornerPoints, RefusesCornersItCannotPlace) {
  const auto unsupported = [](const char* m) { return BlendError{BlendErrorKind::kUnsupported, m}; };
  const auto failed = [](const char* m) { return BlendError{BlendErrorKind::kFailed, m}; };
  const VertexId v4 = box().vertices[4].id();
  // Looks the corner up in the construction passed in, because each row has its own tables; only
  // the vertex id is shared between rows.
  const auto corner_of = [v4](Staged& s) -> VertexCorner& { return *s.tables.vertex_corners.find(v4); };
  const BrokenRow rows[] = {
      {"end face not planar", {{4, 5}}, false,
       [&](Staged& s) { s.context.face_planes[corner_of(s).p1].is_plane = false; },
       unsupported("a face next to a selected edge is not planar")},
      {"end face along the blend", {{4, 5}}, false,
       [&](Staged& s) { s.context.face_planes[corner_of(s).p1].normal = Vector3(0, 0, 1); },
       unsupported("a blend runs parallel to the face it ends on")},
      {"run-out where no blend ends", {{4, 5}}, false,
       [&](Staged& s) {
         // Vertex 3 is the far end of the bottom back edge and no end of blend 4–5, so the run-out
         // there finds no blend to belong to.
         const Vertex& v3 = box().vertices[3];
         put(s.tables.vertex_corners, v3.id(), VertexCorner{v3, CornerKind::kRunOut});
       },
       failed("internal: run-out blend")},
      {"patch ring without the blend", {{4, 5}}, false,
       [&](Staged& s) {
         // The corner is pointed at a newly added ring that does not list the blend.
         s.tables.corner_patches.emplace_back();
         corner_of(s) = VertexCorner{box().vertices[4], CornerKind::kPatch, 0};
       },
       failed("internal: corner ring")},
      {"every edge at the corner blended", {{4, 5}, {4, 6}}, false,
       [&](Staged& s) {
         // Three edges meet at vertex 4 and two are blended; entering 0–4 as blended too leaves
         // none to carry the shared point.
         s.tables.blend_index_of_edge[testing::edge_between(box(), 0, 4).id()] = 0;
       },
       failed("internal: no sharp edge")},
      {"lines on the shared face miss", {{4, 5}, {4, 6}}, false,
       [&](Staged& s) {
         // The top may be either face of the record, so the contact on face 1 is picked by
         // comparison. Lifting it by 0.01 puts one line at z = 2.01 above the other at z = 2, and
         // they pass without meeting.
         EdgeBlend& b = s.tables.edge_blends[1];
         (b.face_a == 1 ? b.contact_a : b.contact_b).z += 0.01;
       },
       failed("blend lines do not meet on the shared face")},
      {"unequal hits on the sharp edge", {{4, 5}, {4, 6}}, false,
       [&](Staged& s) {
         // Here the contact on the other face, the left one, drops by 0.1: the lines reach edge
         // 0–4 at z = 1.5 and z = 1.4, while those on the shared top still meet.
         EdgeBlend& b = s.tables.edge_blends[1];
         (b.face_a == 1 ? b.contact_b : b.contact_a).z -= 0.1;
       },
       unsupported("two blends meet a sharp edge at different points (unequal angles)")},
      {"four faces at three blends", {{4, 5}, {4, 6}, {0, 4}}, false,
       [&](Staged& s) { s.tables.edge_blends[2].face_b = 0; },
       unsupported("three blends at a corner do not bound three faces")},
      {"corner planes without a point", {{4, 5}, {4, 6}, {0, 4}}, false,
       [&](Staged& s) { s.context.face_planes[2].normal = s.context.face_planes[4].normal; },
       unsupported("corner faces do not meet in a point")},
      {"chamfer lines on a face miss", {{4, 5}, {4, 6}, {0, 4}}, true,
       [&](Staged& s) {
         // The same shift as for two blends, but at a three-chamfer corner, which reports it with
         // a message of its own.
         EdgeBlend& b = s.tables.edge_blends[1];
         (b.face_a == 1 ? b.contact_a : b.contact_b).z += 0.01;
       },
       failed("chamfer lines do not meet")},
  };
  // Every row starts from a fresh construction, so no damage carries over. The check before the
  // spoil shows that the records were good, which ties the error to the change.
  for (const BrokenRow& row : rows) {
    SCOPED_TRACE(row.name);
    Staged s(box(), row.edges, 0.5, row.chamfer, false, Through::kClassified);
    ASSERT_EQ(s.failure(), "");
    row.spoil(s);
    const auto placed = place_corner_points(s.context, s.tables);
    ASSERT_FALSE(placed.has_value());
    EXPECT_EQ(placed.error(), row.error);
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter::blend
