/*
 * Builds small wires by hand, edits them through the face-loop functions and checks the result by
 * edge counts, identities, statuses and closure. Most tests hold the same shape in a polygon store
 * and a geometric store, edit both, and require that loops, wire lengths and statuses still agree
 * index by index. Edges and vertices are compared by identity and not by coordinates, so a test
 * that looks for an old identity keeps a copy of the old edge alive. The longest test runs a list
 * of edits in order on one pair of stores and compares the lookup with a plain scan after each of
 * them.
 */
#include "kernel/solid/loops/face_loops.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <unordered_set>

#include "kernel/solid/intersection/boolean_curve.hpp"
#include "kernel/solid/loops_store/testing/test_edges.hpp"

namespace vantorel::kernel::solid {
namespace {

using testing::line;
using testing::vertices;
using topology::Vertex;
using PEdge = topology::BasicEdge<PolylineCurve>;
using PWire = topology::BasicWire<PolylineCurve>;

// The curve is made anew on each call, so two calls with the same vertices give edges of different
// identity. An edge that two faces are to share has to be made once and then copied or inverted.
PEdge pedge(const Vertex& a, const Vertex& b) {
  return PEdge(a, b, PolylineCurve{{a.point(), b.point()}});
}

// A closed loop through the given vertex indices.
template <class Make>
auto ring(const std::vector<Vertex>& v, const std::vector<std::size_t>& at, Make make) {
  using Edge = decltype(make(v[0], v[1]));
  // The call inside decltype is never evaluated; it only names the edge type, so the same helper
  // serves pedge and line.
  std::vector<Edge> edges;
  // The modulo makes the last edge run back to the first index: {0, 1, 2} gives v0 → v1, v1 → v2,
  // v2 → v0. In a ring over 0, 1, 2, … the edge at position k therefore starts at v[k], which the
  // expected locations below rely on.
  for (std::size_t k = 0; k < at.size(); ++k) edges.push_back(make(v[at[k]], v[at[(k + 1) % at.size()]]));
  return topology::BasicWire<typename Edge::CurveType>(std::move(edges));
}

// True when each edge ends at the vertex the next one starts from, the last one meeting the first.
// The test is on vertex identity, so two different vertices at the same point count as a gap. An
// empty wire passes.
template <class C>
bool closes(const topology::BasicWire<C>& w) {
  for (std::size_t k = 0; k < w.size(); ++k)
    if (w.at(k).back().id() != w.at((k + 1) % w.size()).front().id()) return false;
  return true;
}

// Compares structure only: loop counts, wire lengths, statuses and closure, never ids or points,
// since the two stores have separate vertices and curves. The ASSERTs protect the indexing that
// follows them; a failing one returns from this helper alone and the calling test goes on.
template <class A, class B>
void expect_same_shape(const LoopsStore<A>& a, const LoopsStore<B>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t f = 0; f < a.size(); ++f) {
    ASSERT_EQ(a.faces[f].size(), b.faces[f].size()) << "face " << f;
    for (std::size_t l = 0; l < a.faces[f].size(); ++l) {
      EXPECT_EQ(a.faces[f][l].wire.size(), b.faces[f][l].wire.size());
      EXPECT_EQ(a.faces[f][l].status, b.faces[f][l].status);
      EXPECT_TRUE(closes(a.faces[f][l].wire));
      EXPECT_TRUE(closes(b.faces[f][l].wire));
    }
  }
}

// Corners in counterclockwise order in the plane z = 0. v1 and v4 are opposite corners, so an edge
// between them cuts the ring into two equal parts.
const std::vector<Point3> kHexagon{{2, 0, 0}, {1, 2, 0}, {-1, 2, 0}, {-2, 0, 0}, {-1, -2, 0}, {1, -2, 0}};

TEST(AddEdgeToFaceLoops, SlitSplitJoinAndNewLoop) {
  const std::vector<Vertex> v = vertices(kHexagon);
  // These two vertices are on no ring below, so an end placed on one of them is never located by
  // the search.
  const Vertex lone1(Point3{0, 0, 0}), lone2(Point3{0.5, 0, 0});
  {  // neither end located: a new two-edge loop, undecided
    FaceLoops<PolylineCurve> loops;
    const EdgeEndHints r = add_edge_to_face_loops(loops, pedge(lone1, lone2), FaceStatus::And, {});
    // Nothing was found for either end and no hint was given, so the returned hints stay empty
    // even though the new loop now holds both vertices.
    EXPECT_EQ(r, EdgeEndHints{});
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(loops[0].wire.size(), 2u);
    // The side passed in is And, but a loop made from an edge that touches no other loop takes no
    // side from it.
    EXPECT_EQ(loops[0].status, FaceStatus::Unknown);
    EXPECT_TRUE(closes(loops[0].wire));
  }
  {  // back on the loop, front nowhere: a slit from the back vertex
    FaceLoops<PolylineCurve> loops{{ring(v, {0, 1, 2, 3, 4, 5}, pedge), FaceStatus::Unknown}};
    const PEdge e = pedge(lone1, v[3]);
    const EdgeEndHints r = add_edge_to_face_loops(loops, e, FaceStatus::And, {});
    // v3 is the front of the edge at position 3 of the ring. The location refers to the loop
    // before the change; afterwards that edge has moved, because the loop is rotated to v3 and e
    // goes in front.
    EXPECT_EQ(r.back, (LoopLocation{0, 3}));
    EXPECT_FALSE(r.front);
    // Six ring edges plus e and its inverse. Both uses carry one id and differ in orientation
    // only, e at position 0 and the inverse at 7.
    ASSERT_EQ(loops[0].wire.size(), 8u);
    EXPECT_EQ(loops[0].wire.at(0).id(), e.id());
    EXPECT_TRUE(loops[0].wire.at(0).orientation());
    EXPECT_FALSE(loops[0].wire.at(7).orientation());
    EXPECT_TRUE(closes(loops[0].wire));
  }
  for (const FaceStatus s : {FaceStatus::Or, FaceStatus::Unknown}) {
    // both on one loop of 6 (back at 4, front at 1): split into 4 + 4
    FaceLoops<PolylineCurve> loops{{ring(v, {0, 1, 2, 3, 4, 5}, pedge), FaceStatus::Unknown}};
    // Rotated to v4 with e in front, the loop reads e, v4 → v5, v5 → v0, v0 → v1, v1 → v2, v2 →
    // v3, v3 → v4, e⁻¹. Opening it where v1 is reached gives e with the next three edges, which
    // stays at index 0, and the last four with e⁻¹, which goes to index 1.
    const PEdge e = pedge(v[1], v[4]);
    add_edge_to_face_loops(loops, e, s, {});
    ASSERT_EQ(loops.size(), 2u);
    EXPECT_EQ(loops[0].wire.size(), 4u);
    EXPECT_EQ(loops[1].wire.size(), 4u);
    EXPECT_EQ(loops[0].wire.at(0).id(), e.id());
    EXPECT_EQ(loops[0].status, s);
    // Running with Unknown as well as Or shows that an undecided side also passes through
    // complement when the loop is split.
    EXPECT_EQ(loops[1].status, complement(s));
    EXPECT_TRUE(closes(loops[0].wire));
    EXPECT_TRUE(closes(loops[1].wire));
  }
  {  // ends on two loops: joined; the joined loop carries the front loop's side
    const std::vector<Vertex> inner = vertices({{0.5, 0, 0}, {0, 0.5, 0}, {-0.5, 0, 0}});
    FaceLoops<PolylineCurve> loops{{ring(v, {0, 1, 2, 3, 4, 5}, pedge), FaceStatus::And},
                                   {ring(inner, {0, 1, 2}, pedge), FaceStatus::Or},
                                   {ring(vertices({{9, 9, 0}, {9, 8, 0}, {8, 8, 0}}), {0, 1, 2}, pedge),
                                    FaceStatus::Unknown}};
    const PEdge e = pedge(inner[0], v[0]);  // back on loop 0, front on loop 1
    add_edge_to_face_loops(loops, e, FaceStatus::And, {});
    ASSERT_EQ(loops.size(), 2u);
    // Outer ring, inner ring and the two uses of e: 11 edges in one closed wire, kept at the index
    // of the back vertex's loop.
    EXPECT_EQ(loops[0].wire.size(), 6u + 3u + 2u);
    // Or can only have come from the front vertex's loop, because both the other loop and the side
    // argument are And.
    EXPECT_EQ(loops[0].status, FaceStatus::Or);
    EXPECT_TRUE(closes(loops[0].wire));
    EXPECT_EQ(loops[1].wire.size(), 3u);  // the last loop moved into the freed index
  }
}

TEST(AddEdgeToFaceLoops, BothStoresStayInStepWithTheSameHints) {
  // Equal points but separate vertices, so a vertex of one store is not found by identity in the
  // other. What the stores share is the (loop, position) pair.
  const std::vector<Vertex> pv = vertices(kHexagon), gv = vertices(kHexagon);
  PolygonStore polygon{{{{ring(pv, {0, 1, 2, 3, 4, 5}, pedge), FaceStatus::Unknown}}}};
  GeometricStore geometric{{{{ring(gv, {0, 1, 2, 3, 4, 5}, line), FaceStatus::Unknown}}}};
  // The polygon store searches and finds back at (0, 4) and front at (0, 1). The geometric store
  // is given these and must hand them back unchanged, which shows that hints from one store can be
  // used in the other.
  const EdgeEndHints hints =
      add_edge_to_face_loops(polygon.face(0), pedge(pv[1], pv[4]), FaceStatus::And, {});
  EXPECT_EQ(add_edge_to_face_loops(geometric.face(0), line(gv[1], gv[4]), FaceStatus::And, hints),
            hints);
  expect_same_shape(polygon, geometric);
}

// Two unit squares sharing the edge v0 → v1, used forward by face 0 and
// backward by face 1, in both stores.
struct TwoFaces {
  std::vector<Vertex> pv = vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, -1, 0}, {0, -1, 0}});
  std::vector<Vertex> gv = vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, -1, 0}, {0, -1, 0}});
  PolygonStore polygon;
  GeometricStore geometric;
  EdgeReplacementMap<PolylineCurve> polygon_map;
  EdgeReplacementMap<BooleanCurve> geometric_map;

  TwoFaces() {
    // One edge per store, put into face 0 as it is and into face 1 as its inverse. Both uses then
    // have the same id, which is what lets an edit on face 0 reach face 1.
    const PEdge shared_p = pedge(pv[0], pv[1]);
    const WorkingEdge shared_g = line(gv[0], gv[1]);
    polygon.faces = {{{PWire{shared_p, pedge(pv[1], pv[2]), pedge(pv[2], pv[3]), pedge(pv[3], pv[0])},
                       FaceStatus::Unknown}},
                     {{PWire{shared_p.inverse(), pedge(pv[0], pv[5]), pedge(pv[5], pv[4]),
                             pedge(pv[4], pv[1])},
                       FaceStatus::Unknown}}};
    geometric.faces = {{{WorkingWire{shared_g, line(gv[1], gv[2]), line(gv[2], gv[3]),
                                     line(gv[3], gv[0])},
                         FaceStatus::Unknown}},
                       {{WorkingWire{shared_g.inverse(), line(gv[0], gv[5]), line(gv[5], gv[4]),
                                     line(gv[4], gv[1])},
                         FaceStatus::Unknown}}};
  }

  // An Inside placement with polyline parameter b, exact point x and curve parameter t. Loop and
  // position stay 0, so it names the shared edge v0 → v1 when used on face 0, unless the caller
  // sets them.
  VertexPlacement inside(double b, Point3 x, double t) const {
    VertexPlacement p;
    p.outcome = VertexPlacement::Outcome::Inside;
    p.end = 2;
    p.polyline_parameter = b;
    p.point = x;
    p.parameter = t;
    return p;
  }
};

