#include "kernel/meshing/face_triangulation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kernel/geometry/analytic_nurbs.hpp"
#include "kernel/meshing/mesh_trace.hpp"
#include "kernel/meshing/meshing_test_support.hpp"

namespace vantorel::kernel::meshing {
namespace {

using testing::kPi;

constexpr double kTolerance = 0.01;
constexpr double kTwelveDegrees = 0.20943951023931953;

TEST(FaceTriangulation, PlanarPatchGetsOnlyItsLoopPoints) {
  const ModelSurface s = testing::xy_plane();
  const mesh::BoundaryLoop loop = testing::uv_polygon_loop(s, {{0, 0}, {3, 0}, {3, 2}, {0, 2}}, 3);
  const mesh::PolyBoundary loops({loop});
  const mesh::PolygonMesh m = triangulate_face(s, loops, kTolerance, kTwelveDegrees, kModelFaceNumber);
  EXPECT_EQ(m.positions.size(), loop.size());
  EXPECT_EQ(m.tri_faces.size(), loop.size() - 2);
}

// A surface five times as long in v as in u per parameter unit is
// triangulated on the stretched view; the mesh still carries the surface's
// own parameters and points.
TEST(FaceTriangulation, AnisotropicSurfaceKeepsItsOwnParameters) {
  const ModelSurface s = geometry::Plane{Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 5, 0)};
  const mesh::PolyBoundary loops(
      {testing::uv_polygon_loop(s, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 8)});
  EXPECT_DOUBLE_EQ(surface_anisotropy(s, loops), 5.0);
  const mesh::PolygonMesh m = triangulate_face(s, loops, kTolerance, kTwelveDegrees, 7);
  ASSERT_FALSE(m.tri_faces.empty());
  for (std::size_t i = 0; i < m.positions.size(); ++i) {
    const Point3 expected = s.evaluate(m.uv_coords[i].x, m.uv_coords[i].y);
    EXPECT_NEAR(m.positions[i].x, expected.x, 1e-12);
    EXPECT_NEAR(m.positions[i].y, expected.y, 1e-12);
    EXPECT_LE(m.uv_coords[i].y, 1.0 + 1e-12);
  }
  EXPECT_NEAR(testing::mesh_area(m), 5.0, 1e-9);
}

// Every vertex carries the surface's own normal at its parameters, and every
// vertex that is no loop point the surface's own point, bit for bit, however
// the points were found (grid points evaluated once for the division and
// the mesh, chord refinement points, a stretched run).
TEST(FaceTriangulation, VerticesCarryTheSurfacesOwnPointsAndNormals) {
  const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  const auto same = [&](const auto& a, const auto& b) {
    return bits(a.x) == bits(b.x) && bits(a.y) == bits(b.y) && bits(a.z) == bits(b.z);
  };
  struct Case {
    const char* name;
    ModelSurface surface;
    std::vector<Point2> corners;
    // A measuring mesh (no angle limit, bending grids), which meshes a
    // rectangle face on its grid directly.
    bool measuring = false;
  };
  const ModelSurface nurbs_sphere(*geometry::nurbs_surface_from_sphere({{1, 0, 0}, 2.0}));
  const ModelSurface nurbs_torus(*geometry::nurbs_surface_from_torus({{0, 0, 0}, 3.0, 1.0}));
  const Case cases[] = {
      {"torus", testing::torus(), {{0.1, 0.2}, {3.0, 0.2}, {3.0, 5.0}, {0.1, 5.0}}},
      {"long cylinder (stretched)", testing::cylinder(1.0, 10.0), {{0, 0}, {1, 0}, {1, 3}, {0, 3}}},
      {"sphere", testing::sphere(2.0), {{0.3, 0.1}, {2.8, 0.1}, {2.8, 6.0}, {0.3, 6.0}}},
      {"nurbs sphere", nurbs_sphere, {{0.05, 0.1}, {0.9, 0.1}, {0.9, 0.8}, {0.05, 0.8}}},
      {"nurbs torus", nurbs_torus, {{0.1, 0.0}, {0.6, 0.0}, {0.6, 0.7}, {0.1, 0.7}}},
      {"nurbs sphere, measuring", nurbs_sphere, {{0.1, 0.0}, {0.9, 0.0}, {0.9, 1.0}, {0.1, 1.0}},
       true},
      {"nurbs torus, measuring", nurbs_torus, {{0.0, 0.1}, {1.0, 0.1}, {1.0, 0.6}, {0.0, 0.6}},
       true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const mesh::BoundaryLoop loop = testing::uv_polygon_loop(c.surface, c.corners, 6);
    const mesh::PolygonMesh m =
        c.measuring ? triangulate_face(c.surface, mesh::PolyBoundary({loop}), kTolerance,
                                       std::nullopt, 3, traits::GridMarking::kBendingDirection)
                    : triangulate_face(c.surface, mesh::PolyBoundary({loop}), kTolerance,
                                       kTwelveDegrees, 3);
    ASSERT_GT(m.positions.size(), 4 * loop.size());
    std::size_t inner = 0;
    for (std::size_t k = 0; k < m.positions.size(); ++k) {
      const double u = m.uv_coords[k].x, v = m.uv_coords[k].y;
      ASSERT_TRUE(same(m.normals[k], surface_normal(c.surface, u, v))) << k;
      // A loop vertex keeps its loop point.
      const bool on_loop = std::any_of(loop.begin(), loop.end(), [&](const mesh::BoundaryPoint& p) {
        return same(Point3(p.x, p.y, p.z), m.positions[k]);
      });
      if (on_loop) continue;
      ++inner;
      ASSERT_TRUE(same(m.positions[k], surface_point(c.surface, u, v))) << k;
    }
    EXPECT_GT(inner, loop.size());
  }
}

TEST(FaceTriangulation, RepeatedLoopPointAddsNoConstraintAndEveryVertexIsKept) {
  const ModelSurface s = testing::xy_plane();
  mesh::BoundaryLoop loop = testing::uv_polygon_loop(s, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 1);
  loop.insert(loop.begin() + 1, loop[1]);  // (1, 0) twice
  const mesh::PolygonMesh m =
      triangulate_face(s, mesh::PolyBoundary({loop}), kTolerance, std::nullopt, kModelFaceNumber);
  EXPECT_EQ(m.positions.size(), 4u);
  EXPECT_EQ(m.tri_faces.size(), 2u);
}

// Loop points whose parameters lie below the exact predicates' range are
// snapped to zero instead of being dropped (the unit square once lost its
// corner at x = 1e-100 and meshed as a triangle of area 0.5); a point the
// triangulation cannot take at all leaves the face without triangles rather
// than with a corner cut off.
TEST(FaceTriangulation, LoopPointsOutsideThePredicatesRangeAreSnappedOrRefuseTheFace) {
  const ModelSurface s = testing::xy_plane();
  for (const double tiny : {1e-100, -1e-70, 0x1p-201, 4.9e-324}) {
    const mesh::BoundaryLoop loop = testing::uv_polygon_loop(s, {{tiny, 0}, {1, 0}, {1, 1}, {0, 1}}, 1);
    const mesh::PolygonMesh m =
        triangulate_face(s, mesh::PolyBoundary({loop}), kTolerance, std::nullopt, kModelFaceNumber);
    EXPECT_EQ(m.positions.size(), 4u) << tiny;
    EXPECT_NEAR(testing::mesh_area(m), 1.0, 1e-12) << tiny;
  }
  mesh::BoundaryLoop broken = testing::uv_polygon_loop(s, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 1);
  broken[1].u = 0x1p201;
  const mesh::PolygonMesh refused =
      triangulate_face(s, mesh::PolyBoundary({broken}), kTolerance, std::nullopt, kModelFaceNumber);
  EXPECT_TRUE(refused.tri_faces.empty());
  EXPECT_TRUE(refused.quad_faces.empty());
}

// The stage lines of a planar patch on a model surface, and of a stretched
// run.
TEST(FaceTriangulation, TraceLinesNameTheStages) {
  setenv("MT_MESH_TRACE", "", 1);
  const ModelSurface plane = testing::xy_plane();
  const mesh::PolyBoundary square(
      {testing::uv_polygon_loop(plane, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 2)});
  ::testing::internal::CaptureStderr();
  triangulate_face(plane, square, kTolerance, std::nullopt, kModelFaceNumber);
  const std::string planar = ::testing::internal::GetCapturedStderr();
  const ModelSurface long_v = geometry::Plane{Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 5, 0)};
  ::testing::internal::CaptureStderr();
  triangulate_face(long_v, square, kTolerance, kTwelveDegrees, 7);
  const std::string stretched = ::testing::internal::GetCapturedStderr();
  unsetenv("MT_MESH_TRACE");
  EXPECT_NE(planar.find("mesh_trace face=18446744073709551615 stage=cdt_boundary elapsed_ms="),
            std::string::npos);
  EXPECT_NE(planar.find(" loops=1 boundary_vertices=8 constraints=8 skipped_constraints=0\n"),
            std::string::npos);
  EXPECT_NE(planar.find(" range=(0.000000,1.000000)x(0.000000,1.000000) planar_skip=true\n"),
            std::string::npos);
  EXPECT_NE(planar.find("stage=insert_surface"), std::string::npos);
  EXPECT_NE(planar.find(" inserted_points=0\n"), std::string::npos);
  EXPECT_EQ(planar.find("stage=anisotropy"), std::string::npos);
  EXPECT_NE(stretched.find("mesh_trace face=7 stage=anisotropy elapsed_ms="), std::string::npos);
  EXPECT_NE(stretched.find(" v_stretch=5.000\n"), std::string::npos);
  ::testing::internal::CaptureStderr();
  triangulate_face(plane, square, kTolerance, std::nullopt, kModelFaceNumber);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A hole whose corner lies on the middle of a segment of the outer loop:
// that segment is split at the corner instead of being skipped.
TEST(FaceTriangulation, SegmentsAreSplitAtBoundaryVerticesOnThem) {
  const ModelSurface s = testing::xy_plane();
  const mesh::PolyBoundary loops(
      {testing::uv_polygon_loop(s, {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, 1),
       testing::uv_polygon_loop(s, {{2, 0}, {1, 1}, {3, 1}}, 1)});
  setenv("MT_MESH_TRACE", "", 1);
  ::testing::internal::CaptureStderr();
  const mesh::PolygonMesh m = triangulate_face(s, loops, kTolerance, std::nullopt, 0);
  const std::string trace = ::testing::internal::GetCapturedStderr();
  unsetenv("MT_MESH_TRACE");
  EXPECT_NE(trace.find("boundary_vertices=7 constraints=8 skipped_constraints=0"), std::string::npos)
      << trace;
  EXPECT_NEAR(testing::mesh_area(m), 16.0 - 1.0, 1e-12);
}

}  // namespace
}  // namespace vantorel::kernel::meshing
