// TsplineSurface::transform_by under a projective map.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/geometry/testing/tmesh_test_fixtures.hpp"
#include "kernel/geometry/tspline_surface.hpp"

namespace vantorel::kernel::geometry {
namespace {

TEST(TsplineTransform, PerspectiveMapsDivideEachControlPointByItsWeight) {
  // Five values give a 5 × 5 net, and the doubled ends form the zero border intervals.
  const std::vector<double> s{0, 0, 0.5, 1, 1};
  const auto net = [](std::size_t i, std::size_t j) {
    return Point3(double(i), double(j), 0.2 * double(i * j));
  };
  // A perspective row: w = 1 + 0.1·x + 0.05·z.
  core::Matrix4 m = core::Matrix4::from_translation({1, 2, 3});
  // All coordinates are non-negative, so every weight stays at least 1; the corner (4, 4, 3.2)
  // gets 1 + 0.4 + 0.16 = 1.56.
  m.cols[0].w = 0.1;
  m.cols[2].w = 0.05;
  TsplineSurface surface(testing::grid_mesh(s, s, 0.0, net));
  surface.evaluate(0.3, 0.6);  // builds the knot vectors
  ASSERT_TRUE(surface.mesh().has_knot_vectors());
  surface.transform_by(m);
  EXPECT_FALSE(surface.mesh().has_knot_vectors());

  // The expected surface is rebuilt from mapped control points, since dividing each by its own
  // weight does not commute with blending. Equal points and knots allow exact comparison.
  const TsplineSurface mapped(testing::grid_mesh(
      s, s, 0.0, [&](std::size_t i, std::size_t j) { return core::transform_point(m, net(i, j)); }));
  for (const double u : {0.1, 0.45, 0.9})
    for (const double v : {0.2, 0.7}) EXPECT_EQ(surface.evaluate(u, v), mapped.evaluate(u, v));
  EXPECT_TRUE(surface.mesh().has_knot_vectors());  // rebuilt on the next evaluation
}

}  // namespace
}  // namespace vantorel::kernel::geometry
