#include "kernel/meshing/boundary_loops.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kernel/meshing/testing/meshing_test_support.hpp"

namespace vantorel::kernel::meshing {
namespace {

using testing::kPi;

Polyline closed_polygon(const ModelSurface& s, const std::vector<Point2>& corners, bool reverse) {
  Polyline p = testing::uv_polygon_loop(s, corners, 4);
  if (reverse) std::reverse(p.begin(), p.end());
  p.push_back(p.front());
  return p;
}

Polyline v_run(const ModelSurface& s, double u, double v0, double v1) {
  Polyline p;
  for (int k = 0; k <= 8; ++k) {
    const double v = v0 + (v1 - v0) * k / 8;
    const Point3 x = s.evaluate(u, v);
    p.push_back({u, v, x.x, x.y, x.z});
  }
  return p;
}

TEST(BoundaryLoops, CloseUvPolyline) {
  const Polyline in{{0, 0, 0, 0, 0}, {0, 5e-7, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 1, 0, 0, 0}};
  const std::optional<Polyline> out = close_uv_polyline(in);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->size(), 4u);
  EXPECT_EQ(out->back(), in.front());
  EXPECT_EQ((*out)[1], in[2]);
  EXPECT_FALSE(close_uv_polyline({}));
}

// An outer loop and a hole, given either way round: the larger comes out
// counter-clockwise, the hole clockwise, without their closing vertices and
// without a domain rectangle (a plane has none).
TEST(BoundaryLoops, OuterLoopCounterClockwiseHolesClockwise) {
  const ModelSurface s = testing::xy_plane();
  for (bool reverse : {false, true}) {
    const std::optional<mesh::PolyBoundary> b = build_poly_boundary(
        {closed_polygon(s, {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, reverse),
         closed_polygon(s, {{1, 1}, {2, 1}, {2, 2}, {1, 2}}, !reverse)},
        s, 0.01);
    ASSERT_TRUE(b.has_value());
    ASSERT_EQ(b->loops().size(), 2u);
    EXPECT_GT(doubled_signed_area(b->loops()[0]), 0.0);
    EXPECT_LT(doubled_signed_area(b->loops()[1]), 0.0);
    EXPECT_EQ(b->loops()[0].size(), 16u);
    EXPECT_TRUE(b->contains(3, 3));
    EXPECT_FALSE(b->contains(1.5, 1.5));
  }
}

// Holes only, on a bounded domain: the rectangle becomes the outer loop.
// With no polylines at all the rectangle is the whole boundary, and on an
// unbounded domain there is no loop.
TEST(BoundaryLoops, DomainRectangleSurroundsHolesOnly) {
  const ModelSurface t = testing::torus();
  const std::optional<mesh::PolyBoundary> holes = build_poly_boundary(
      {closed_polygon(t, {{1, 1}, {1, 2}, {2, 2}, {2, 1}}, false),
       closed_polygon(t, {{3, 3}, {3, 4}, {4, 4}, {4, 3}}, false)},
      t, 0.01);
  ASSERT_TRUE(holes.has_value());
  ASSERT_EQ(holes->loops().size(), 3u);
  EXPECT_NEAR(doubled_signed_area(holes->loops()[2]), 2 * 4 * kPi * kPi, 1e-9);
  EXPECT_LT(doubled_signed_area(holes->loops()[0]), 0.0);
  EXPECT_TRUE(holes->contains(5, 5));
  EXPECT_FALSE(holes->contains(1.5, 1.5));

  const std::optional<mesh::PolyBoundary> whole = build_poly_boundary({}, t, 0.01);
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->loops().size(), 1u);
  const std::optional<mesh::PolyBoundary> none = build_poly_boundary({}, testing::xy_plane(), 0.01);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->loops().empty());
  EXPECT_EQ(none->uv_min().x, std::numeric_limits<double>::infinity());
}

// Three full turns cannot be closed into loops. What remains has no
// counter-clockwise loop, and the domain rectangle would turn the face into
// its whole surface: the builder gives nothing instead. Two full turns make
// one band.
TEST(BoundaryLoops, UnclosableBoundaryGivesNothingInsteadOfTheWholeDomain) {
  const ModelSurface t = testing::torus();  // u about the axis, v around the tube
  const std::optional<mesh::PolyBoundary> band =
      build_poly_boundary({v_run(t, 1, 0, 2 * kPi), v_run(t, 2, 0, 2 * kPi)}, t, 0.01);
  ASSERT_TRUE(band.has_value());
  ASSERT_EQ(band->loops().size(), 1u);
  EXPECT_NEAR(doubled_signed_area(band->loops()[0]), 2 * 2 * kPi, 1e-9);
  EXPECT_FALSE(build_poly_boundary(
      {v_run(t, 1, 0, 2 * kPi), v_run(t, 2, 0, 2 * kPi), v_run(t, 3, 0, 2 * kPi)}, t, 0.01));
}

TEST(BoundaryLoops, ClosingGapDecidesBetweenLoopAndOpenPolyline) {
  const ModelSurface s = testing::xy_plane();
  Polyline almost = closed_polygon(s, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, false);
  almost.back().u += 0.0009;
  const std::optional<mesh::PolyBoundary> closed = build_poly_boundary({almost}, s, 0.01);
  ASSERT_TRUE(closed.has_value());
  EXPECT_EQ(closed->loops().size(), 1u);
  almost.back().u += 0.0002;
  // Open, and on an unbounded domain it cannot be closed: lost.
  EXPECT_FALSE(build_poly_boundary({almost}, s, 0.01).has_value());
}

}  // namespace
}  // namespace vantorel::kernel::meshing