TEST(InsertVertexIntoLoops, AnInsideCutReplacesEveryUseAndSharedEdgesStayShared) {
  TwoFaces f;
  // v already lies on the cut point, as the polygon vertex is not moved. w starts off the curve on
  // purpose, so the check on its point below proves that the insertion moved it.
  const Vertex v(Point3{0.5, 0, 0}), w(Point3{0.4, 0.1, 0});
  ASSERT_TRUE(insert_vertex_into_loops(f.polygon, f.geometric, 0, f.inside(0.5, {0.5, 0, 0}, 0.5), v,
                                       w, f.polygon_map, f.geometric_map));
  EXPECT_EQ(w.point(), (Point3{0.5, 0, 0}));
  expect_same_shape(f.polygon, f.geometric);
  const WorkingWire& a = f.geometric.faces[0][0].wire;
  const WorkingWire& b = f.geometric.faces[1][0].wire;
  ASSERT_EQ(a.size(), 5u);
  EXPECT_EQ(a.at(0).back().id(), w.id());
  // Face 1 uses the pieces reversed: [E2⁻¹, E1⁻¹], on the same curve handles.
  EXPECT_EQ(b.at(0).id(), a.at(1).id());
  // Matching ids at swapped positions show that the edge was cut once and both faces received
  // those same two pieces; a separate cut for each face would give different ids.
  EXPECT_EQ(b.at(1).id(), a.at(0).id());
  EXPECT_FALSE(b.at(0).orientation());
  // The polyline of the second piece runs from the cut point on.
  EXPECT_EQ(f.polygon.faces[1][0].wire.at(0).curve().points,
            (std::vector<Point3>{{0.5, 0, 0}, {1, 0, 0}}));
}

