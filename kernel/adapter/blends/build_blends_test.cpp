/*
 * Builds small solids, picks edges by vertex numbers, and checks the blend construction at three
 * depths: the cross-section of one edge, the corner record of each end vertex, and the finished
 * shell. The usual path runs from a shell through make_blend_context to edge_between, which turns
 * vertex pairs into edges of that context, and on to edge_section, classify or build_blends.
 * Expected volumes come from closed forms where there is one, otherwise from signs, bounds or a
 * comparison between runs. Refusals are compared by kind and message, and several tests trace the
 * input faces before and after to show that they stay unchanged.
 */
#include "kernel/adapter/blends/build_blends.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "kernel/adapter/blends/blend_lines.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/fillets/blend_shell.hpp"
#include "kernel/adapter/fillets/testing/blend_stage_test_support.hpp"
#include "kernel/adapter/queries/edge_classes.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter::blend {
namespace {

using topology::testing::BuiltShell;
using topology::testing::FaceLoops;
using topology::testing::Loop;

constexpr double kPi = std::numbers::pi;

// Boxes from the origin: corner (i, j, k) is vertex i + 2j + 4k; faces
// bottom, top, front (y = 0), back, left (x = 0), right.
using testing::box;

// The prism of height h over a counter-clockwise polygon whose first corner
// is convex: bottom vertices 0 … n−1, top n … 2n−1; faces bottom, top, then
// side i over polygon edge i → i+1.
BuiltShell prism(const std::vector<std::pair<double, double>>& polygon, double h) {
  const std::size_t n = polygon.size();
  std::vector<Point3> points;
  // The ring at z = 0 goes in before the ring at h, which puts vertex n + i straight above vertex
  // i.
  for (double z : {0.0, h})
    for (const auto& [x, y] : polygon) points.emplace_back(x, y, z);
  Loop bottom, top;
  for (std::size_t i = 0; i < n; ++i) {
    // Walks the bottom backwards (0, 5, 4, 3, 2, 1 for six corners) so that its normal points down
    // while the top, in polygon order, faces up.
    bottom.push_back((n - i) % n);
    top.push_back(n + i);
  }
  std::vector<FaceLoops> faces{{bottom}, {top}};
  // The remainder closes the ring: with six corners, side 5 is 5, 0, 6, 11.
  for (std::size_t i = 0; i < n; ++i) faces.push_back({{i, (i + 1) % n, n + (i + 1) % n, n + i}});
  return topology::testing::build_shell(points, faces);
}

// The pyramid over a regular n-gon of circumradius 2 (corner 0 at angle
// 1/2 of a step), apex n at height 2; faces: base, then side i over base
// edge i → i+1.
BuiltShell pyramid(std::size_t n) {
  std::vector<Point3> points;
  for (std::size_t i = 0; i < n; ++i) {
    // The half step turns the base so that a square one has its first corner at (√2, √2) and sides
    // parallel to the axes.
    const double t = (static_cast<double>(i) + 0.5) * 2.0 * kPi / static_cast<double>(n);
    points.emplace_back(2.0 * std::cos(t), 2.0 * std::sin(t), 0.0);
  }
  points.emplace_back(0.0, 0.0, 2.0);
  Loop base;
  for (std::size_t i = 0; i < n; ++i) base.push_back((n - i) % n);
  std::vector<FaceLoops> faces{{base}};
  // Each side is a triangle ending at apex n, so n edges and n faces meet there. That number picks
  // the corner rule in the classification tests: 4 allows a mitre or run-out, 5 leaves only the
  // patch.
  for (std::size_t i = 0; i < n; ++i) faces.push_back({{i, (i + 1) % n, n}});
  return topology::testing::build_shell(points, faces);
}

// The shell's edge between two of its vertices.
Edge edge_between(const BlendContext& c, const Vertex& a, const Vertex& b) {
  // Either end may match, because the caller does not know which way the edge is stored. It comes
  // back as the vertex lists it, not turned to run from a to b.
  for (const Edge& e : c.vertex_edges.at(a.id()))
    if (e.front().id() == b.id() || e.back().id() == b.id()) return e;
  throw std::logic_error("no such edge");
}

std::vector<Edge> edges_between(const BlendContext& c, const BuiltShell& s,
                                std::initializer_list<std::pair<int, int>> pairs) {
  std::vector<Edge> edges;
  for (const auto& [a, b] : pairs) edges.push_back(edge_between(c, s.vertices[a], s.vertices[b]));
  return edges;
}

std::string describe(const BlendError& e) {
  // Joins kind and text in one string, so a single comparison covers both and a mismatch prints
  // readably.
  return (e.kind == BlendErrorKind::kFailed ? "Failed: " : "Unsupported: ") + e.message;
}

void expect_near(const Point3& got, const Point3& want, const char* what) {
  EXPECT_NEAR(core::magnitude(got - want), 0.0, 1e-12) << what;
}

TEST(EdgeSection, FilletAndChamferSectionsOfAConvexBoxEdge) {
  const BuiltShell s = box(4, 4, 4);
  for (const bool chamfer : {false, true}) {
    // At a right angle both modes touch the faces at the same points; only the centre differs, and
    // a chamfer leaves it on the vertex. The arc frame is filled in for both, so its checks stay
    // outside the branch.
    const BlendContext c = make_blend_context(s.faces, 1.0, chamfer, false);
    // The bottom front edge, stored from (4, 0, 0) to the origin; selected
    // against its stored direction, its section still starts at the front.
    const Edge edge = edge_between(c, s.vertices[0], s.vertices[1]);
    const auto got = edge_section(c, edge.inverse());
    ASSERT_TRUE(got.has_value()) << got.error().message;
    const EdgeBlend& b = got.value();
    EXPECT_EQ(b.front.id(), s.vertices[1].id());
    EXPECT_EQ(b.back.id(), s.vertices[0].id());
    EXPECT_TRUE(b.edge.orientation());
    EXPECT_EQ(b.edge.id(), edge.id());
    EXPECT_EQ(b.face_a, 0u);  // bottom
    EXPECT_EQ(b.face_b, 2u);  // front
    EXPECT_EQ(b.direction, Vector3(-1, 0, 0));
    EXPECT_EQ(b.convexity, 1.0);
    EXPECT_EQ(b.arc_u, Vector3(0, 0, -1));
    expect_near(Point3() + b.arc_v, Point3(0, -1, 0), "arc_v");
    // The two outward normals are perpendicular, so their dot product is 0 and atan2(1, 0) gives
    // the quarter turn.
    EXPECT_DOUBLE_EQ(b.arc_angle, kPi / 2);
    if (chamfer) {
      EXPECT_EQ(b.centre, Point3(4, 0, 0));
      expect_near(b.contact_a, Point3(4, 1, 0), "chamfer contact on the bottom");
      expect_near(b.contact_b, Point3(4, 0, 1), "chamfer contact on the front");
    } else {
      expect_near(b.centre, Point3(4, 1, 1), "ball centre");
      expect_near(b.contact_a, Point3(4, 1, 0), "contact on the bottom");
      expect_near(b.contact_b, Point3(4, 0, 1), "contact on the front");
    }
  }
}

TEST(EdgeSection, ConcaveEdgeOfAnLBlockHasItsBallOutside) {
  // L profile: the inner corner (1, 1) is polygon corner 3.
  const BuiltShell s = prism({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 1.0);
  const BlendContext c = make_blend_context(s.faces, 0.5, false, false);
  // Vertex 9 is corner 3 on the upper ring (3 + 6), so this is the upright edge in the notch.
  const auto got = edge_section(c, edge_between(c, s.vertices[3], s.vertices[9]));
  ASSERT_TRUE(got.has_value()) << got.error().message;
  const EdgeBlend& b = got.value();
  EXPECT_EQ(b.convexity, -1.0);
  // Which end is the front depends on how the edge is stored, so the height is read back and the
  // checks hold for either.
  const double z = b.front.point().z;
  // Here the offset is +0.5: the centre moves out of both walls, from (1, 1) to (1.5, 1.5), and
  // the contacts lie half a unit along each wall.
  expect_near(b.centre, Point3(1.5, 1.5, z), "centre in the empty quarter");
  expect_near(b.contact_a, Point3(1.5, 1.0, z), "contact on y = 1");
  expect_near(b.contact_b, Point3(1.0, 1.5, z), "contact on x = 1");
  EXPECT_DOUBLE_EQ(b.arc_angle, kPi / 2);
  // The arc runs from contact_a to contact_b about the centre.
  expect_near(b.centre + 0.5 * (std::cos(b.arc_angle) * b.arc_u + std::sin(b.arc_angle) * b.arc_v),
              b.contact_b, "arc end");
}

TEST(EdgeSection, RefusedEdgesNameTheirFault) {
  struct Row {
    const char* name;
    // Each row makes its own context together with an edge out of it, so a change made for one row
    // cannot reach the next.
    std::function<std::pair<BlendContext, Edge>()> make;
    BlendErrorKind kind;
    const char* message;
  };
  const BuiltShell b = box(4, 4, 4);
  const auto on_box = [&](const std::function<void(BlendContext&, const Edge&)>& change) {
    // `change` is captured by value because the returned function outlives the call that received
    // it; `b` lives as long as the test.
    return [&b, change] {
      BlendContext c = make_blend_context(b.faces, 1.0, false, false);
      const Edge e = edge_between(c, b.vertices[0], b.vertices[1]);
      change(c, e);
      return std::pair{c, e};
    };
  };
  const topology::testing::Cylinder cyl = topology::testing::closed_cylinder(1.0, 2.0);
  // A box whose top is split in two coplanar halves along x = 2.
  const BuiltShell split = topology::testing::build_shell(
      {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {4, 4, 0}, {0, 0, 4}, {4, 0, 4}, {0, 4, 4}, {4, 4, 4},
       {2, 0, 4}, {2, 4, 4}},
      {{{0, 2, 3, 1}}, {{4, 8, 9, 6}}, {{8, 5, 7, 9}}, {{0, 1, 5, 8, 4}}, {{2, 6, 9, 7, 3}},
       {{0, 4, 6, 2}}, {{1, 3, 7, 5}}});
  const Row rows[] = {
      {"a rim arc", [&] {
         BlendContext c = make_blend_context(cyl.faces, 0.2, false, false);
         return std::pair{c, cyl.faces[1].boundaries()[0].at(0)};
       },
       BlendErrorKind::kUnsupported, "a selected edge is not straight"},
      {"a seam between curved halves", [&] {
         // The seam is straight and has two faces, so it gets past the first checks and is refused
         // for its curved neighbours.
         BlendContext c = make_blend_context(cyl.faces, 0.2, false, false);
         return std::pair{c, cyl.seams[0]};
       },
       BlendErrorKind::kUnsupported, "a face next to a selected edge is not planar"},
      {"an edge of one face only", on_box([](BlendContext& c, const Edge& e) {
         c.edge_faces[e.id()].pop_back();
       }),
       BlendErrorKind::kUnsupported, "a selected edge is not between exactly two faces"},
      {"an edge of no face", on_box([](BlendContext& c, const Edge& e) { c.edge_faces.erase(e.id()); }),
       BlendErrorKind::kUnsupported, "a selected edge is not between exactly two faces"},
      {"the split line of a flat top", [&] {
         // Both halves of the top have the normal (0, 0, 1), so the cross product is zero.
         BlendContext c = make_blend_context(split.faces, 1.0, false, false);
         return std::pair{c, edge_between(c, split.vertices[8], split.vertices[9])};
       },
       BlendErrorKind::kUnsupported, "a selected edge is between tangent faces"},
      {"one face presented inwards", [&] {
         std::vector<Face> faces = b.faces;
         // Turning the front face flips its normal to (0, 1, 0): seen from the bottom face the
         // edge is now concave, from the front face still convex.
         faces[2] = faces[2].inverse();
         BlendContext c = make_blend_context(faces, 1.0, false, false);
         return std::pair{c, edge_between(c, b.vertices[0], b.vertices[1])};
       },
       BlendErrorKind::kUnsupported, "inconsistent edge convexity"},
      {"a face plane holding the edge's direction", on_box([](BlendContext& c, const Edge&) {
         // This normal is parallel to the edge's direction, so the three planes that fix the ball
         // centre have no single common point.
         c.face_planes[0].normal = Vector3(1, 0, 0);
       }),
       BlendErrorKind::kUnsupported, "degenerate edge frame"},
      {"a face listed that does not hold the edge", on_box([](BlendContext& c, const Edge& e) {
         c.edge_faces[e.id()][1] = 4;  // the left side, which meets the edge at a vertex
       }),
       BlendErrorKind::kFailed, "internal: edge not on its face"},
  };
  for (const Row& row : rows) {
    const auto [context, edge] = row.make();
    const auto got = edge_section(context, edge);
    ASSERT_FALSE(got.has_value()) << row.name;
    EXPECT_EQ(describe(got.error()), describe({row.kind, row.message})) << row.name;
  }
}

TEST(EdgeSection, LengthIsMeasuredAgainstTheModelTolerance) {
  // Boxes below a unit diagonal: tol = 1e-7, so an edge of exactly 1e-7 is
  // kept and a shorter one refused (a NaN length is refused too).
  for (const double length : {1e-7, 0.99e-7, std::nan("")}) {
    const BuiltShell s = box(length, 0.5, 0.5);
    BlendContext c = make_blend_context(s.faces, 0.1, true, false);
    // A model size set by hand keeps the tolerance an ordinary number, so it is the length that
    // fails the comparison.
    if (std::isnan(length)) c.model_size = 0.5;
    const auto got = edge_section(c, edge_between(c, s.vertices[0], s.vertices[1]));
    // Exact comparison is meant here: it picks out the first loop value, and NaN, equal to
    // nothing, goes to the refused branch.
    if (length == 1e-7) {
      EXPECT_TRUE(got.has_value()) << got.error().message;
    } else {
      ASSERT_FALSE(got.has_value()) << length;
      EXPECT_EQ(got.error().message, "a selected edge has zero length");
    }
  }
}


// Keeps the tables next to the outcome, since a failed phase leaves in them what it had already
// stored and tests look at that.
struct Classified {
  base::Result<void, BlendError> outcome;
  BlendTables tables;
};

Classified classify(const BlendContext& c, const std::vector<Edge>& edges) {
  Classified out;
  out.outcome = classify_blend_vertices(c, edges, out.tables);
  return out;
}

const VertexCorner& corner_at(const BlendTables& t, const Vertex& v) {
  const VertexCorner* corner = t.vertex_corners.find(v.id());
  // An absent record throws here rather than being read through a null pointer. The reference
  // returned points into the tables and lasts as long as they do.
  if (corner == nullptr) throw std::logic_error("vertex not classified");
  return *corner;
}

// How a vertex is classified: its kind and, for the kinds that carry them,
// the payload words.
struct Expected {
  int vertex;
  CornerKind kind;
};

TEST(ClassifyBlendVertices, EachVertexConfigurationTakesItsRule) {
  enum Mode { kFillet, kChamfer, kSmooth };
  struct Row {
    const char* name;
    std::function<BuiltShell()> shell;
    std::vector<std::pair<int, int>> edges;
    Mode mode;
    std::vector<Expected> corners;  // every classified vertex
  };
  const auto b = [] { return box(4, 4, 4); };
  const auto l_block = [] { return prism({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 1.0); };
  using K = CornerKind;
  // The rows follow the counts in classify_vertex. A box corner has 3 edges and 3 faces, so 1, 2
  // or 3 blends give an end face, a sharp edge or the three-blend corner; a square apex has 4 and
  // 4; a pentagonal apex has 5 and fits no rule. Vertex 9 of the L block also has 3 and 3, but its
  // blends differ in convexity, which leads to the patch.
  const Row rows[] = {
      {"one box edge ends on two end faces", b, {{0, 1}}, kFillet, {{0, K::kEndFace}, {1, K::kEndFace}}},
      {"three box edges at a corner, fillet", b, {{0, 1}, {0, 2}, {0, 4}}, kFillet,
       {{0, K::kThreeBlends}, {1, K::kEndFace}, {2, K::kEndFace}, {4, K::kEndFace}}},
      {"three box edges at a corner, chamfer", b, {{0, 1}, {0, 2}, {0, 4}}, kChamfer,
       {{0, K::kThreeBlends}, {1, K::kEndFace}, {2, K::kEndFace}, {4, K::kEndFace}}},
      {"three box edges at a corner, curvature-continuous", b, {{0, 1}, {0, 2}, {0, 4}}, kSmooth,
       {{0, K::kPatch}, {1, K::kEndFace}, {2, K::kEndFace}, {4, K::kEndFace}}},
      {"two top edges sharing the top", b, {{4, 5}, {4, 6}}, kFillet,
       {{4, K::kSharpEdge}, {5, K::kEndFace}, {6, K::kEndFace}}},
      {"two opposite apex edges of a square pyramid", [] { return pyramid(4); }, {{4, 0}, {4, 2}}, kFillet,
       {{4, K::kMitre}, {0, K::kEndFace}, {2, K::kEndFace}}},
      {"two opposite apex edges of a square pyramid, chamfer", [] { return pyramid(4); }, {{4, 0}, {4, 2}},
       kChamfer, {{4, K::kMitre}, {0, K::kEndFace}, {2, K::kEndFace}}},
      {"one apex edge of a square pyramid", [] { return pyramid(4); }, {{4, 1}}, kFillet,
       {{4, K::kRunOut}, {1, K::kEndFace}}},
      {"three apex edges of a pentagonal pyramid", [] { return pyramid(5); }, {{5, 0}, {5, 2}, {5, 4}},
       kFillet, {{5, K::kPatch}, {0, K::kEndFace}, {2, K::kEndFace}, {4, K::kEndFace}}},
      {"a concave edge meeting two convex ones", l_block, {{9, 8}, {9, 10}, {3, 9}}, kFillet,
       {{9, K::kPatch}, {8, K::kEndFace}, {10, K::kEndFace}, {3, K::kEndFace}}},
      {"one convex and one concave edge", l_block, {{9, 10}, {3, 9}}, kFillet,
       {{9, K::kPatch}, {10, K::kEndFace}, {3, K::kEndFace}}},
  };
  for (const Row& row : rows) {
    const BuiltShell s = row.shell();
    const BlendContext c = make_blend_context(s.faces, 0.25, row.mode == kChamfer, row.mode == kSmooth);
    std::vector<Edge> edges;
    for (const auto& [p, q] : row.edges) edges.push_back(edge_between(c, s.vertices[p], s.vertices[q]));
    const Classified got = classify(c, edges);
    ASSERT_TRUE(got.outcome.has_value()) << row.name << ": " << got.outcome.error().message;
    EXPECT_EQ(got.tables.edge_blends.size(), edges.size()) << row.name;
    // Equal sizes mean that the row names every classified vertex and none was added besides.
    EXPECT_EQ(got.tables.vertex_corners.size(), row.corners.size()) << row.name;
    std::size_t patches = 0;
    for (const Expected& want : row.corners) {
      const Vertex& v = s.vertices[want.vertex];
      const VertexCorner& corner = corner_at(got.tables, v);
      EXPECT_EQ(corner.kind, want.kind) << row.name << " at vertex " << want.vertex;
      EXPECT_EQ(corner.vertex.id(), v.id());
      if (corner.kind == K::kPatch) {
        // Patches are numbered in the order they are made; these rows have at most one, so the
        // index expected is 0.
        EXPECT_EQ(corner.p0, patches++) << row.name;
      }
      // A mitre or run-out record must exist for exactly those vertices whose corner is of that
      // kind, so a rule that declined may not leave one.
      EXPECT_EQ(got.tables.mitres.find(v.id()) != nullptr, corner.kind == K::kMitre) << row.name;
      EXPECT_EQ(got.tables.run_outs.find(v.id()) != nullptr, corner.kind == K::kRunOut) << row.name;
    }
    EXPECT_EQ(got.tables.corner_patches.size(), patches) << row.name;
  }
}

TEST(ClassifyBlendVertices, PayloadsOfEndFacesAndThreeBlends) {
  const BuiltShell s = box(4, 4, 4);
  const BlendContext c = make_blend_context(s.faces, 1.0, false, false);
  const std::vector<Edge> edges = edges_between(c, s, {{0, 1}, {0, 2}, {0, 4}});
  const Classified got = classify(c, edges);
  ASSERT_TRUE(got.outcome.has_value()) << got.outcome.error().message;
  // The three blends in the order the corner's edges are listed there.
  const VertexCorner& three = corner_at(got.tables, s.vertices[0]);
  // The expected order comes from the context's edge list at the vertex, the same list star_of
  // walks, so the test does not depend on how the box numbers its edges.
  std::vector<std::uint64_t> listed;
  for (const Edge& e : c.vertex_edges.at(s.vertices[0].id()))
    listed.push_back(got.tables.blend_index_of_edge.at(e.id()));
  EXPECT_EQ((std::vector<std::uint64_t>{three.p0, three.p1, three.p2}), listed);
  // The far end of the x edge: its end face is the right side (x = 4).
  const VertexCorner& end = corner_at(got.tables, s.vertices[1]);
  EXPECT_EQ(end.p0, 0u);
  EXPECT_EQ(end.p1, 5u);
  // Classified in the order the blends reach the vertices: corner 0 first
  // (as the x edge's back), then each blend's far end.
  std::vector<VertexId> order;
  // The check rests on the table being walked in the order its entries were added.
  for (const auto& [id, corner] : got.tables.vertex_corners) order.push_back(id);
  // The edge between 0 and 1 is stored from 1 to 0, and fronts are taken before backs, so vertex 1
  // leads. The other two blends find vertex 0 done and add just their far ends.
  const std::vector<VertexId> want{s.vertices[1].id(), s.vertices[0].id(), s.vertices[2].id(),
                                   s.vertices[4].id()};
  EXPECT_EQ(order, want);
}

TEST(ClassifyBlendVertices, RepeatedEdgesAndNoEdges) {
  const BuiltShell s = box(4, 4, 4);
  const BlendContext c = make_blend_context(s.faces, 1.0, false, false);
  const Edge e = edge_between(c, s.vertices[0], s.vertices[1]);
  // The inverse has the same id as the edge, and the index is keyed by id, so all three selections
  // count as one.
  const Classified repeated = classify(c, {e, e.inverse(), e});
  ASSERT_TRUE(repeated.outcome.has_value());
  EXPECT_EQ(repeated.tables.edge_blends.size(), 1u);
  EXPECT_EQ(repeated.tables.blend_index_of_edge.at(e.id()), 0u);
  EXPECT_EQ(repeated.tables.vertex_corners.size(), 2u);
  const Classified none = classify(c, {});
  EXPECT_TRUE(none.outcome.has_value());
  EXPECT_TRUE(none.tables.vertex_corners.empty());
}

TEST(ClassifyBlendVertices, FailuresStopThePhase) {
  const BuiltShell s = box(4, 4, 4);
  {
    // The first failing edge ends the sections: no corner is classified.
    const BlendContext c = make_blend_context(s.faces, 1.0, false, false);
    const Edge one_sided = edge_between(c, s.vertices[0], s.vertices[1]);
    // A copy is altered and the intact context supplies the edges. Edge 0-2 comes first in the
    // selection and gets its section before 0-1 fails, yet no vertex is reached.
    BlendContext broken = c;
    broken.edge_faces[one_sided.id()].pop_back();
    const Classified got = classify(broken, edges_between(c, s, {{0, 2}, {0, 1}}));
    ASSERT_FALSE(got.outcome.has_value());
    EXPECT_EQ(got.outcome.error().message, "a selected edge is not between exactly two faces");
    EXPECT_TRUE(got.tables.vertex_corners.empty());
  }
  struct Row {
    const char* name;
    std::function<void(BlendContext&, const Vertex& end)> change;
    const char* message;
  };
  const Row rows[] = {
      {"an end face that is not planar",
       [](BlendContext& c, const Vertex&) { c.face_planes[5].is_plane = false; },
       "a face next to a selected edge is not planar"},
      {"a curved edge beside the blend's end",
       [&](BlendContext& c, const Vertex& end) {
         // The right side's vertical edge at (4, 0, 0) made an arc.
         std::vector<Edge>& at_end = c.vertex_edges.at(end.id());
         for (Edge& e : at_end) {
           const Vertex& other = e.front().id() == end.id() ? e.back() : e.front();
           if (other.point() != Point3(4, 0, 4)) continue;
           // A half circle of radius 2 about (4, 0, 2), bulging towards +y, on the same two
           // vertices.
           const Edge arc(e.front(), e.back(),
                          arc_curve(Point3(4, 0, 2), e.front().point() - Point3(4, 0, 2),
                                    Vector3(0, 2, 0), kPi));
           // The arc is a new edge with its own id, so the faces are filed under that id before
           // `e` is overwritten and the old one is lost.
           c.edge_faces[arc.id()] = c.edge_faces.at(e.id());
           e = arc;
         }
       },
       "an edge next to a blend end is not straight"},
  };
  for (const Row& row : rows) {
    BlendContext c = make_blend_context(s.faces, 1.0, false, false);
    row.change(c, s.vertices[1]);
    const Classified got = classify(c, edges_between(c, s, {{0, 1}}));
    ASSERT_FALSE(got.outcome.has_value()) << row.name;
    EXPECT_EQ(describe(got.outcome.error()), describe({BlendErrorKind::kUnsupported, row.message}))
        << row.name;
  }
  // Errors of the corner builder come back unchanged: a lone chamfer at a
  // square pyramid's apex leaves faces there without a blended edge.
  const BuiltShell p = pyramid(4);
  const BlendContext c = make_blend_context(p.faces, 0.25, true, false);
  // The apex has 4 edges, 4 faces and 1 blend, but a chamfer bars the run-out, so the vertex goes
  // to build_blend_corner.
  const Classified got = classify(c, edges_between(c, p, {{4, 0}}));
  ASSERT_FALSE(got.outcome.has_value());
  EXPECT_EQ(describe(got.outcome.error()),
            "Unsupported: a face at the corner has no blended edge there");
}


// What a caller can see of a face list: per face its surface kind, its
// orientation and the points its boundary walks through.
struct FaceTrace {
  std::size_t surface_kind;
  bool orientation;
  std::vector<Point3> points;
  // Member by member, with points compared exactly: a rounding difference between two runs counts
  // as a change.
  friend bool operator==(const FaceTrace&, const FaceTrace&) = default;
};

std::vector<FaceTrace> trace(const std::vector<Face>& faces) {
  std::vector<FaceTrace> out;
  for (const Face& f : faces) {
    // Holds the index of the surface's kind, not its numbers, and no ids, so shells built
    // separately can be compared.
    FaceTrace t{f.surface_handle().read([](const geometry::Surface& s) { return s.kind.index(); }),
                f.orientation(), {}};
    f.for_each_walked_edge([&](const Edge& e) { t.points.push_back(e.front().point()); });
    out.push_back(std::move(t));
  }
  return out;
}

std::vector<std::pair<int, int>> all_box_edges() {
  return {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
}

// Real shells through the context and the whole construction: every result
// closes into a valid solid with the expected faces and, where a closed form
// exists, the removed volume; the input shell stays as it was.
TEST(BuildBlends, ShellsCloseIntoValidSolids) {
  enum Mode { kFillet, kChamfer, kSmooth };
  const double a = 4, b = 3, c = 2, r = 0.5;
  const double ap = a - 2 * r, bp = b - 2 * r, cp = c - 2 * r;
  // The rounded box is an inner box of 3 × 2 × 1, slabs of thickness r on its faces, quarter
  // cylinders along its edges and eighth balls at its corners: 6 + 11 + 4.712 + 0.524 = 22.236 of
  // 24, so about 1.764 is removed.
  const double all_round = a * b * c - (ap * bp * cp + 2 * r * (ap * bp + bp * cp + cp * ap) +
                                        kPi * r * r * (ap + bp + cp) + 4 * kPi * r * r * r / 3);
  // Each chamfer cuts a prism of section r²/2, and four per direction sum to 2r²(a + b + c). At
  // each of the eight corners the prisms overlap, which makes that sum 0.75·r³ too large, hence
  // 6r³ less: 4.5 - 0.75 = 3.75.
  const double all_chamfer = 2 * r * r * (a + b + c) - 6 * r * r * r;
  const auto box_shell = [&] { return box(a, b, c); };
  const auto l_block = [] { return prism({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 1.0); };
  struct Row {
    const char* name;
    std::function<BuiltShell()> shell;
    std::vector<std::pair<int, int>> edges;
    Mode mode;
    double size;
    // Input faces, plus one strip per edge, plus what closes the corners. All twelve fillets give
    // 6 + 12 + 8 = 26; chamfers stop at 18, since their corners need no face of their own. The L
    // block starts from 8, the square pyramid from 5.
    std::size_t faces;
    std::optional<double> removed;  // none where the corner has no closed form
    std::size_t notices;
  };
  // A curvature-continuous corner of three strips leaves a three-sided hole,
  // filled by three sector patches: 6 + 3 + 3 faces, 6 + 12 + 8·3 for all.
  const Row rows[] = {
      {"no edges", box_shell, {}, kFillet, r, 6, 0.0, 0},
      {"all twelve fillets", box_shell, all_box_edges(), kFillet, r, 26, all_round, 0},
      {"all twelve chamfers", box_shell, all_box_edges(), kChamfer, r, 18, all_chamfer, 0},
      {"three curvature-continuous fillets at a corner", box_shell, {{0, 1}, {0, 2}, {0, 4}}, kSmooth, r,
       12, std::nullopt, 1},
      {"all twelve curvature-continuous fillets", box_shell, all_box_edges(), kSmooth, r, 42,
       std::nullopt, 1},
      {"a concave edge of an L block", l_block, {{3, 9}}, kFillet, 0.25, 9,
       -(1 - kPi / 4) * 0.25 * 0.25, 0},
      {"a corner of mixed convexity", l_block, {{9, 8}, {9, 10}, {3, 9}}, kFillet, 0.25, 12,
       std::nullopt, 0},
      {"two opposite apex edges of a pyramid (mitre)", [] { return pyramid(4); }, {{4, 0}, {4, 2}},
       kFillet, 0.25, 7, std::nullopt, 0},
      {"one apex edge of a pyramid (run-out)", [] { return pyramid(4); }, {{4, 1}}, kFillet, 0.25, 6,
       std::nullopt, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const BuiltShell s = row.shell();
    const std::vector<FaceTrace> before = trace(s.faces);
    const BlendContext context =
        make_blend_context(s.faces, row.size, row.mode == kChamfer, row.mode == kSmooth);
    std::vector<Edge> edges;
    for (const auto& [p, q] : row.edges) edges.push_back(edge_between(context, s.vertices[p], s.vertices[q]));
    const auto result = build_blends(context, edges);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(result.value().faces.size(), row.faces);
    EXPECT_EQ(result.value().notices.size(), row.notices);
    const std::optional<double> volume = testing::checked_volume(result.value().faces);
    ASSERT_TRUE(volume.has_value());
    const auto solid_before = solid_from_shells_checked("blend", {topology::Shell{s.faces}});
    const double removed = solid_volume(solid_before.value()).value() - *volume;
    if (row.removed) {
      // The band is relative, with 1e-9 added for the row that removes nothing; abs keeps it
      // positive for the concave edge, where material is added.
      EXPECT_NEAR(removed, *row.removed, 2e-3 * std::abs(*row.removed) + 1e-9);
    } else {
      EXPECT_GT(removed, 0.0);
    }
    EXPECT_EQ(trace(s.faces), before);
  }
}

TEST(BuildBlends, NoticeCountsTheCornerPatches) {
  const BuiltShell s = box(4, 3, 2);
  const BlendContext context = make_blend_context(s.faces, 0.5, false, true);
  std::vector<Edge> edges;
  for (const auto& [p, q] : all_box_edges()) edges.push_back(edge_between(context, s.vertices[p], s.vertices[q]));
  const auto result = build_blends(context, edges);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  // One line covers all eight corners, which is why the rows above expect a single notice for one
  // corner and for eight alike.
  EXPECT_EQ(result.value().notices,
            std::vector<std::string>{
                "8 corner patch(es) where blends meet are tangent-continuous (G1), not curvature-continuous"});
}

// Twenty constructions on fresh copies give the same faces in the same
// order, and a failing construction the same failure.
TEST(BuildBlends, RunsRepeatFaceForFaceAndFailureForFailure) {
  const auto run = [](double size) {
    const BuiltShell s = box(4, 3, 2);
    const BlendContext context = make_blend_context(s.faces, size, false, false);
    std::vector<Edge> edges;
    for (const auto& [p, q] : all_box_edges())
      edges.push_back(edge_between(context, s.vertices[p], s.vertices[q]));
    const auto result = build_blends(context, edges);
    return result.has_value() ? std::pair{trace(result.value().faces), std::string()}
                              : std::pair{std::vector<FaceTrace>{}, describe(result.error())};
  };
  // The box is 2 high, so two radii of 0.5 fit along its shortest edges and two of 1.5 do not.
  const auto first = run(0.5), failing = run(1.5);
  // Without these two checks the loop would also pass if both sizes failed, or both worked.
  ASSERT_EQ(first.second, "");
  ASSERT_NE(failing.second, "");
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(run(0.5), first);
    EXPECT_EQ(run(1.5), failing);
  }
}

TEST(BuildBlends, FailuresAreReturnedAndTheShellKept) {
  struct Row {
    const char* name;
    std::vector<std::pair<int, int>> edges;
    double size;
    const char* error;
  };
  // edge_section does not weigh the size against the edge's length, so the oversized rows get past
  // it and are turned down later.
  const Row rows[] = {
      {"a radius too large for the edges", all_box_edges(), 1.5,
       "Failed: the size is too large for the edge length"},
      {"an edge selected twice stays one blend", {{0, 1}, {0, 1}}, 0.5, nullptr},
      {"an infinite radius", {{0, 1}, {0, 2}, {0, 4}}, std::numeric_limits<double>::infinity(),
       "Failed: the size is too large for the edge length"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const BuiltShell s = box(4, 3, 2);
    const std::vector<FaceTrace> before = trace(s.faces);
    const BlendContext context = make_blend_context(s.faces, row.size, false, false);
    std::vector<Edge> edges;
    for (const auto& [p, q] : row.edges) edges.push_back(edge_between(context, s.vertices[p], s.vertices[q]));
    const auto result = build_blends(context, edges);
    if (row.error == nullptr) {
      ASSERT_TRUE(result.has_value()) << result.error().message;
      EXPECT_EQ(result.value().faces.size(), 7u);
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(describe(result.error()), row.error);
    }
    EXPECT_EQ(trace(s.faces), before);
  }
}


// Along every side where a corner patch meets a strip or a rebuilt face (not
// the spokes between its own sectors): how far the side's points lie off
// both faces' surfaces, and the largest angle between the two faces'
// outward normals there (radians).
struct SeamFit {
  double gap = 0.0;
  double angle = 0.0;
  std::size_t sides = 0;
};

double surface_gap(const Face& face, const Point3& p) {
  return face.surface_handle().read([&](const geometry::Surface& s) {
    const std::optional<core::Point2> uv = geometry::nearest_parameter(s, p, std::nullopt, 100);
    // A failed search counts as infinitely far, so it breaks the bound instead of passing unseen.
    return uv ? core::magnitude(s.evaluate(uv->x, uv->y) - p) : std::numeric_limits<double>::infinity();
  });
}

// `first` and `last` bound the patch faces as a half-open range. For each of their edges the other
// faces are searched for one that walks an edge of the same id, so neighbours are found by shared
// identity, not by position.
SeamFit patch_seams(const std::vector<Face>& faces, std::size_t first, std::size_t last) {
  SeamFit fit;
  for (std::size_t i = first; i < last; ++i) {
    faces[i].for_each_walked_edge([&](const Edge& e) {
      for (std::size_t j = 0; j < faces.size(); ++j) {
        if (j >= first && j < last) continue;
        bool shares = false;
        faces[j].for_each_walked_edge([&](const Edge& g) { shares = shares || g.id() == e.id(); });
        if (!shares) continue;
        ++fit.sides;
        const std::vector<Point3> points = sample_edge_points(e, 8);
        // Starts at 1 and stops one short, leaving out both end points of the side.
        for (std::size_t k = 1; k + 1 < points.size(); ++k) {
          const Point3& p = points[k];
          fit.gap = std::max({fit.gap, surface_gap(faces[i], p), surface_gap(faces[j], p)});
          const auto ni = face_normal_at_point(p, faces[i].surface_handle(), faces[i].orientation());
          const auto nj = face_normal_at_point(p, faces[j].surface_handle(), faces[j].orientation());
          // Rounding can push the dot product just past 1, where acos gives NaN, and std::max
          // would then keep the old angle and hide it. A missing normal counts as π, the worst
          // case.
          const double angle = ni && nj ? std::acos(std::clamp(core::dot(*ni, *nj), -1.0, 1.0)) : kPi;
          fit.angle = std::max(fit.angle, angle);
        }
      }
    });
  }
  return fit;
}

TEST(BuildBlends, CornerPatchesMeetTheirNeighboursTangentially) {
  struct Row {
    const char* name;
    std::function<BuiltShell()> shell;
    std::vector<std::pair<int, int>> edges;
    bool smooth;
    double size;
    double degrees;  // the largest angle between the normals along a side
  };
  // A patch takes each side's cross direction exactly at the side's ends;
  // between them the mean twist at its corners lets it lean off the
  // neighbour's tangent plane, most where a concave strip meets convex ones.
  const Row rows[] = {
      {"three curvature-continuous fillets at a box corner", [] { return box(4, 3, 2); },
       {{0, 1}, {0, 2}, {0, 4}}, true, 0.5, 1.5},
      {"a fillet corner of mixed convexity",
       [] { return prism({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 1.0); },
       {{9, 8}, {9, 10}, {3, 9}}, false, 0.25, 6.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const BuiltShell s = row.shell();
    const BlendContext context = make_blend_context(s.faces, row.size, false, row.smooth);
    std::vector<Edge> edges;
    for (const auto& [p, q] : row.edges) edges.push_back(edge_between(context, s.vertices[p], s.vertices[q]));
    const auto result = build_blends(context, edges);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    const std::vector<Face>& faces = result.value().faces;
    // The result lists strips first, then corner patches, then the rebuilt input faces. The box
    // gives 12 faces, 3 edges and 6 inputs, so patches are 3 to 5; the L block has 12, 3 and 8, so
    // just face 3.
    const SeamFit fit = patch_seams(faces, edges.size(), faces.size() - s.faces.size());
    // An empty range would leave gap and angle at 0 and meet both bounds without testing anything.
    EXPECT_GT(fit.sides, 0u);
    EXPECT_LT(fit.gap, 1e-6);
    EXPECT_LT(fit.angle, row.degrees * kPi / 180) << fit.angle * 180 / kPi << " degrees";
  }
}


// The three edges at each of a box's eight corners, each edge walked away
// from the corner: every corner closes alike, whichever way its edges and
// faces run.
TEST(BuildBlends, EveryCornerOfABoxClosesAlike) {
  const std::pair<int, int> corners[8][3] = {
      {{0, 1}, {0, 2}, {0, 4}}, {{1, 0}, {1, 3}, {1, 5}}, {{2, 3}, {2, 0}, {2, 6}},
      {{3, 2}, {3, 1}, {3, 7}}, {{4, 5}, {4, 6}, {4, 0}}, {{5, 4}, {5, 7}, {5, 1}},
      {{6, 7}, {6, 4}, {6, 2}}, {{7, 6}, {7, 5}, {7, 3}}};
  const double a = 4, b = 3, c = 2, r = 0.5;
  struct Mode {
    const char* name;
    bool chamfer, smooth;
    std::size_t faces;
    std::optional<double> removed;
  };
  // For the fillet, each strip loses (1 - π/4)r² per unit of length outside the corner cube, and
  // the cube keeps an eighth of a ball, together about 0.462. For the chamfer, three prisms give
  // 1.125 and their overlap takes back 0.094, leaving about 1.031. Face counts are 6, plus 3
  // strips, plus 1, 0 or 3 at the corner.
  const Mode modes[] = {
      {"fillet", false, false, 10,
       (1 - kPi / 4) * r * r * (a + b + c - 3 * r) + (1 - kPi / 6) * r * r * r},
      {"chamfer", true, false, 9, r * r * (a + b + c) / 2 - 0.75 * r * r * r},
      {"curvature-continuous", false, true, 12, std::nullopt},
  };
  for (const Mode& mode : modes) {
    std::optional<double> first;
    for (int k = 0; k < 8; ++k) {
      SCOPED_TRACE(std::string(mode.name) + " at corner " + std::to_string(k));
      const BuiltShell s = box(a, b, c);
      const BlendContext context = make_blend_context(s.faces, r, mode.chamfer, mode.smooth);
      std::vector<Edge> edges;
      for (const auto& [p, q] : corners[k]) edges.push_back(edge_between(context, s.vertices[p], s.vertices[q]));
      const auto result = build_blends(context, edges);
      ASSERT_TRUE(result.has_value()) << result.error().message;
      EXPECT_EQ(result.value().faces.size(), mode.faces);
      const std::optional<double> volume = testing::checked_volume(result.value().faces);
      ASSERT_TRUE(volume.has_value());
      const double removed = a * b * c - *volume;
      if (mode.removed) {
        EXPECT_NEAR(removed, *mode.removed, 2e-3 * *mode.removed);
      }
      // Corner 0 sets the measure for the other seven. This is the closer check of the two, 1e-6
      // against 2e-3, and the only one on the amount where no closed form is given.
      if (!first) first = removed;
      EXPECT_NEAR(removed, *first, 1e-6 * *first);
    }
  }
}


// A pentagonal pyramid whose apex is drawn out into a short ridge V–W
// (vertices 5, 6, 0.04 apart) along x: at V the edge to corner 1 lies
// between two triangles and the two ridge faces meet along V–W, so a fillet
// on that edge runs out over the ridge faces, meeting on the ridge when it
// is small and past W on the face beyond it when it is large.
BuiltShell ridge_pyramid() {
  // Vertex 5 has edges to 0, 1, 2 and 6 and touches four faces, so one blend there is the run-out
  // case; corner 1 has three edges and three faces. The two ridge faces are flat, since their
  // corners satisfy z = 2 + y and z = 2 - y.
  return topology::testing::build_shell(
      {{-1, -2, 0}, {-2, 0, 0}, {-1, 2, 0}, {2, 2, 0}, {2, -2, 0}, {-0.02, 0, 2}, {0.02, 0, 2}},
      {{{2, 3, 4, 0, 1}}, {{1, 0, 5}}, {{0, 4, 6, 5}}, {{4, 3, 6}}, {{3, 2, 5, 6}}, {{2, 1, 5}}});
}

TEST(BuildBlends, AFilletRunsOutOnTheRidgeOrBeyondIt) {
  // The size alone decides the variant: the shell and the edge are the same in both rounds.
  for (const auto& [size, variant] : {std::pair{0.2, 2u}, std::pair{0.6, 3u}}) {
    SCOPED_TRACE(variant);
    const BuiltShell s = ridge_pyramid();
    const BlendContext context = make_blend_context(s.faces, size, false, false);
    const std::vector<Edge> edges = edges_between(context, s, {{5, 1}});
    const Classified got = classify(context, edges);
    ASSERT_TRUE(got.outcome.has_value()) << got.outcome.error().message;
    EXPECT_EQ(corner_at(got.tables, s.vertices[5]).kind, CornerKind::kRunOut);
    EXPECT_EQ(corner_at(got.tables, s.vertices[1]).kind, CornerKind::kEndFace);
    const RunOutRecord* record = got.tables.run_outs.find(s.vertices[5].id());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->variant, variant);
    const auto result = build_blends(context, edges);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    // Six input faces and one strip in either variant, so running past the ridge adds no face.
    EXPECT_EQ(result.value().faces.size(), 7u);
    const std::optional<double> volume = testing::checked_volume(result.value().faces);
    ASSERT_TRUE(volume.has_value());
    const auto input = solid_from_shells_checked("blend", {topology::Shell{s.faces}});
    EXPECT_GT(solid_volume(input.value()).value(), *volume);
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter::blend
