#include "kernel/healing/boundary_repair.hpp"

#include <gtest/gtest.h>

#include "kernel/healing/testing/healing_test_shells.hpp"

namespace vantorel::kernel::healing {
namespace {

using namespace testing;

// Points on a plane, and straight edges between any two of them on demand.
struct Builder {
  CompressedShell s;
  std::vector<CompressedEdgeIndex> path(const std::vector<std::size_t>& vertices) {
    std::vector<CompressedEdgeIndex> out;
    for (std::size_t i = 0; i + 1 < vertices.size(); ++i)
      out.push_back(straight_use(s, vertices[i], vertices[i + 1]));
    return out;
  }
};

std::vector<std::size_t> starts(const CompressedShell& s, const std::vector<CompressedEdgeIndex>& w) {
  std::vector<std::size_t> out;
  for (const auto& u : w) out.push_back(u.orientation ? s.edges[u.index].vertices.first
                                                      : s.edges[u.index].vertices.second);
  return out;
}

Builder plane_points() {
  Builder b;
  // a b c d e as 0 1 2 3 4, and a few more for holes.
  b.s.vertices = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {3, 1, 0}, {0, 2, 0}, {1, 1, 0},
                  {1.2, 1, 0}, {1.1, 1.2, 0}, {0.5, 0.5, 0}, {0.7, 0.5, 0}, {0.6, 0.7, 0}};
  return b;
}

TEST(BoundaryRepair, OutAndBackSpikeIsDropped) {
  Builder b = plane_points();
  // a → b → c → b → d → a, the spike b → c → b over one edge.
  auto wire = b.path({0, 1, 2, 1, 3, 0});
  b.s.faces.push_back({{wire}, true, plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0})});
  repair_face_boundaries(b.s, 0.01);
  ASSERT_EQ(b.s.faces.size(), 1u);
  ASSERT_EQ(b.s.faces[0].boundaries.size(), 1u);
  EXPECT_EQ(starts(b.s, b.s.faces[0].boundaries[0]), (std::vector<std::size_t>{0, 1, 3}));
}

TEST(BoundaryRepair, SpikeOverTwoEdgesFarApartBecomesAWireOfItsOwn) {
  Builder b = plane_points();
  auto wire = b.path({0, 1, 2});
  // Back from c to b over a second, bent edge (mid point 0.5 off).
  const std::size_t bent = b.s.edges.size();
  b.s.edges.push_back({{2, 1}, topology::Curve(geometry::BsplineCurve<Point3>(
                                   geometry::KnotVec::bezier_knots(2),
                                   {b.s.vertices[2], Point3(3, 1, 0), b.s.vertices[1]}))});
  wire.push_back({bent, true});
  for (auto u : b.path({1, 3, 0})) wire.push_back(u);
  b.s.faces.push_back({{wire}, true, plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0})});
  split_wires_at_repeated_vertices(b.s, 0.01);
  ASSERT_EQ(b.s.faces[0].boundaries.size(), 2u);
  EXPECT_EQ(starts(b.s, b.s.faces[0].boundaries[0]), (std::vector<std::size_t>{0, 1, 3}));
  EXPECT_EQ(starts(b.s, b.s.faces[0].boundaries[1]), (std::vector<std::size_t>{1, 2}));
}

TEST(BoundaryRepair, WireTouchingItselfSplitsIntoTwoFaces) {
  Builder b = plane_points();
  // a → b → c → d → b → e → a: the loop b → c → d → b is cut out, and the
  // two wires sharing b each get a face on a copy of the surface.
  auto wire = b.path({0, 1, 2, 3, 1, 4, 0});
  b.s.faces.push_back({{wire}, false, plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0})});
  repair_face_boundaries(b.s, 0.01);
  ASSERT_EQ(b.s.faces.size(), 2u);
  EXPECT_EQ(starts(b.s, b.s.faces[0].boundaries[0]), (std::vector<std::size_t>{0, 1, 4}));
  EXPECT_EQ(starts(b.s, b.s.faces[1].boundaries[0]), (std::vector<std::size_t>{1, 2, 3}));
  EXPECT_FALSE(b.s.faces[1].orientation);
  EXPECT_TRUE(topology::deep_copy(b.s).to_shell());
}

TEST(BoundaryRepair, OnlyTheHoleTouchingTheOuterWireLeaves) {
  Builder b = plane_points();
  const auto outer = b.path({0, 1, 2, 4, 0});
  const auto hole1 = b.path({8, 9, 10, 8});   // apart
  const auto hole2 = b.path({1, 6, 7, 1});    // touches the outer wire at b
  b.s.faces.push_back({{outer, hole1, hole2}, true, plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0})});
  b.s.face_stable_ids = std::vector<std::uint64_t>{42};
  separate_touching_boundaries(b.s);
  ASSERT_EQ(b.s.faces.size(), 3u);
  EXPECT_EQ(starts(b.s, b.s.faces[0].boundaries[0]), starts(b.s, outer));
  EXPECT_EQ(starts(b.s, b.s.faces[1].boundaries[0]), starts(b.s, hole2));
  ASSERT_EQ(b.s.faces[2].boundaries.size(), 1u);
  EXPECT_EQ(starts(b.s, b.s.faces[2].boundaries[0]), starts(b.s, hole1));
  EXPECT_EQ(b.s.face_stable_ids->size(), 1u);
}

TEST(BoundaryRepair, DisjointBoundariesAndOneEdgeLoopsStay) {
  Builder b = plane_points();
  const auto outer = b.path({0, 1, 2, 4, 0});
  const auto hole = b.path({8, 9, 10, 8});
  b.s.faces.push_back({{outer, hole}, true, plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0})});
  // A wire whose repeat closes over a single closed edge is left alone.
  b.s.edges.push_back({{5, 5}, arc(0.1, 0, 0, 6.283185307179586)});
  auto looped = b.path({0, 5});
  looped.push_back({b.s.edges.size() - 1, true});
  for (auto u : b.path({5, 1, 0})) looped.push_back(u);
  b.s.faces.push_back({{looped}, true, plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0})});
  const CompressedShell before = topology::deep_copy(b.s);
  repair_face_boundaries(b.s, 0.01);
  ASSERT_EQ(b.s.faces.size(), 2u);
  for (std::size_t f = 0; f < 2; ++f) {
    ASSERT_EQ(b.s.faces[f].boundaries.size(), before.faces[f].boundaries.size());
    for (std::size_t w = 0; w < before.faces[f].boundaries.size(); ++w)
      EXPECT_EQ(starts(b.s, b.s.faces[f].boundaries[w]), starts(before, before.faces[f].boundaries[w]));
  }
}

}  // namespace
}  // namespace vantorel::kernel::healing
