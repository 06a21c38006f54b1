/*
 * Runs face_outlines over small meshes of known shapes and compares the result with geometry
 * worked out by hand. A shared grid builder samples positions and normals at the same parameters,
 * and the surface record is chosen apart from the mesh, so one cylinder can be tried both as an
 * exact surface and as a free-form one. The last test covers input that must give nothing or
 * panic.
 */
#include "core/drawing/projection/outlines.hpp"

#include <cmath>
#include <functional>
#include <numbers>

#include <gtest/gtest.h>

#include "base/panic.hpp"

namespace vantorel::core::drawing::projection {
namespace {

using std::numbers::pi;

// A grid mesh over (a, b) in [a0, a1] × [b0, b1]; closed in a when `wrap`.
SmoothFace grid_face(FaceSurface surface, int na, int nb, double a0, double a1, double b0, double b1, bool wrap,
                     const std::function<Point3(double, double)>& at,
                     const std::function<Vector3(double, double)>& normal) {
  SmoothFace face;
  face.surface = surface;
  face.key = "b0:s7";
  // A wrapped grid leaves out the column at a1, which would repeat the one at a0. Only a is ever
  // closed: row nb keeps its own vertices even where b comes full circle.
  const int columns = wrap ? na : na + 1;
  for (int j = 0; j <= nb; ++j) {
    for (int i = 0; i < columns; ++i) {
      const double a = a0 + (a1 - a0) * i / na, b = b0 + (b1 - b0) * j / nb;
      face.vertices.push_back(at(a, b));
      face.normals.push_back(normal(a, b));
    }
  }
  // The modulo joins a wrapped grid's last quad to column 0: with 32 columns, index(32, 0) is 0.
  // An open grid has 33, so there it changes nothing.
  const auto index = [&](int i, int j) { return static_cast<std::uint32_t>(j * columns + (i % columns)); };
  for (int j = 0; j < nb; ++j) {
    for (int i = 0; i < na; ++i) {
      face.triangles.push_back({index(i, j), index(i + 1, j), index(i + 1, j + 1)});
      face.triangles.push_back({index(i, j), index(i + 1, j + 1), index(i, j + 1)});
    }
  }
  return face;
}

SmoothFace cylinder_face(double a0 = 0.0, double a1 = 2 * pi, bool wrap = true, bool exact = true) {
  FaceSurface surface = exact ? FaceSurface{CylinderSurface{{0, 0, 0}, {0, 0, 1}, 10}} : FaceSurface{OtherSurface{}};
  return grid_face(
      surface, 32, 6, a0, a1, 0, 30, wrap, [](double a, double b) { return Point3{10 * std::cos(a), 10 * std::sin(a), b}; },
      [](double a, double) { return Vector3{std::cos(a), std::sin(a), 0}; });
}

TEST(FaceOutlines, ACylinderSideOnGivesTwoExactGeneratorsAndEndOnNone) {
  const SmoothFace face = cylinder_face();
  const double tolerance = 0.01, h = 0.03;
  // Here f is sin a, zero at columns 0 and 16, which are nudged to 1e-9. A crossing interpolated
  // on the mesh would then miss y = 0 by about 1e-8, so the 1e-12 bounds below need points from
  // the exact cylinder.
  const std::vector<ProbedEdge> side = face_outlines({&face, 1}, {0, 1, 0}, tolerance);
  ASSERT_EQ(side.size(), 2u);
  EXPECT_EQ(side[0].id, "b0:s7.0");
  EXPECT_EQ(side[1].id, "b0:s7.1");
  double x_sum = 0.0;
  for (const ProbedEdge& e : side) {
    EXPECT_EQ(e.shape, EdgeShape::Line);
    EXPECT_EQ(e.edge_class, EdgeClass::Silhouette);
    ASSERT_EQ(e.points.size(), 65u);
    ASSERT_EQ(e.probes.size(), 65u);
    const double x = e.points[0].x;
    EXPECT_NEAR(std::abs(x), 10.0, 1e-12);
    x_sum += x;
    EXPECT_NEAR(e.points.front().z, 0.0, 1e-12);
    EXPECT_NEAR(e.points.back().z, 30.0, 1e-12);
    for (std::size_t k = 0; k < 65; ++k) {
      EXPECT_EQ(e.points[k].x, x);
      EXPECT_NEAR(e.points[k].y, 0.0, 1e-12);
      // Probes lie outward, away from the axis, by h.
      EXPECT_NEAR(e.probes[k].x - e.points[k].x, x > 0 ? h : -h, 1e-12);
    }
    EXPECT_NEAR(e.mean_depth, 0.0, 1e-12);
  }
  // Each |x| is 10, so two generators on the same side would add up to 20 or -20.
  EXPECT_NEAR(x_sum, 0.0, 1e-12);  // opposite sides
  EXPECT_TRUE(face_outlines({&face, 1}, {0, 0, 1}, tolerance).empty());
  // Tilted this little, f still changes sign around the face and reaches 1e-4, far above the 1e-9
  // nudge, so a nearly end-on view must be turned down by more than the nudge.
  EXPECT_TRUE(face_outlines({&face, 1}, normalize(Vector3{0, 1e-4, 1}), tolerance).empty());
}

TEST(FaceOutlines, ASphereGivesOneClosedRimExactlyAtItsRadius) {
  const Point3 c{1, 2, 3};
  const double r = 5;
  const SmoothFace face = grid_face(
      SphereSurface{c, r}, 24, 12, 0, 2 * pi, -1.3, 1.3, true,
      [&](double a, double b) {
        return Point3{c.x + r * std::cos(b) * std::cos(a), c.y + r * std::cos(b) * std::sin(a), c.z + r * std::sin(b)};
      },
      [](double a, double b) { return Vector3{std::cos(b) * std::cos(a), std::cos(b) * std::sin(a), std::sin(b)}; });
  // Along -z, f is -sin b, which changes sign at the row b = 0, so the rim is the equator and the
  // holes left beyond b = ±1.3 do not touch it.
  const std::vector<ProbedEdge> rims = face_outlines({&face, 1}, {0, 0, -1}, 0.01);
  ASSERT_EQ(rims.size(), 1u);
  const ProbedEdge& rim = rims[0];
  // Drawn as the circle it is, about the centre's place in the view.
  EXPECT_EQ(rim.shape, EdgeShape::Circle);
  EXPECT_NEAR(rim.radius, r, 1e-12);
  EXPECT_EQ(rim.points.front(), rim.points.back());
  EXPECT_GE(rim.points.size(), 25u);
  for (std::size_t k = 0; k < rim.points.size(); ++k) {
    const Point3& p = rim.points[k];
    EXPECT_NEAR(std::hypot(p.x - c.x, p.y - c.y), r, 1e-12);
    EXPECT_NEAR(std::hypot(rim.probes[k].x - c.x, rim.probes[k].y - c.y), r + 0.03, 1e-12);
  }
}

TEST(FaceOutlines, ATorusSeenFromAboveGivesTwoClosedChains) {
  const double big = 20, small = 5;
  const SmoothFace face = grid_face(
      OtherSurface{}, 48, 24, 0, 2 * pi, 0, 2 * pi, true,
      [&](double a, double b) {
        return Point3{(big + small * std::cos(b)) * std::cos(a), (big + small * std::cos(b)) * std::sin(a),
                      small * std::sin(b)};
      },
      [](double a, double b) { return Vector3{std::cos(b) * std::cos(a), std::cos(b) * std::sin(a), std::sin(b)}; });
  // The grid repeats its first row of vertices at b = 2π; its chains still close.
  const std::vector<ProbedEdge> chains = face_outlines({&face, 1}, {0, 0, -1}, 0.01);
  // f is zero at b = 0 and b = π, giving radii 20 + 5 = 25 and 20 - 5 = 15. The outer chain runs
  // beside the doubled row.
  ASSERT_EQ(chains.size(), 2u);
  for (const ProbedEdge& e : chains) {
    EXPECT_EQ(e.points.front(), e.points.back()) << e.id;
    const double radius = std::hypot(e.points[0].x, e.points[0].y);
    EXPECT_TRUE(std::abs(radius - 25) < 0.5 || std::abs(radius - 15) < 0.5) << radius;
  }
}

TEST(FaceOutlines, AnOpenChainStartsAtItsLowestFreeEndWithProbesOnTheNormalsSide) {
  // The span -1.4 to 1.4 holds a = 0 but not a = π, which leaves the single outline at x = 10,
  // open at both ends.
  const SmoothFace face = cylinder_face(-1.4, 1.4, false, false);
  const std::vector<ProbedEdge> chains = face_outlines({&face, 1}, {0, 1, 0}, 0.01);
  ASSERT_EQ(chains.size(), 1u);
  const ProbedEdge& e = chains[0];
  EXPECT_EQ(e.shape, EdgeShape::Curve);
  EXPECT_NEAR(e.points.front().z, 0.0, 1e-9);
  EXPECT_NEAR(e.points.back().z, 30.0, 1e-9);
  for (std::size_t k = 0; k < e.points.size(); ++k) {
    EXPECT_NEAR(e.probes[k].x - e.points[k].x, 0.03, 1e-9);
    EXPECT_NEAR(e.probes[k].y, e.points[k].y, 1e-9);
  }
}

TEST(FaceOutlines, PlanesEdgeOnFacesAndUnusableNormalsGiveNothing) {
  SmoothFace plane = grid_face(
      OtherSurface{}, 4, 4, 0, 1, 0, 1, false, [](double a, double b) { return Point3{a, b, 0}; },
      [](double, double) { return Vector3{0, 0, 1}; });
  EXPECT_TRUE(face_outlines({&plane, 1}, {0, 0, -1}, 0.01).empty());
  // Every f is 0 here and is nudged to the same positive value, so no mesh edge has a crossing.
  EXPECT_TRUE(face_outlines({&plane, 1}, {1, 0, 0}, 0.01).empty());  // edge-on
  SmoothFace tiny = cylinder_face();
  // Shortened normals keep their signs, so f still crosses zero; the face must be refused for
  // their length of 0.1.
  for (Vector3& n : tiny.normals) n = n * 0.1;
  EXPECT_TRUE(face_outlines({&tiny, 1}, {0, 1, 0}, 0.01).empty());
  SmoothFace broken = cylinder_face();
  // The mesh has 32 × 7 = 224 vertices; an index beyond them must panic, not be skipped.
  broken.triangles.push_back({0, 1, 100000});
  EXPECT_THROW(face_outlines({&broken, 1}, {0, 1, 0}, 0.01), base::KernelPanic);
}

}  // namespace
}  // namespace vantorel::core::drawing::projection
