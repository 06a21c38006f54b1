#include "kernel/geometry/surface_normal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/geometry/analytic_nurbs.hpp"
#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::geometry {
namespace {

using testing::expect_near;

NurbsSurface biquadratic(const std::vector<std::vector<Point3>>& rows) {
  std::vector<std::vector<Vector4>> h;
  for (const auto& row : rows) {
    h.emplace_back();
    for (const Point3& p : row) h.back().push_back(core::to_homogeneous(p));
  }
  return NurbsSurface(KnotVec::bezier_knots(2), KnotVec::bezier_knots(2), h);
}

TEST(SurfaceNormal, RegularPointsGiveTheUnitCrossProduct) {
  const Point3 c(1, -2, 3);
  const NurbsSurface sphere = *nurbs_surface_from_sphere({c, 2.5});
  for (double u : {0.1, 0.37, 0.5, 0.9})
    for (double v : {0.0, 0.3, 0.75}) {
      const Vector3 radial = normalize(sphere.evaluate(u, v) - c);
      expect_near(normal(sphere, u, v), radial, 1e-12, "outward");
    }
}

TEST(SurfaceNormal, PoleOnTheDomainEdgeUsesTheInwardOffsetOnly) {
  // At u = 0 the row collapses to the pole; (−1e-4, 0) leaves the domain and
  // (0, ±1e-4) stay on the collapsed row, so only (1e-4, 0) counts.
  const NurbsSurface sphere = *nurbs_surface_from_sphere({{0, 0, 0}, 1.0});
  const double v = 0.3;
  const Vector3 n = normal(sphere, 0.0, v);
  const Vector3 inward = normal(sphere, 1e-4, v);
  expect_near(n, inward, 1e-15, "pole");
  EXPECT_NEAR(n.z, 1.0, 1e-6);
  EXPECT_NE(n.x, 0.0);  // close to the axis, not on it
  EXPECT_NEAR(magnitude(n), 1.0, 1e-15);
}

TEST(SurfaceNormal, IsolatedSingularPointAveragesItsFourNeighbours) {
  // (x, y) ↦ 100·(x² − y², −2xy) around the patch centre: singular only at
  // the centre, and every neighbour's normal points down (−z), which tells
  // the mean apart from the (0, 0, 1) fallback. (The factor lifts the
  // neighbours' normals above the degeneracy threshold.)
  const double x2[3] = {0.25, -0.25, 0.25};  // Bézier coefficients of (u − ½)²
  const double x1[3] = {-0.5, 0.0, 0.5};     // and of u − ½
  std::vector<std::vector<Point3>> rows(3, std::vector<Point3>(3));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) rows[i][j] = {100.0 * (x2[i] - x2[j]), -200.0 * x1[i] * x1[j], 0.0};
  const NurbsSurface fold = biquadratic(rows);
  EXPECT_EQ(normal(fold, 0.5, 0.5), Vector3(0, 0, -1));
}

TEST(SurfaceNormal, SurfaceWithoutAnyNormalFallsBackToZ) {
  std::vector<std::vector<Point3>> point(3, std::vector<Point3>(3, Point3(1, 2, 3)));
  std::vector<std::vector<Point3>> line(3, std::vector<Point3>(3));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) line[i][j] = {double(i + j), 0, 0};
  EXPECT_EQ(normal(biquadratic(point), 0.4, 0.6), Vector3(0, 0, 1));
  EXPECT_EQ(normal(biquadratic(line), 0.4, 0.6), Vector3(0, 0, 1));
}

// The fallback stops on a reversed or NaN knot range, which only a NaN knot
// could give a surface: no knot vector holds one any more.
TEST(SurfaceNormal, NoKnotRangeRunsBackwardsOrIsNaN) {
  for (const std::vector<double>& knots :
       {std::vector<double>{1, 1, NAN, 0}, std::vector<double>{NAN, 0, 1, 1}})
    EXPECT_EQ(KnotVec::try_from_vec(knots).error(), GeometryError::NotSortedVector());
}

}  // namespace
}  // namespace vantorel::kernel::geometry