TEST(InsertVertexIntoLoops, BothUsesOfASlitEdgeInOneLoopAreCut) {
  TwoFaces f;
  const Vertex pin(Point3{0.5, 0.5, 0}), gin(Point3{0.5, 0.5, 0});
  const PEdge pe = pedge(pin, f.pv[2]);
  const WorkingEdge ge = line(gin, f.gv[2]);
  // Only the back vertex v2 is on the face, so the edge becomes a slit and the wire grows from 4
  // to 6 edges.
  const EdgeEndHints hints = add_edge_to_face_loops(f.polygon.face(0), pe, FaceStatus::Unknown, {});
  add_edge_to_face_loops(f.geometric.face(0), ge, FaceStatus::Unknown, hints);
  ASSERT_EQ(f.geometric.faces[0][0].wire.size(), 6u);
  // The slit edge sits at position 0 (forward) and 5 (backward).
  const Vertex v(Point3{0.75, 0.75, 0}), w(Point3{0.75, 0.75, 0});
  // The placement keeps position 0, the forward use of the slit. The backward use at position 5
  // has to be found through the shared id, and cutting both takes the wire from 6 edges to 8.
  ASSERT_TRUE(insert_vertex_into_loops(f.polygon, f.geometric, 0, f.inside(0.5, {0.75, 0.75, 0}, 0.5),
                                       v, w, f.polygon_map, f.geometric_map));
  expect_same_shape(f.polygon, f.geometric);
  EXPECT_EQ(f.geometric.faces[0][0].wire.size(), 8u);
  // ge still holds the old curve, so its id cannot have passed to one of the new pieces and the
  // comparison is meaningful.
  for (const WorkingEdge& e : f.geometric.faces[0][0].wire) EXPECT_NE(e.id(), ge.id());
}

