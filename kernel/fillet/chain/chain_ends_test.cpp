#include "kernel/fillet/chain/chain_ends.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "kernel/fillet/entry/testing/entry_test_shells.hpp"

namespace vantorel::kernel::fillet {
namespace {

using testing::box_shell;
using testing::edge_at;

// The top face (1) of the 2 × 2 × 2 box walks front, right, back, left.
const Edge& top_edge(const Shell& box, std::size_t i) { return box.faces[1].boundaries()[0].at(i); }

TEST(FilletChainEnds, EndNeighboursOfAnOpenChainAcrossTheSharedFacesNextEdge) {
  Shell box = box_shell(2, 2, 2);
  // A chain of the top's front edge: at its start (0, 0, 2) the shared face
  // continues with its left edge (left face, 4); the front face (2) leaves
  // the vertex down the vertical edge.
  auto start = end_neighbours(box.faces, top_edge(box, 0), true, 1, 2);
  ASSERT_TRUE(start);
  EXPECT_EQ(start.value().end_face, 4u);
  EXPECT_EQ(start.value().shared_neighbour.id(), top_edge(box, 3).id());
  EXPECT_EQ(start.value().side_neighbour.id(), edge_at(box, {0, 0, 0}, {0, 0, 2}));
  EXPECT_EQ(start.value().end_vertex.id(), top_edge(box, 0).front().id());
  auto end = end_neighbours(box.faces, top_edge(box, 0), false, 1, 2);
  ASSERT_TRUE(end);
  EXPECT_EQ(end.value().end_face, 5u);
  EXPECT_EQ(end.value().shared_neighbour.id(), top_edge(box, 1).id());

  // Without the left face the shared neighbour is an open boundary edge:
  // no end face, no error.
  box.faces.erase(box.faces.begin() + 4);
  auto open = end_neighbours(box.faces, top_edge(box, 0), true, 1, 2);
  ASSERT_TRUE(open);
  EXPECT_FALSE(open.value().end_face);
}

TEST(FilletChainEnds, MissingNeighbourAndSeamEdgesNameTheirStep) {
  const Shell box = box_shell(2, 2, 2);
  // The bottom face (0) does not hold the top's edge; a one-edge face has
  // no other edge at the chain edge's vertex.
  EXPECT_EQ(end_neighbours(box.faces, top_edge(box, 0), true, 0, 2).error().to_string(),
            "Geometry failed: neighbor edge on shared face.");
  Face lone = Face::new_unchecked({Wire{top_edge(box, 0)}}, box.faces[2].surface_handle());
  std::vector<Face> faces{box.faces[0], box.faces[1], lone};
  EXPECT_EQ(end_neighbours(faces, top_edge(box, 0), true, 1, 2).error().to_string(),
            "Geometry failed: neighbor edge on side face.");
  EXPECT_EQ(seam_edge_at_junction(lone, top_edge(box, 0)).error().to_string(),
            "Geometry failed: seam edge at chain junction.");
  // At the right edge's start (2, 0, 2) the right face's vertical edge.
  const auto seam = seam_edge_at_junction(box.faces[5], top_edge(box, 1));
  ASSERT_TRUE(seam);
  EXPECT_EQ(seam.value().id(), edge_at(box, {2, 0, 0}, {2, 0, 2}));
}

// Two flat 2 × 2 grids whose shared corner lies off the seam x = 0, y = 0.
TEST(FilletChainEnds, SnappingPutsBothSurfacesCornerOnTheSeam) {
  const auto grid = [](double x0) {
    std::vector<std::vector<Vector4>> rows;
    for (int i = 0; i < 2; ++i)
      rows.push_back({{x0, 0.1, 1.0 * i, 1}, {x0 + 1, 0.1, 1.0 * i, 2}});
    return NurbsSurface(geometry::KnotVec::bezier_knots(1), geometry::KnotVec::bezier_knots(1), rows);
  };
  NurbsSurface previous = grid(-1), current = grid(0.2);
  const SharedCurve seam(FilletCurve(testing::straight_line({0, 0, 0}, {0, 0, 4})));
  setenv("MT_FILLET_DEBUG", "1", 1);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(snap_side_corner(previous, current, seam, true));
  const std::string trace = ::testing::internal::GetCapturedStderr();
  unsetenv("MT_FILLET_DEBUG");
  EXPECT_EQ(trace.rfind("debug snap_side_corner: moved ", 0), 0u);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 1);
  // The last row (row 1) starts at (0, 0, 1), weight 1 kept; the previous
  // surface's row 1 ends there too.
  EXPECT_EQ(current.control_point(1, 0), Vector4(0, 0, 1, 1));
  EXPECT_EQ(previous.control_point(1, 1), Vector4(0, 0, 1, 1));
  EXPECT_EQ(current.control_point(0, 0), Vector4(0.2, 0.1, 0, 1));
}

}  // namespace
}  // namespace vantorel::kernel::fillet
