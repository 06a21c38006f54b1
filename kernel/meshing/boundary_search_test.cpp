#include "kernel/meshing/boundary_search.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/meshing/testing/meshing_test_support.hpp"

namespace vantorel::kernel::meshing {
namespace {

using testing::kPi;

// A square tube: degree 1 around (u over [0, 2π], its last row the first
// again) and along (v over [0, 1]). It closes in u without being periodic.
ModelSurface square_tube() {
  const std::vector<Point3> ring{{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}};
  std::vector<std::vector<Point3>> rows;
  for (const Point3& p : ring) rows.push_back({p, Point3(p.x, p.y, 1)});
  return geometry::BsplineSurface<Point3>(
      geometry::KnotVec::from_vec({0, 0, kPi / 2, kPi, 3 * kPi / 2, 2 * kPi, 2 * kPi}),
      geometry::KnotVec::from_vec({0, 0, 1, 1}), rows);
}

TEST(BoundarySearch, ClosedRangesAreTheNonPeriodicClosingDirections) {
  const ClosedRanges tube = closed_parameter_ranges(square_tube());
  ASSERT_TRUE(tube.u.has_value());
  EXPECT_EQ(*tube.u, (ParameterInterval{0, 2 * kPi}));
  EXPECT_FALSE(tube.v.has_value());
  const ClosedRanges torus = closed_parameter_ranges(testing::torus());
  EXPECT_FALSE(torus.u || torus.v);
  const ClosedRanges plane = closed_parameter_ranges(testing::xy_plane());
  EXPECT_FALSE(plane.u || plane.v);
}

// On the tube's seam both bounds give the same point: the side nearer the
// previous pair is taken; without one the value stays where it was found.
TEST(BoundarySearch, WrapTakesTheSeamSideOfThePreviousPoint) {
  const ModelSurface tube = square_tube();
  EXPECT_EQ(wrap_surface_parameter(tube, {0, 0.5}, Point2(6.0, 0.5)), Point2(2 * kPi, 0.5));
  EXPECT_EQ(wrap_surface_parameter(tube, {0, 0.5}, std::nullopt), Point2(0, 0.5));
  EXPECT_EQ(wrap_surface_parameter(tube, {2 * kPi, 0.5}, Point2(0.2, 0.5)), Point2(0, 0.5));
  // Periodic directions continue the previous value.
  const ModelSurface torus = testing::torus();
  const std::optional<Point2> w = wrap_surface_parameter(torus, {0.05, 1}, Point2(6.2, 1));
  ASSERT_TRUE(w.has_value());
  EXPECT_DOUBLE_EQ(w->x, 0.05 + 2 * kPi);
  EXPECT_FALSE(wrap_surface_parameter(torus, {std::nan(""), 1}, std::nullopt));
}

// The first pass accepts a foot point only within the size tolerance, and
// only looks for one when that tolerance is positive.
TEST(BoundarySearch, FirstPassFallsBackWithinTheSizeTolerance) {
  const ModelSurface sphere = testing::sphere(1.0);
  const SurfaceSearches<ModelSurface> searches = model_surface_searches();
  const Point3 off(1.0001 * std::sin(1.0), 0, 1.0001 * std::cos(1.0));
  const auto search = [&](double size_tolerance) {
    return find_surface_parameter({PointSearchKind::kFirstPass, 100, size_tolerance}, searches,
                                  sphere, off, Point2(0.9, 0.1));
  };
  EXPECT_FALSE(search(0.0));
  EXPECT_FALSE(search(1e-5));
  EXPECT_FALSE(search(std::nan("")));
  const std::optional<Point2> found = search(1e-3);
  ASSERT_TRUE(found.has_value());
  EXPECT_NEAR(found->x, 1.0, 1e-9);
  // The lenient pass takes the nearest point without a test.
  EXPECT_TRUE(find_or_nearest_parameter(100, searches, sphere, Point3(3, 0, 0.5), std::nullopt));
  EXPECT_FALSE(find_exact_parameter(100, searches, sphere, Point3(3, 0, 0.5), std::nullopt));
}

}  // namespace
}  // namespace vantorel::kernel::meshing