TEST(InsertVertexIntoLoops, ARefusedInsideInsertionChangesNothing) {
  struct Case {
    const char* what;
    double b;
    Point3 x;
    double t;
  };
  // Each case breaks one condition only. In the last, the curve point at 1 - 0.5e-6 misses (1, 0,
  // 0) by just 0.5e-6, which is within tolerance, so the refusal comes from the distance to the
  // end of the range.
  const Case cases[] = {
      {"polyline parameter within 1e-6 of its end", 0.5e-6, {0.5, 0, 0}, 0.5},
      {"exact point off the curve", 0.5, {0.5, 0.01, 0}, 0.5},
      {"exact parameter at the curve's end", 0.5, {1, 0, 0}, 1.0 - 0.5e-6},
  };
  for (const Case& c : cases) {
    TwoFaces f;
    // v follows the polyline parameter, so the polygon side never fails for a misplaced vertex. w
    // is put far from the edge, so that a move made before the refusal would show.
    const Vertex v(Point3{c.b, 0, 0}), w(Point3{7, 7, 7});
    EXPECT_FALSE(insert_vertex_into_loops(f.polygon, f.geometric, 0, f.inside(c.b, c.x, c.t), v, w,
                                          f.polygon_map, f.geometric_map))
        << c.what;
    EXPECT_EQ(f.polygon.faces[0][0].wire.size(), 4u) << c.what;
    EXPECT_EQ(f.geometric.faces[0][0].wire.size(), 4u) << c.what;
    EXPECT_EQ(w.point(), (Point3{7, 7, 7})) << c.what;
  }
}

// A use of the cut edge whose ends the two pieces would not meet (its curve
// shared with an edge between other vertices) refuses the cut; the refusal
// comes after one store's new wires are made, and neither store changes.
TEST(InsertVertexIntoLoops, AUseThePiecesDoNotMeetRefusesTheCutInBothStores) {
  // The bad use is planted in one store at a time, so whichever store is edited first, one of the
  // two runs has the refusal come after the other store was already prepared.
  for (const bool in_geometric : {false, true}) {
    TwoFaces f;
    if (in_geometric) {
      WorkingWire& wire = f.geometric.faces[1][0].wire;
      // The same curve handle gives this edge the id of the shared edge, but it runs v2 → v0,
      // while the pieces run v0 → cut → v1. The braced wire is built completely before it is
      // assigned, so reading wire.at(1) to wire.at(3) on the right is in order.
      wire = WorkingWire{WorkingEdge(f.gv[2], f.gv[0], f.geometric.faces[0][0].wire.at(0).curve_handle()),
                         wire.at(1), wire.at(2), wire.at(3)};
    } else {
      PWire& wire = f.polygon.faces[1][0].wire;
      wire = PWire{PEdge(f.pv[2], f.pv[0], f.polygon.faces[0][0].wire.at(0).curve_handle()),
                   wire.at(1), wire.at(2), wire.at(3)};
    }
    // Copies of the edges and not just their ids: they keep the old curves alive, so an equal id
    // afterwards means the same edge.
    std::vector<std::vector<PEdge>> polygon_before;
    std::vector<std::vector<WorkingEdge>> geometric_before;
    for (std::size_t face = 0; face < 2; ++face) {
      const PWire& p = f.polygon.faces[face][0].wire;
      const WorkingWire& g = f.geometric.faces[face][0].wire;
      polygon_before.emplace_back(p.begin(), p.end());
      geometric_before.emplace_back(g.begin(), g.end());
    }
    const Vertex v(Point3{0.5, 0, 0}), w(Point3{7, 7, 7});
    EXPECT_FALSE(insert_vertex_into_loops(f.polygon, f.geometric, 0, f.inside(0.5, {0.5, 0, 0}, 0.5),
                                          v, w, f.polygon_map, f.geometric_map))
        << in_geometric;
    for (std::size_t face = 0; face < 2; ++face) {
      const PWire& p = f.polygon.faces[face][0].wire;
      const WorkingWire& g = f.geometric.faces[face][0].wire;
      ASSERT_EQ(p.size(), 4u);
      ASSERT_EQ(g.size(), 4u);
      for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(p.at(k).id(), polygon_before[face][k].id()) << in_geometric << face << k;
        EXPECT_EQ(p.at(k).front().id(), polygon_before[face][k].front().id());
        EXPECT_EQ(g.at(k).id(), geometric_before[face][k].id()) << in_geometric << face << k;
        EXPECT_EQ(g.at(k).front().id(), geometric_before[face][k].front().id());
      }
    }
    EXPECT_EQ(w.point(), (Point3{7, 7, 7}));
  }
}

