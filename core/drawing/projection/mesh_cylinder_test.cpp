// Cylinders found in faces' tessellations: the true one through exact
// inner vertices when the boundary strays within the tolerance, none for
// faces of other shapes or that stray farther.
#include "core/drawing/projection/mesh_cylinder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace vantorel::core::drawing::projection {
namespace {

using Surface = std::function<Point3(double u, double v)>;

struct Grid {
  std::vector<Point3> vertices;
  std::vector<std::array<std::uint32_t, 3>> triangles;
};

// An indexed (n + 1) × (m + 1) grid over u, v in [0, 1].
Grid grid(const Surface& at, int n = 24, int m = 12) {
  Grid g;
  for (int j = 0; j <= m; ++j)
    for (int i = 0; i <= n; ++i) g.vertices.push_back(at(double(i) / n, double(j) / m));
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < n; ++i) {
      const auto k = static_cast<std::uint32_t>(j * (n + 1) + i), up = k + static_cast<std::uint32_t>(n + 1);
      g.triangles.push_back({k, k + 1, up});
      g.triangles.push_back({k + 1, up + 1, up});
    }
  return g;
}

const Vector3 kAxis = [] {
  const Vector3 a{0.3, -0.2, 1.0};
  return a / magnitude(a);
}();
const Point3 kOrigin{1, 2, 3};

// A quarter of a cylinder r 5 about kAxis through kOrigin, 10 long; the
// radius at a point is 5 + wobble(u, v).
Surface cylinder(double radius, std::function<double(double, double)> wobble = {}) {
  const Vector3 e1 = cross(kAxis, Vector3{1, 0, 0}) / magnitude(cross(kAxis, Vector3{1, 0, 0}));
  const Vector3 e2 = cross(kAxis, e1);
  return [=](double u, double v) {
    const double a = u * std::numbers::pi / 2, r = radius + (wobble ? wobble(u, v) : 0.0);
    return kOrigin + e1 * (r * std::cos(a)) + e2 * (r * std::sin(a)) + kAxis * (10 * v);
  };
}

TEST(FitMeshCylinder, FindsTheCylinderThroughTheInnerVerticesWhenTheBoundaryStraysLittle) {
  // The round's contact curve bounds the bore 7e-6 off its cylinder.
  const auto ring = [](double, double v) { return v == 1.0 ? 7e-6 : 0.0; };
  for (const double r : {5.0, 0.8, 40.0}) {
    const Grid g = grid(cylinder(r, ring));
    const auto fit = fit_mesh_cylinder(g.vertices, g.triangles, 1e-3);
    ASSERT_TRUE(fit) << r;
    EXPECT_NEAR(fit->radius, r, 1e-9 * r);
    EXPECT_LT(magnitude(cross(fit->axis, kAxis)), 1e-11);
    const Vector3 w = fit->center - kOrigin;
    EXPECT_LT(magnitude(w - kAxis * dot(w, kAxis)), 1e-9 * r);
  }
}

TEST(FitMeshCylinder, RefusesOtherShapesFewVerticesAndStrayPoints) {
  const auto torus = [](double u, double v) {
    const double a = u * std::numbers::pi / 2, b = v * std::numbers::pi / 2, rho = 6 - std::cos(b);
    return Point3{rho * std::cos(a), rho * std::sin(a), std::sin(b)};
  };
  const auto sphere = [](double u, double v) {
    const double a = u * std::numbers::pi / 2, b = v * 1.2;
    return Point3{5 * std::cos(a) * std::cos(b), 5 * std::sin(a) * std::cos(b), 5 * std::sin(b)};
  };
  const auto cone = [](double u, double v) {
    const double a = u * std::numbers::pi / 2, r = 5 + 0.01 * v;
    return Point3{r * std::cos(a), r * std::sin(a), 10 * v};
  };
  const auto flat = [](double u, double v) { return Point3{10 * u, 10 * v, 1e-4 * u * u}; };
  const auto bump = [](double u, double v) { return (u == 0.5 && v == 0.5) ? 2e-3 : 0.0; };
  const std::pair<const char*, Grid> rows[] = {
      {"torus", grid(torus)},   {"sphere", grid(sphere)}, {"cone", grid(cone)},
      {"flat", grid(flat)},     {"stray inner vertex", grid(cylinder(5, bump))},
      {"one facet", grid(cylinder(5), 1, 1)},
  };
  for (const auto& [what, g] : rows) EXPECT_FALSE(fit_mesh_cylinder(g.vertices, g.triangles, 1e-3)) << what;
  Grid broken = grid(cylinder(5));
  broken.vertices[3].x = std::nan("");
  EXPECT_FALSE(fit_mesh_cylinder(broken.vertices, broken.triangles, 1e-3));
}

}  // namespace
}  // namespace vantorel::core::drawing::projection
