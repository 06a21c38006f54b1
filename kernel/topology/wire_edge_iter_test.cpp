// The walk of one boundary wire (WireEdgeIter of topology.hpp).
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::topology {
namespace {

// Four edges of a square, each on its own curve.
struct Square {
  Vertex v[4] = {Vertex(Point3(0, 0, 0)), Vertex(Point3(1, 0, 0)), Vertex(Point3(1, 1, 0)),
                 Vertex(Point3(0, 1, 0))};
  std::vector<Edge> edges;
  Square() {
    for (int i = 0; i < 4; ++i)
      edges.emplace_back(v[i], v[(i + 1) % 4],
                         Curve(geometry::Line<Point3>{v[i].point(), v[(i + 1) % 4].point()}));
  }
};

// (edge identity, orientation) of every step until the end, and one step more.
std::vector<std::pair<EdgeId, bool>> walk(const Wire& wire, bool orientation) {
  WireEdgeIter<Curve> iter(wire, orientation);
  std::vector<std::pair<EdgeId, bool>> out;
  while (const auto e = iter.next()) out.emplace_back(e->id(), e->orientation());
  EXPECT_FALSE(iter.next());  // ended walks stay ended
  return out;
}

TEST(WireEdgeIter, WalksForwardAsStoredAndBackwardInverted) {
  const Square s;
  // Built from both ends, as a wrapped ring buffer would hold it.
  Wire wire;
  wire.push_back(s.edges[2]);
  wire.push_back(s.edges[3]);
  wire.push_front(s.edges[1]);
  wire.push_front(s.edges[0]);
  std::vector<std::pair<EdgeId, bool>> forward, backward;
  for (int i = 0; i < 4; ++i) forward.emplace_back(s.edges[i].id(), true);
  for (int i = 3; i >= 0; --i) backward.emplace_back(s.edges[i].id(), false);
  EXPECT_EQ(walk(wire, true), forward);
  EXPECT_EQ(walk(wire, false), backward);

  const Wire single{s.edges[1].inverse()};
  EXPECT_EQ(walk(single, false), (std::vector<std::pair<EdgeId, bool>>{{s.edges[1].id(), true}}));
  EXPECT_TRUE(walk(Wire{}, true).empty());
  EXPECT_TRUE(walk(Wire{}, false).empty());
}

TEST(WireEdgeIter, YieldedEdgesShareTheHandlesAndReleaseThemWhenDropped) {
  const Square s;
  const Wire wire(s.edges);
  const std::uint32_t curve_count = s.edges[0].curve_handle().use_count();
  const std::uint32_t vertex_count = s.v[0].point_handle().use_count();
  {
    WireEdgeIter<Curve> iter(wire, false);
    std::vector<Edge> yielded;
    while (auto e = iter.next()) yielded.push_back(std::move(*e));
    EXPECT_EQ(s.edges[0].curve_handle().use_count(), curve_count + 1);
    // v0 starts edge 0 and ends edge 3.
    EXPECT_EQ(s.v[0].point_handle().use_count(), vertex_count + 2);
    EXPECT_TRUE(yielded.back().curve_handle().same_as(s.edges[0].curve_handle()));
    EXPECT_EQ(yielded.back().front().id(), s.v[1].id());  // inverted: walks v1 → v0
  }
  EXPECT_EQ(s.edges[0].curve_handle().use_count(), curve_count);
  EXPECT_EQ(s.v[0].point_handle().use_count(), vertex_count);
}

}  // namespace
}  // namespace vantorel::kernel::topology