TEST(InsertVertexIntoLoops, AnEndPlacementReplacesTheVertexEverywhere) {
  TwoFaces f;
  // w is 1e-7 away from the old vertex and has to end exactly on its point, not merely close to
  // it.
  const Vertex v(Point3{1, 0, 0}), w(Point3{1.0000001, 0, 0});
  VertexPlacement at_end;
  at_end.outcome = VertexPlacement::Outcome::AtEnd;
  at_end.end = 1;  // the second vertex of edge 0 of face 0: v1
  // A copy holds the old edge alive, so its id cannot be handed to the new
  // one by the allocator.
  const WorkingEdge old_edge = f.geometric.faces[0][0].wire.at(0);
  const topology::EdgeId old_shared = old_edge.id();
  ASSERT_TRUE(insert_vertex_into_loops(f.polygon, f.geometric, 0, at_end, v, w, f.polygon_map,
                                       f.geometric_map));
  EXPECT_EQ(w.point(), (Point3{1, 0, 0}));
  expect_same_shape(f.polygon, f.geometric);
  std::size_t uses = 0;
  for (const auto& loops : f.geometric.faces)
    for (const auto& loop : loops)
      for (const WorkingEdge& e : loop.wire) {
        EXPECT_NE(e.front().id(), f.gv[1].id());
        EXPECT_NE(e.back().id(), f.gv[1].id());
        uses += e.front().id() == w.id();
      }
  // The starting uses are v1 → v2 on face 0 and the reversed shared edge v1 → v0 on face 1.
  EXPECT_EQ(uses, 2u);  // v1 started two edge uses
  // The shared edge is rebuilt once: both faces use one new curve.
  EXPECT_EQ(f.geometric.faces[0][0].wire.at(0).id(), f.geometric.faces[1][0].wire.at(0).id());
  EXPECT_NE(f.geometric.faces[0][0].wire.at(0).id(), old_shared);
}

TEST(InsertVertexIntoLoops, AnEditCollapsingAnEdgeAnswersFalseInsteadOfStopping) {
  TwoFaces f;
  VertexPlacement at_end;
  at_end.outcome = VertexPlacement::Outcome::AtEnd;
  at_end.end = 0;  // v0 replaced by v1 would make the edge v0 → v1 a loop on v1
  // The existing vertices v1 of both stores are passed as the replacements for v0. Had the edit
  // gone ahead, gv[1] would have been moved to the origin, which the last check rules out.
  EXPECT_FALSE(insert_vertex_into_loops(f.polygon, f.geometric, 0, at_end, f.pv[1], f.gv[1],
                                        f.polygon_map, f.geometric_map));
  EXPECT_EQ(f.geometric.faces[0][0].wire.at(0).front().id(), f.gv[0].id());
  EXPECT_EQ(f.gv[1].point(), (Point3{1, 0, 0}));
}

