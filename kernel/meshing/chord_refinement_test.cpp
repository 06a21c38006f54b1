#include "kernel/meshing/chord_refinement.hpp"

#include <gtest/gtest.h>

#include <array>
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
    const std::uint64_t inserted =
        refine_chords(t.cdt, *c.surface, t.loops, t.boundary, kTolerance);
    EXPECT_EQ(inserted > 0, c.refines) << c.name;
    EXPECT_EQ(t.cdt.vertex_count(), 3 + inserted) << c.name;
    EXPECT_FALSE(t.cdt.structural_defect()) << c.name;
  }
}

}  // namespace
}  // namespace vantorel::kernel::meshing
