#include "kernel/meshing/surface_point_cache.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/panic.hpp"

namespace vantorel::kernel::meshing {
namespace {

namespace geo = geometry;

ModelSurface cylinder() {
  return geo::RevolutedCurve{geo::RevolutionSurface{
      geo::Curve(geo::Line<Point3>{{1, 0, 0}, {1, 0, 1}}), geo::Revolution{{0, 0, 0}, {0, 0, 1}}}};
}

TEST(SurfacePointCache, PairsAreKeyedByTheirExactBits) {
  const ModelSurface plane = geo::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  mesh::SurfacePointCache cache;
  // A stored point is returned as stored: the surface is not asked again.
  cache.emplace(mesh::UvBits::of(0.5, 0.5), Point3(9, 9, 9));
  const mesh::BoundaryPoint hit = get_or_evaluate(cache, plane, 0.5, 0.5);
  EXPECT_EQ(hit, (mesh::BoundaryPoint{0.5, 0.5, 9, 9, 9}));
  EXPECT_EQ(get_or_evaluate(cache, plane, 0.0, 0.25), (mesh::BoundaryPoint{0.0, 0.25, 0, 0.25, 0}));
  get_or_evaluate(cache, plane, -0.0, 0.25);
  get_or_evaluate(cache, plane, 0.0, 0.25);
  EXPECT_EQ(cache.size(), 3u);  // 0.0 and −0.0 are two keys
}

TEST(DivideParameterSegment, PlaneSidesAreTheirTwoEnds) {
  const ModelSurface plane = geo::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  mesh::SurfacePointCache cache;
  const auto side = divide_parameter_segment(plane, {0, 0}, {1, 0}, 1e-3, cache);
  ASSERT_EQ(side.size(), 2u);
  EXPECT_EQ(side[0], (mesh::BoundaryPoint{0, 0, 0, 0, 0}));
  EXPECT_EQ(side[1], (mesh::BoundaryPoint{1, 0, 1, 0, 0}));

  std::string stop;
  try {
    divide_parameter_segment(plane, {0, 0}, {1, 0}, 1e-7, cache);
  } catch (const base::KernelPanic& e) {
    stop = e.what();
  }
  EXPECT_EQ(stop, "tolerance must be no less than 1e-6");
}

TEST(DivideParameterSegment, CurvedSidesFollowTheSurfaceThroughTheCache) {
  const ModelSurface surface = cylinder();
  mesh::SurfacePointCache cache;
  const Point2 a(0.7, 0.0), b(0.1, 6.0);
  const auto side = divide_parameter_segment(surface, a, b, 1e-3, cache);
  ASSERT_GT(side.size(), 20u);
  for (std::size_t i = 0; i < side.size(); ++i) {
    const mesh::BoundaryPoint& s = side[i];
    EXPECT_EQ(Point3(s.x, s.y, s.z), surface.evaluate(s.u, s.v));
    // On the straight parameter segment.
    EXPECT_NEAR((s.u - a.x) * (b.y - a.y) - (s.v - a.y) * (b.x - a.x), 0.0, 1e-12);
    if (i == 0) continue;
    EXPECT_GT(s.v, side[i - 1].v);
    // Each chord stays within the tolerance of the surface at its middle.
    const mesh::BoundaryPoint& r = side[i - 1];
    const Point3 middle = surface.evaluate((r.u + s.u) / 2, (r.v + s.v) / 2);
    const Point3 chord((r.x + s.x) / 2, (r.y + s.y) / 2, (r.z + s.z) / 2);
    EXPECT_LE(core::distance(middle, chord), 2e-3);
  }
  // The far end is (b − a)·1 + a, one bit away from b.u here; every sample
  // went through the cache.
  EXPECT_EQ(side.back().u, 0.09999999999999998);
  EXPECT_EQ(side.back().v, 6.0);
  EXPECT_EQ(cache.size(), side.size());
  const auto again = divide_parameter_segment(surface, a, b, 1e-3, cache);
  EXPECT_EQ(again, side);
  EXPECT_EQ(cache.size(), side.size());
}

}  // namespace
}  // namespace vantorel::kernel::meshing