TEST(InsertVertexIntoLoops, EditsReachEveryLoopHoldingTheVertexOrEdgeAndNoOther) {
  // The two faces' loops spread over a store with loops that hold neither
  // the vertex nor the edge: before them, between them, after them, and a
  // face of its own between the two.
  struct Case {
    const char* what;
    bool end;  // an end placement on v1, else a cut inside the shared edge
  };
  for (const Case c : {Case{"end", true}, Case{"inside", false}}) {
    TwoFaces f;
    const auto far_p = vertices({{5, 5, 0}, {6, 5, 0}, {6, 6, 0}});
    const auto far_g = vertices({{5, 5, 0}, {6, 5, 0}, {6, 6, 0}});
    const BoundaryWire<PolylineCurve> other_p{ring(far_p, {0, 1, 2}, pedge), FaceStatus::Unknown};
    const BoundaryWire<BooleanCurve> other_g{ring(far_g, {0, 1, 2}, line), FaceStatus::Unknown};
    // The right side is built from copies before the assignment, so it still reads the old faces.
    // The squares end up at face 0 loop 1 and face 2 loop 1. The far triangle occurs several times
    // with the same edges, so its ids repeat across loops.
    f.polygon.faces = {{other_p, f.polygon.faces[0][0], other_p}, {other_p}, {other_p, f.polygon.faces[1][0]}};
    f.geometric.faces = {{other_g, f.geometric.faces[0][0], other_g}, {other_g}, {other_g, f.geometric.faces[1][0]}};
    std::vector<topology::EdgeId> untouched;
    for (const WorkingEdge& e : other_g.wire) untouched.push_back(e.id());
    VertexPlacement at = f.inside(0.5, {0.5, 0, 0}, 0.5);
    if (c.end) {
      at = VertexPlacement{};
      at.outcome = VertexPlacement::Outcome::AtEnd;
      at.end = 1;  // v1, on both faces
    }
    // The square of face 0 is now its second loop; its position stays 0, the shared edge.
    at.loop = 1;
    const Vertex v(Point3{c.end ? 1.0 : 0.5, 0, 0}), w(Point3{c.end ? 1.0 : 0.5, 0, 0});
    ASSERT_TRUE(insert_vertex_into_loops(f.polygon, f.geometric, 0, at, v, w, f.polygon_map,
                                         f.geometric_map))
        << c.what;
    expect_same_shape(f.polygon, f.geometric);
    std::size_t holding_w = 0;
    for (const auto& loops : f.geometric.faces)
      for (const auto& loop : loops) {
        bool holds = false;
        for (const WorkingEdge& e : loop.wire) {
          // Neither v1 (replaced) nor the edge v0 v1 (cut) is left anywhere.
          const auto a = e.front().id(), b = e.back().id();
          if (c.end) {
            EXPECT_TRUE(a != f.gv[1].id() && b != f.gv[1].id()) << c.what;
          } else {
            // Tested on the vertex pair in both directions, because the faces walk the shared edge
            // in opposite senses.
            EXPECT_FALSE((a == f.gv[0].id() && b == f.gv[1].id()) || (a == f.gv[1].id() && b == f.gv[0].id()))
                << c.what;
          }
          holds = holds || a == w.id() || b == w.id();
        }
        holding_w += holds;
        // A loop without w has to be a far triangle, and its edges must be the very same ones in
        // the same order, not rebuilt copies.
        if (holds) continue;
        ASSERT_EQ(loop.wire.size(), untouched.size()) << c.what;
        for (std::size_t k = 0; k < untouched.size(); ++k) EXPECT_EQ(loop.wire.at(k).id(), untouched[k]) << c.what;
      }
    EXPECT_EQ(holding_w, 2u) << c.what;  // one loop of face 0, one of face 2
  }
}

// The loops a scan of every loop finds holding a vertex or an edge: what the
// store's lookup must answer.
template <class C, class Holds>
std::vector<LoopRef> scanned(const LoopsStore<C>& store, Holds holds) {
  // Filled in face then loop order with each loop at most once, the order loops_holding promises,
  // so the two vectors can be compared directly.
  std::vector<LoopRef> found;
  for (std::size_t f = 0; f < store.faces.size(); ++f)
    for (std::size_t l = 0; l < store.faces[f].size(); ++l) {
      bool held = false;
      for (const auto& e : store.faces[f][l].wire) held = held || holds(e);
      if (held) found.push_back({f, l});
    }
  return found;
}

// Every vertex and edge the store held at any step (copies keep them alive,
// so no identity is handed on) is looked up and compared with the scan.
template <class C>
struct LookupCheck {
  // Only ever grows: edges that an edit removed stay in the list and are still looked up, so an
  // entry the lookup failed to drop would show as a loop the scan does not find.
  std::vector<topology::BasicEdge<C>> seen;

  void expect_matches(const LoopsStore<C>& store, const char* step) {
    for (const auto& loops : store.faces)
      for (const auto& loop : loops)
        for (const auto& e : loop.wire) seen.push_back(e);
    for (const auto& e : seen) {
      const topology::EdgeId id = e.id();
      EXPECT_EQ(loops_holding(store, id), scanned(store, [&](const auto& x) { return x.id() == id; }))
          << step;
      for (const Vertex& v : {e.vertices().first, e.vertices().second})
        EXPECT_EQ(loops_holding(store, v.id()), scanned(store, [&](const auto& x) {
                    return x.vertices().first.id() == v.id() || x.vertices().second.id() == v.id();
                  })) << step;
    }
    // The edges starting at a vertex, per face, as the scan of the face's
    // loops finds them.
    for (std::size_t f = 0; f < store.faces.size(); ++f)
      for (const auto& e : seen)
        for (const Vertex& v : {e.vertices().first, e.vertices().second}) {
          std::vector<LoopLocation> starts;
          for (std::size_t l = 0; l < store.faces[f].size(); ++l)
            for (std::size_t p = 0; p < store.faces[f][l].wire.size(); ++p)
              if (store.faces[f][l].wire.at(p).front().id() == v.id()) starts.push_back({l, p});
          EXPECT_EQ(edges_starting_at(store, f, v), starts) << step;
        }
  }
};

