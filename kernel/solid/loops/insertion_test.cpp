#include "kernel/solid/loops/insertion.hpp"

#include <gtest/gtest.h>

#include <set>
#include <unordered_map>

#include "kernel/geometry/plane.hpp"
#include "kernel/solid/loops_store/preparation.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::solid {
namespace {

using topology::testing::build_shell;

// The polygon store matching a geometric store: every working edge as a
// straight polyline between its own vertices, shared as the working edge is.
PolygonStore polygon_store_of(const GeometricStore& geometric) {
  std::unordered_map<topology::VertexId, topology::Vertex> vertices;
  std::unordered_map<topology::EdgeId, topology::BasicEdge<PolylineCurve>> edges;
  auto vertex = [&](const topology::Vertex& v) {
    return vertices.try_emplace(v.id(), topology::Vertex(v.point())).first->second;
  };
  PolygonStore out;
  for (const auto& loops : geometric.faces) {
    std::vector<BoundaryWire<PolylineCurve>> face;
    for (const auto& loop : loops) {
      topology::BasicWire<PolylineCurve> w;
      for (const WorkingEdge& e : loop.wire) {
        auto it = edges.find(e.id());
        if (it == edges.end()) {
          const auto& [a, b] = e.vertices();
          it = edges.emplace(e.id(), topology::BasicEdge<PolylineCurve>(
                                         vertex(a), vertex(b), PolylineCurve{{a.point(), b.point()}}))
                   .first;
        }
        w.push_back(e.orientation() ? it->second : it->second.inverse());
      }
      face.push_back({w, loop.status});
    }
    out.faces.push_back(std::move(face));
  }
  return out;
}

// Face 0: the square [0, 4]² in z = 0 (operand 0). Face 1: a quadrilateral
// in x = 2 (operand 1), by default the square y, z ∈ [−1, 5] × [−1, 1].
struct Pair {
  std::vector<WorkingFace> w0, w1;
  GeometricStore g0, g1;
  PolygonStore p0, p1;
  OneSidedLists one0, one1;
  explicit Pair(std::vector<Point3> face1 = {{2, -1, -1}, {2, 5, -1}, {2, 5, 1}, {2, -1, 1}}) {
    w0 = make_working_faces(build_shell({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, {{{0, 1, 2, 3}}}).faces);
    w1 = make_working_faces(build_shell(face1, {{{0, 1, 2, 3}}}).faces);
    g0 = loops_of_working_faces(w0);
    g1 = loops_of_working_faces(w1);
    p0 = polygon_store_of(g0);
    p1 = polygon_store_of(g1);
    one0.resize(1);
    one1.resize(1);
  }
  InsertionContext context() {
    return {w1[0].surface(), true, w0[0].surface(), true, 1e-3, one1, 0, g0, w0,
            one0, 0, g1, w1, p0, p1};
  }
  IntersectionRecord record(std::vector<Point3> polyline) {
    return {IntersectionCurve{w0[0].surface(), w1[0].surface(), {polyline}}, polyline, 0, 1};
  }
};

void expect_same_shape(const GeometricStore& g, const PolygonStore& p) {
  ASSERT_EQ(g.size(), p.size());
  for (std::size_t f = 0; f < g.size(); ++f) {
    ASSERT_EQ(g.face(f).size(), p.face(f).size());
    for (std::size_t l = 0; l < g.face(f).size(); ++l) {
      EXPECT_EQ(g.face(f)[l].wire.size(), p.face(f)[l].wire.size());
      EXPECT_EQ(g.face(f)[l].status, p.face(f)[l].status);
      EXPECT_TRUE(g.face(f)[l].wire.is_closed());
    }
  }
}

TEST(InsertIntersectionRecord, ACrossingCutsTheFaceAndJoinsItsBoundary) {
  Pair pair;
  InsertionContext c = pair.context();
  ASSERT_TRUE(insert_intersection_record(c, pair.record({{2, 0, 0}, {2, 2, 0}, {2, 4, 0}})));
  expect_same_shape(pair.g0, pair.p0);
  expect_same_shape(pair.g1, pair.p1);
  // Face 0 is cut in two, one side each; face 1 gets the edge and its inverse.
  ASSERT_EQ(pair.g0.face(0).size(), 2u);
  EXPECT_EQ(pair.g0.face(0)[0].status, complement(pair.g0.face(0)[1].status));
  EXPECT_NE(pair.g0.face(0)[0].status, FaceStatus::Unknown);
  EXPECT_EQ(pair.g0.face(0)[0].wire.size() + pair.g0.face(0)[1].wire.size(), 8u);
  ASSERT_EQ(pair.g1.face(0).size(), 2u);
  // The new edge's curve starts and ends at its vertices.
  const WorkingWire& w = pair.g1.face(0)[1].wire;
  for (const WorkingEdge& e : w) {
    const BooleanCurve curve = e.curve();
    if (!curve.is_intersection()) continue;
    EXPECT_EQ(curve.intersection()->leader.points.front(), e.vertices().first.point());
    EXPECT_EQ(curve.intersection()->leader.points.back(), e.vertices().second.point());
  }
}

TEST(InsertIntersectionRecord, AClosedPolylineGivesEachFaceTheInverseLoopFirst) {
  Pair pair;
  InsertionContext c = pair.context();
  const std::vector<Point3> square{{2, 1, 0}, {2, 3, 0}, {2, 3, 0.5}, {2, 1, 0.5}, {2, 1, 0}};
  ASSERT_TRUE(insert_intersection_record(c, pair.record(square)));
  expect_same_shape(pair.g0, pair.p0);
  for (const GeometricStore* g : {&pair.g0, &pair.g1}) {
    ASSERT_EQ(g->face(0).size(), 3u);
    EXPECT_EQ(g->face(0)[1].wire.size(), 2u);
    EXPECT_EQ(g->face(0)[1].status, complement(g->face(0)[2].status));
    EXPECT_EQ(g->face(0)[1].wire.at(0).id(), g->face(0)[2].wire.at(1).id());
  }
}

TEST(InsertIntersectionRecord, BothEndsOnOneVertexFailTheRecordInsteadOfStopping) {
  Pair pair;
  InsertionContext c = pair.context();
  // Both ends within reach of the corner (0, 0, 0), yet not one point.
  EXPECT_FALSE(insert_intersection_record(c, pair.record({{0, 0, 0}, {1, 1, 0}, {5e-5, 0, 0}})));
}

TEST(InsertIntersectionRecord, AnEndMovedOntoTheOtherFacesCornerSplitsTheEdgeThere) {
  // Face 1 a diamond whose corner lies a few tolerances off face 0's edge
  // y = 0: the crossing's end there is the corner, and face 0's edge is
  // split at it, though the edge itself passes up to ten tolerances away.
  for (const Point3 corner : {Point3{2, 0, 3e-6}, Point3{2, 0, -7e-6}, Point3{2, 4e-6, 6e-6},
                              Point3{2, -2e-6, 9e-6}}) {
    SCOPED_TRACE(corner.z);
    Pair pair({corner, {2, 2, -1}, {2, 5, 0}, {2, 2, 1}});
    InsertionContext c = pair.context();
    ASSERT_TRUE(insert_intersection_record(c, pair.record({{2, 0, 0}, {2, 2, 0}, {2, 4, 0}})));
    expect_same_shape(pair.g0, pair.p0);
    ASSERT_EQ(pair.g0.face(0).size(), 2u);
    // Both faces' loops meet the end at one vertex, at the corner's point.
    std::set<topology::VertexId> at_corner;
    for (const GeometricStore* g : {&pair.g0, &pair.g1}) {
      bool met = false;
      for (const auto& loop : g->face(0))
        for (const WorkingEdge& e : loop.wire)
          if (e.front().point() == corner) {
            at_corner.insert(e.front().id());
            met = true;
          }
      EXPECT_TRUE(met);
    }
    EXPECT_EQ(at_corner.size(), 1u);
  }
}

TEST(InsertIntersectionRecord, OneSidedRecordsGoInOnceAndOnlyIntoTheReceivingFace) {
  Pair pair;
  InsertionContext c = pair.context();
  IntersectionRecord r = pair.record({{2, 0, 0}, {2, 2, 0}, {2, 4, 0}});
  r.along_boundary = 1;
  r.leaves_first_boundary = 1;  // along face 1's boundary: into face 0 only
  ASSERT_TRUE(insert_intersection_record(c, r));
  EXPECT_EQ(pair.g0.face(0).size(), 2u);
  EXPECT_EQ(pair.g1.face(0).size(), 1u);
  ASSERT_EQ(pair.one0[0].size(), 1u);
  // The same polyline again (within tol): a duplicate, nothing inserted.
  IntersectionRecord again = pair.record({{2, 0.5, 0.0004}, {2, 3.5, 0}});
  again.along_boundary = 1;
  again.leaves_first_boundary = 1;
  ASSERT_TRUE(insert_intersection_record(c, again));
  EXPECT_EQ(pair.g0.face(0).size(), 2u);
  EXPECT_EQ(pair.one0[0].size(), 1u);
}

// One-sided records along one edge of face 1, into face 0: earlier ones
// held that edge in pieces (where the other crossings of face 0 end on it),
// a later one comes whole. Covered end to end by the pieces together, the
// later one is a duplicate, though no single piece contains it; inserted,
// it lay over them, and face 0's division walked out along one and back
// along the other.
TEST(InsertIntersectionRecord, AOneSidedRecordThatEarlierOnesHoldInPiecesGoesInOnce) {
  struct Case {
    const char* name;
    std::vector<std::vector<Point3>> pieces;
    std::vector<Point3> later;
    bool duplicate;
  };
  const Case cases[] = {
      {"whole after two pieces", {{{2, 0, 0}, {2, 2, 0}}, {{2, 2, 0}, {2, 4, 0}}}, {{2, 0, 0}, {2, 4, 0}}, true},
      {"three pieces, the later one reversed with nodes off them within tol",
       {{{2, 0, 0}, {2, 1, 0}}, {{2, 3, 0}, {2, 4, 0}}, {{2, 1, 0}, {2, 2, 0}, {2, 3, 0}}},
       {{2, 4, 0}, {2, 2.5, 0.0004}, {2, 0.5, 0}, {2, 0, 0}},
       true},
      {"reaching past the pieces", {{{2, 0, 0}, {2, 1.5, 0}}, {{2, 1.5, 0}, {2, 3, 0}}}, {{2, 0, 0}, {2, 4, 0}}, false},
      {"with a gap between the pieces", {{{2, 0, 0}, {2, 1.5, 0}}, {{2, 2.5, 0}, {2, 4, 0}}}, {{2, 0, 0}, {2, 4, 0}},
       false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Pair pair;
    InsertionContext c = pair.context();
    const auto one_sided = [&](std::vector<Point3> polyline) {
      IntersectionRecord r = pair.record(std::move(polyline));
      r.along_boundary = 1;
      r.leaves_first_boundary = 1;
      return r;
    };
    for (const auto& piece : k.pieces) ASSERT_TRUE(insert_intersection_record(c, one_sided(piece)));
    const std::size_t loops = pair.g0.face(0).size(), stored = pair.one0[0].size();
    ASSERT_EQ(stored, k.pieces.size());
    ASSERT_TRUE(insert_intersection_record(c, one_sided(k.later)));
    EXPECT_EQ(pair.one0[0].size(), stored + (k.duplicate ? 0 : 1));
    EXPECT_EQ(pair.g0.face(0).size() == loops, k.duplicate);
    EXPECT_EQ(pair.g1.face(0).size(), 1u);
  }
}

}  // namespace
}  // namespace vantorel::kernel::solid
