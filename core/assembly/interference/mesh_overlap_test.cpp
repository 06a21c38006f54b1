#include "core/assembly/interference/mesh_overlap.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vantorel::core::assembly {
namespace {

using P = std::array<double, 3>;

Triangle tri(const P& a, const P& b, const P& c) { return {a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]}; }

// The twelve triangles of an axis-aligned box; the top and bottom faces are
// split along x = y so that no sample point lies on their diagonal.
std::vector<Triangle> cube(const P& lo, const P& hi) {
  const double x0 = lo[0], y0 = lo[1], z0 = lo[2], x1 = hi[0], y1 = hi[1], z1 = hi[2];
  std::vector<Triangle> t;
  for (double z : {z0, z1}) {
    t.push_back(tri({x0, y0, z}, {x1, y0, z}, {x1, y1, z}));
    t.push_back(tri({x0, y0, z}, {x1, y1, z}, {x0, y1, z}));
  }
  for (double x : {x0, x1}) {
    t.push_back(tri({x, y0, z0}, {x, y1, z0}, {x, y1, z1}));
    t.push_back(tri({x, y0, z0}, {x, y1, z1}, {x, y0, z1}));
  }
  for (double y : {y0, y1}) {
    t.push_back(tri({x0, y, z0}, {x1, y, z0}, {x1, y, z1}));
    t.push_back(tri({x0, y, z0}, {x1, y, z1}, {x0, y, z1}));
  }
  return t;
}

Box3 box(const P& lo, const P& hi) { return Box3{lo, hi}; }

TEST(MeshOverlapTest, MeasuresTheSharedVolumeDepthAndPlace) {
  const auto a = cube({0, 0, 0}, {1, 1, 1});
  const auto b = cube({0, 0, 0.5}, {1, 1, 1.5});
  const MeshOverlap o = estimate_mesh_overlap(a, b, box({0, 0, 0.5}, {1, 1, 1}), 0.01);
  EXPECT_NEAR(o.volume, 0.5, 1e-9);
  EXPECT_NEAR(o.depth, 0.5, 1e-12);
  EXPECT_NEAR(o.area, 1.0, 1e-9);
  EXPECT_EQ(o.thin_volume, 0.0);
  // The sample points span the box but for the first and last offsets.
  EXPECT_NEAR(o.box.min[0], 0.381966011250105 / 160, 1e-12);
  EXPECT_NEAR(o.box.max[1], (159 + 0.618033988749895) / 160, 1e-12);
  EXPECT_EQ(o.box.min[2], 0.5);
  EXPECT_EQ(o.box.max[2], 1.0);
}

TEST(MeshOverlapTest, TouchingAndShallowOverlapsAreToldApartByTheTolerance) {
  const auto a = cube({0, 0, 0}, {1, 1, 1});
  const MeshOverlap touching = estimate_mesh_overlap(a, cube({0, 0, 1}, {1, 1, 2}), box({0, 0, 1}, {1, 1, 1}), 0.05);
  EXPECT_EQ(touching.volume, 0.0);
  EXPECT_EQ(touching.thin_volume, 0.0);
  EXPECT_EQ(touching.depth, 0.0);
  const MeshOverlap shallow =
      estimate_mesh_overlap(a, cube({0, 0, 0.99}, {1, 1, 2}), box({0, 0, 0.99}, {1, 1, 1}), 0.05);
  EXPECT_EQ(shallow.volume, 0.0);
  EXPECT_EQ(shallow.area, 0.0);
  EXPECT_NEAR(shallow.thin_volume, 0.01, 1e-9);
  EXPECT_NEAR(shallow.thin_area, 1.0, 1e-9);
  EXPECT_TRUE(std::isinf(shallow.box.min[0]) && shallow.box.min[0] > 0);
  EXPECT_TRUE(std::isinf(shallow.box.max[2]) && shallow.box.max[2] < 0);
}

TEST(MeshOverlapTest, GridSizeFollowsTheBoxShapeWithinItsLimits) {
  struct Row {
    Box3 box;
    std::array<std::uint32_t, 2> size;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Row& row : {Row{box({0, 0, 0}, {10, 10, 1}), {160, 160}}, Row{box({5, 5, 0}, {6, 6, 1}), {160, 160}},
                         Row{box({0, 0, 0}, {1000, 1, 1}), {400, 6}}, Row{box({0, 0, 0}, {100, 0, 1}), {400, 1}},
                         Row{box({0, 0, 0}, {0, 0, 0}), {1, 1}}, Row{box({1, 1, 0}, {0, 0, 0}), {1, 1}},
                         Row{box({0, nan, 0}, {1, 1, 1}), {400, 1}}}) {
    EXPECT_EQ(overlap_grid_size(row.box), row.size);
  }
}

TEST(MeshOverlapTest, RaysWithAnOddNumberOfHitsAreSkipped) {
  auto a = cube({0, 0, 0}, {1, 1, 1});
  // An open sheet across the whole box gives every ray a third hit in A.
  a.push_back(tri({-1, -1, 0.8}, {3, -1, 0.8}, {-1, 3, 0.8}));
  const MeshOverlap o = estimate_mesh_overlap(a, cube({0, 0, 0.5}, {1, 1, 1.5}), box({0, 0, 0.5}, {1, 1, 1}), 0.01);
  EXPECT_EQ(o.volume, 0.0);
  EXPECT_EQ(o.thin_volume, 0.0);
}

TEST(MeshOverlapTest, DegenerateAndNonFiniteTrianglesNeverHit) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<Triangle> a = {tri({0, 0, 0}, {1, 1, 0}, {2, 2, 0}), tri({0, 0, 1}, {1, 1, 1}, {2, 2, 1}),
                             tri({nan, 0, 0}, {1, nan, 0}, {0, 1, nan}), tri({-inf, 0, 0}, {inf, 0, 0}, {0, inf, 0})};
  const auto b = cube({0, 0, 0}, {1, 1, 1});
  const MeshOverlap o = estimate_mesh_overlap(a, b, box({0, 0, 0}, {1, 1, 1}), 0.0);
  EXPECT_EQ(o.volume, 0.0);
  EXPECT_TRUE(std::isinf(o.box.min[0]));
  const MeshOverlap flat = estimate_mesh_overlap(b, b, box({0, 0, 0}, {1, nan, 1}), 0.0);
  EXPECT_FALSE(std::isfinite(flat.volume) && flat.volume > 0) << flat.volume;
}

TEST(MeshOverlapTest, GridListsATriangleInEveryCellItsBoxTouches) {
  const std::vector<Triangle> t = {tri({0.5, 0.5, 0}, {2.5, 0.5, 0}, {0.5, 1.5, 0}),
                                   tri({5, 5, 0}, {6, 5, 0}, {5, 6, 0})};
  const TriangleGrid grid = build_triangle_grid(t, box({0, 0, 0}, {4, 4, 1}), 4, 4);
  std::vector<std::uint32_t> listed;
  for (std::uint32_t cell = 0; cell < grid.cells.size(); ++cell) {
    if (!grid.cells[cell].empty()) listed.push_back(cell);
    for (std::uint32_t index : grid.cells[cell]) EXPECT_EQ(index, 0u) << "cell " << cell;
  }
  EXPECT_EQ(listed, (std::vector<std::uint32_t>{0, 1, 2, 4, 5, 6}));
}

}  // namespace
}  // namespace vantorel::core::assembly