TEST(LoopsHolding, AnswersAsTheScanThroughEveryKindOfEdit) {
  TwoFaces f;
  const auto far_p = vertices({{5, 5, 0}, {6, 5, 0}, {6, 6, 0}});
  const auto far_g = vertices({{5, 5, 0}, {6, 5, 0}, {6, 6, 0}});
  const BoundaryWire<PolylineCurve> other_p{ring(far_p, {0, 1, 2}, pedge), FaceStatus::Unknown};
  const BoundaryWire<BooleanCurve> other_g{ring(far_g, {0, 1, 2}, line), FaceStatus::Unknown};
  f.polygon.faces = {{f.polygon.faces[0][0], other_p}, {other_p}, {other_p, f.polygon.faces[1][0]}};
  f.geometric.faces = {{f.geometric.faces[0][0], other_g}, {other_g}, {other_g, f.geometric.faces[1][0]}};
  f.polygon.lookup.scans_left = 0;  // the lookup from the first look-up on
  f.geometric.lookup.scans_left = 0;
  const auto lone_p = vertices({{0.2, 0.5, 0}, {0.3, 0.5, 0}, {0.2, 0.8, 0}});
  const auto lone_g = vertices({{0.2, 0.5, 0}, {0.3, 0.5, 0}, {0.2, 0.8, 0}});
  const Vertex cut_p(Point3{0.5, 0, 0}), cut_g(Point3{0.5, 0, 0});
  const Vertex end_p(Point3{1, 1, 0}), end_g(Point3{1, 1, 0});
  std::optional<Vertex> cut2_p, cut2_g;  // made at the middle of an edge when its step runs
  // Both stores get the same edge between the vertices at index a and b of
  // the given lists.
  const auto add_edge = [&](std::size_t face, const Vertex& pa, const Vertex& pb, const Vertex& ga,
                            const Vertex& gb) {
    // Neither call gets hints, so each store searches by itself, and the comparison on the next
    // line requires that both find the same locations.
    const EdgeEndHints used = add_edge_to_store_face(f.geometric, face, line(ga, gb), FaceStatus::And, {});
    EXPECT_EQ(add_edge_to_store_face(f.polygon, face, pedge(pa, pb), FaceStatus::And, {}), used);
  };
  struct Step {
    const char* what;
    std::function<void()> run;
    std::size_t loops_of_face_0;  // shows the step made the edit it names
  };
  // The steps build on one another and cannot be reordered: the slit needs the lone loop, the join
  // needs the split and the lone loop, and later positions count on the first cut. Each loop count
  // is that of face 0 after the step.
  const Step steps[] = {
      {"built", [] {}, 2},
      {"a cut inside the edge shared by faces 0 and 2",
       [&] {
         VertexPlacement at = f.inside(0.5, {0.5, 0, 0}, 0.5);
         ASSERT_TRUE(insert_vertex_into_loops(f.polygon, f.geometric, 0, at, cut_p, cut_g,
                                              f.polygon_map, f.geometric_map));
       },
       2},
      {"an end placement replacing the corner v2",
       [&] {
         VertexPlacement at;
         at.outcome = VertexPlacement::Outcome::AtEnd;
         // The first cut turned v0 → v1 into two edges, which moved v1 → v2 from position 1 to 2;
         // its second vertex is the corner to replace.
         at.position = 2;  // the edge v1 → v2 after the cut
         at.end = 1;
         ASSERT_TRUE(insert_vertex_into_loops(f.polygon, f.geometric, 0, at, end_p, end_g,
                                              f.polygon_map, f.geometric_map));
       },
       2},
      {"a lone edge: a new loop", [&] { add_edge(0, lone_p[0], lone_p[1], lone_g[0], lone_g[1]); }, 3},
      {"a slit from the lone loop",
       [&] { add_edge(0, lone_p[2], lone_p[1], lone_g[2], lone_g[1]); }, 3},
      {"a split of the outer loop", [&] { add_edge(0, f.pv[3], f.pv[1], f.gv[3], f.gv[1]); }, 4},
      {"a join: the lone loop opened around the outer one, the last loop moved into its index",
       [&] { add_edge(0, lone_p[0], f.pv[3], lone_g[0], f.gv[3]); }, 3},
      {"two loops of a closed curve appended",
       [&] {
         append_loop(f.polygon, 1, other_p);
         append_loop(f.polygon, 1, other_p);
         append_loop(f.geometric, 1, other_g);
         append_loop(f.geometric, 1, other_g);
       },
       3},
      {"a loop appended to a face handed out for writing, without a word: the face is read again",
       [&] {
         f.polygon.face(2).push_back(f.polygon.faces[0][0]);
         f.geometric.face(2).push_back(f.geometric.faces[0][0]);
       },
       3},
      {"the first loop of a face handed out for writing taken away without a word",
       [&] {
         // Erasing the first loop shifts the others down by one index, so every reference to this
         // face kept from before names the wrong loop until the face is read again.
         f.polygon.face(2).erase(f.polygon.faces[2].begin());
         f.geometric.face(2).erase(f.geometric.faces[2].begin());
       },
       3},
      {"two edits of one loop before a look-up: a cut, then an edge threaded from the cut",
       [&] {
         const auto& [a, b] = f.geometric.faces[0][0].wire.at(0).vertices();
         // Worked out before the insertion, because the cut replaces the edge whose vertices a and
         // b are taken from.
         const Point3 mid = Point3::from_vec((a.point().to_vec() + b.point().to_vec()) / 2.0);
         cut2_p.emplace(mid);
         cut2_g.emplace(mid);
         ASSERT_TRUE(insert_vertex_into_loops(f.polygon, f.geometric, 0, f.inside(0.5, mid, 0.5),
                                              *cut2_p, *cut2_g, f.polygon_map, f.geometric_map));
         // Both ends already lie on loop 0, the cut vertex by the edit just made and the lone
         // vertex since the join, so this splits the loop and face 0 goes from 3 loops to 4.
         add_edge(0, *cut2_p, lone_p[2], *cut2_g, lone_g[2]);
       },
       4},
  };
  LookupCheck<PolylineCurve> polygon;
  LookupCheck<BooleanCurve> geometric;
  for (const Step& step : steps) {
    step.run();
    // A failed ASSERT inside a step returns only from that step's lambda and the loop goes on, so
    // this count also reveals a step that did not do its edit.
    EXPECT_EQ(f.geometric.faces[0].size(), step.loops_of_face_0) << step.what;
    expect_same_shape(f.polygon, f.geometric);
    polygon.expect_matches(f.polygon, step.what);
    geometric.expect_matches(f.geometric, step.what);
  }
}

