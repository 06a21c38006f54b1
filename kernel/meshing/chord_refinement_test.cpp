#include "kernel/meshing/chord_refinement.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

namespace vantorel::kernel::meshing {
namespace {

constexpr double kTolerance = 0.01;

// One triangle of the parameter plane, its three sides made constraints,
// and its loop; `boundary` says whether the corners carry boundary points
// (trimming edges) or not (grid joins).
struct OneTriangle {
  ConstrainedTriangulation cdt;
  BoundaryPointMap boundary;
  mesh::PolyBoundary loops{std::vector<mesh::BoundaryLoop>{}};

  OneTriangle(const ModelSurface& surface, const std::array<Point2, 3>& corners, bool on_boundary) {
    mesh::BoundaryLoop loop;
    std::array<CdtVertex, 3> v{};
    for (std::size_t k = 0; k < 3; ++k) {
      const Point3 p = surface_point(surface, corners[k].x, corners[k].y);
      loop.push_back({corners[k].x, corners[k].y, p.x, p.y, p.z});
      v[k] = *cdt.insert({corners[k].x, corners[k].y});
      if (on_boundary) boundary.set(v[k], p);
    }
    for (std::size_t k = 0; k < 3; ++k) cdt.add_constraint(v[k], v[(k + 1) % 3]);
    loops = mesh::PolyBoundary({loop});
  }
};

TEST(ChordRefinement, SplitsDeviatingTrianglesButNeverTheTrimmingBoundary) {
  // Unit sphere, (u, v) = (polar angle, azimuth): a patch of about 1 radian
  // deviates far more than 2·tolerance from its chord triangle.
  const ModelSurface sphere = geometry::SphericalSurface{geometry::Sphere{Point3(0, 0, 0), 1.0}};
  const ModelSurface plane = geometry::Plane{Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)};
  const std::array<Point2, 3> corners{Point2(0.6, 0.0), Point2(1.6, 0.0), Point2(1.1, 1.0)};
  struct Case {
    const char* name;
    const ModelSurface* surface;
    bool on_boundary;
    bool refines;
  };
  for (const Case& c : {Case{"plane", &plane, false, false},
                        Case{"sphere, trimming edges", &sphere, true, false},
                        Case{"sphere, grid edges", &sphere, false, true}}) {
    OneTriangle t(*c.surface, corners, c.on_boundary);
    std::optional<UnrefinedTriangulation> unrefined = UnrefinedTriangulation{};
    const std::uint64_t inserted =
        refine_chords(t.cdt, *c.surface, t.loops, t.boundary, kTolerance, &unrefined);
    EXPECT_EQ(inserted > 0, c.refines) << c.name;
    EXPECT_EQ(t.cdt.vertex_count(), 3 + inserted) << c.name;
    EXPECT_FALSE(t.cdt.structural_defect()) << c.name;
    // The first pass is handed on exactly when the triangulation is the one
    // it measured, and it holds what the mesh would compute from it again.
    ASSERT_EQ(unrefined.has_value(), !c.refines) << c.name;
    if (!unrefined) continue;
    const std::vector<CdtTriangle> now = t.cdt.triangles();
    ASSERT_EQ(unrefined->triangles.size(), now.size()) << c.name;
    for (std::size_t k = 0; k < now.size(); ++k) {
      EXPECT_EQ(unrefined->triangles[k].vertices, now[k].vertices) << c.name;
      EXPECT_EQ(unrefined->triangles[k].constrained, now[k].constrained) << c.name;
    }
    EXPECT_EQ(unrefined->inside, centroids_inside(t.cdt, now, t.loops)) << c.name;
    std::size_t evaluated = 0;
    for (std::size_t v = 0; v < unrefined->corner_points.size(); ++v) {
      if (!unrefined->corner_points[v]) continue;
      ++evaluated;
      const PlanePoint p = t.cdt.position(static_cast<CdtVertex>(v));
      const Point3 q = surface_point(*c.surface, p.x, p.y);
      using Bits = std::array<std::uint64_t, 3>;
      EXPECT_EQ(std::bit_cast<Bits>(*unrefined->corner_points[v]), std::bit_cast<Bits>(q)) << c.name;
    }
    EXPECT_EQ(evaluated, 3u) << c.name;
  }
}

}  // namespace
}  // namespace vantorel::kernel::meshing
