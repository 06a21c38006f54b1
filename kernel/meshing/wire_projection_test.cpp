#include "kernel/meshing/wire_projection.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/meshing/meshing_test_support.hpp"

namespace vantorel::kernel::meshing {
namespace {

using testing::kPi;

ModelSurface square_tube() {
  const std::vector<Point3> ring{{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}};
  std::vector<std::vector<Point3>> rows;
  for (const Point3& p : ring) rows.push_back({p, Point3(p.x, p.y, 1)});
  return geometry::BsplineSurface<Point3>(
      geometry::KnotVec::from_vec({0, 0, kPi / 2, kPi, 3 * kPi / 2, 2 * kPi, 2 * kPi}),
      geometry::KnotVec::from_vec({0, 0, 1, 1}), rows);
}

TEST(WireProjection, ClosedDirectionsAreUnwrappedAndRecentred) {
  Polyline p{{6.2, 0.5, 0, 0, 0}, {0.05, 0.5, 0, 0, 0}, {0.1, 0.5, 0, 0, 0}};
  unwrap_closed_directions(square_tube(), p);
  EXPECT_NEAR(p[0].u, 6.2 - 2 * kPi, 1e-12);
  EXPECT_NEAR(p[1].u, 0.05, 1e-12);
  EXPECT_NEAR(p[2].u, 0.1, 1e-12);
}

TEST(WireProjection, ChainsEdgePolylinesWithoutTheirLastPoints) {
  const std::vector<std::vector<Point3>> table{
      {{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 0}}, {{0, 1, 0}, {0, 0, 0}}};
  const std::vector<StepEdgeUse> uses{{0, true}, {1, true}, {2, true}, {3, true}, {9, true}};
  const WirePoints forward = collect_wire_points(uses, true, table);
  EXPECT_EQ(forward.points.size(), 4u);
  EXPECT_EQ(forward.edge_starts, (std::vector<std::size_t>{0, 1, 3}));
  const WirePoints reversed = collect_wire_points(uses, false, table);
  EXPECT_EQ(reversed.points.front(), Point3(0, 0, 0));
  EXPECT_EQ(reversed.points[1], Point3(0, 1, 0));
}

// A circle once around a cylinder ends a whole turn from where it started,
// at a regular point: it stays open for the loop builder.
TEST(WireProjection, FullTurnAroundACylinderStaysOpen) {
  const ModelSurface s = testing::cylinder(1.0, 1.0);
  WirePoints wire;
  for (int k = 0; k < 12; ++k) wire.points.push_back(s.evaluate(0.5, 2 * kPi * k / 12));
  wire.edge_starts = {0, 6};
  const SurfaceSearches<ModelSurface> searches = model_surface_searches();
  const std::optional<Polyline> p = project_wire_points(
      s, wire, 0.01, pass_search(PointSearchSettings{}, searches, s));
  ASSERT_TRUE(p.has_value());
  ASSERT_EQ(p->size(), 13u);
  EXPECT_NEAR(std::abs(p->back().v - p->front().v), 2 * kPi, 1e-9);
  for (const mesh::BoundaryPoint& b : *p) EXPECT_NEAR(b.u, 0.5, 1e-9);
  EXPECT_FALSE(project_wire_points(s, WirePoints{}, 0.01,
                                   pass_search(PointSearchSettings{}, searches, s)));
}

}  // namespace
}  // namespace vantorel::kernel::meshing