TEST(PlacementVertexPoint, OnlyEndPlacementsNameAVertex) {
  TwoFaces f;
  VertexPlacement p;
  p.outcome = VertexPlacement::Outcome::AtEnd;
  p.end = 1;
  EXPECT_EQ(placement_vertex_point(f.geometric, 0, p), (Point3{1, 0, 0}));
  // p keeps end = 1 from above, so only the outcome decides that no point is given.
  for (const auto outcome : {VertexPlacement::Outcome::NoExactPoint, VertexPlacement::Outcome::Inside,
                             VertexPlacement::Outcome::NotOnFace}) {
    p.outcome = outcome;
    EXPECT_FALSE(placement_vertex_point(f.geometric, 0, p));
  }
}

TEST(ReplaceWireEdge, ARunWhoseEndsDoNotMatchLeavesTheWire) {
  TwoFaces f;
  PWire wire = f.polygon.faces[0][0].wire;
  const Vertex mid(Point3{2, 2, 2});
  // The edge at index 0 runs v0 → v1 and this run goes v1 → v0. It joins the same two vertices but
  // in the wrong direction, so it is refused.
  EXPECT_FALSE(replace_wire_edge(wire, 0, {pedge(f.pv[1], mid), pedge(mid, f.pv[0])}));
  EXPECT_EQ(wire.size(), 4u);
  EXPECT_TRUE(replace_wire_edge(wire, 0, {pedge(f.pv[0], mid), pedge(mid, f.pv[1])}));
  // One edge out and two in: 4 - 1 + 2.
  EXPECT_EQ(wire.size(), 5u);
  EXPECT_TRUE(closes(wire));
}

TEST(UniqueEdges, EachEdgeOnceAcrossLoopsFacesAndDirections) {
  TwoFaces f;
  std::unordered_set<topology::EdgeId> seen;
  std::size_t count = 0;
  for (const auto& loops : f.geometric.faces) {
    // A new iterator for each face, but one set for both, so the shared edge counted on face 0 is
    // skipped on face 1.
    UniqueEdges<BooleanCurve> it(loops, seen);
    while (it.next()) ++count;
  }
  EXPECT_EQ(count, 7u);  // 8 uses, the shared edge once
  // A loop without edges is stepped over and the iteration ends with a null pointer.
  FaceLoops<BooleanCurve> none{{WorkingWire{}, FaceStatus::Unknown}};
  EXPECT_EQ(UniqueEdges<BooleanCurve>(none, seen).next(), nullptr);
}

}  // namespace
}  // namespace vantorel::kernel::solid
