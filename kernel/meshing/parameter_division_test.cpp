#include "kernel/meshing/parameter_division.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kernel/mesh/tessellation_options.hpp"
#include "kernel/meshing/mesh_trace.hpp"
#include "kernel/meshing/meshing_test_support.hpp"

namespace vantorel::kernel::meshing {
namespace {

using testing::kPi;

constexpr double kTolerance = 0.01;
constexpr double kTwelveDegrees = mesh::kDisplayNormalAngleLimit;

mesh::TessellationOptions display_options() {
  mesh::TessellationOptions o;
  o.normal_angle_limit = kTwelveDegrees;
  o.tolerance = kTolerance;
  return o;
}

TEST(ParameterDivision, EnsureMinSegments) {
  struct Case {
    std::vector<double> in;
    std::size_t n;
    std::vector<double> out;
  };
  const std::vector<Case> cases{
      {{0, 1}, 4, {0, 0.25, 0.5, 0.75, 1}},
      {{0.3}, 1, {-1, 2}},             // a single value becomes the range
      {{0, 1e-7}, 4, {0, 1e-7}},       // too short to divide
      {{0, 0.5, 1}, 2, {0, 0.5, 1}},   // already enough segments
  };
  for (const Case& c : cases) EXPECT_EQ(ensure_min_segments(c.in, -1, 2, c.n), c.out);
}

TEST(ParameterDivision, SegmentsForLength) {
  EXPECT_EQ(segments_for_length(100, 0.5), 25u);
  EXPECT_EQ(segments_for_length(1000, 0.5), 32u);
  EXPECT_EQ(segments_for_length(0, 0.5), 1u);
  EXPECT_EQ(segments_for_length(std::nan(""), 0.5), 1u);
}

// A quarter cylinder of radius 1: 3, 5 and 9 u values in three passes
// (45°, 22.5°, 11.25° steps; 11.25° is within 12°), v untouched.
TEST(ParameterDivision, NormalRefinementHalvesUntilTheLimitHolds) {
  const ModelSurface s = testing::cylinder(1.0, 1.0);  // (u, v) = (height, angle)
  const SurfaceDivision start{{0, 1}, {0, kPi / 2}};
  const SurfaceDivision refined = refine_division_by_normals(s, start, 0.01, kTwelveDegrees);
  EXPECT_EQ(refined.u, start.u);
  ASSERT_EQ(refined.v.size(), 9u);
  EXPECT_DOUBLE_EQ(refined.v[1], kPi / 16);
  EXPECT_EQ(refine_division_by_normals(s, start, 0.01, std::nullopt), start);
}

TEST(UntrimmedFaceMesh, ClosedSurfacesFollowTheExactSurface) {
  const mesh::TessellationOptions o = display_options();
  {
    const ModelSurface s = testing::sphere(1.0);
    const mesh::PolygonMesh m = mesh_untrimmed_face(s, {0, kPi, 0, 2 * kPi}, kTolerance, o);
    EXPECT_LE(testing::max_centroid_deviation(
                  m, [](const Point3& p) { return std::abs(core::magnitude(p.to_vec()) - 1.0); }),
              kTolerance);
    EXPECT_LE(testing::max_normal_turn(m, true), kTwelveDegrees + 1e-9);
    EXPECT_EQ(testing::misoriented_triangles(m), 0u);
    EXPECT_NEAR(testing::mesh_area(m), 4 * kPi, 4 * kPi * 0.01);
  }
  {
    const ModelSurface s = testing::torus(2.0, 0.5);
    const mesh::PolygonMesh m = mesh_untrimmed_face(s, {0, 2 * kPi, 0, 2 * kPi}, kTolerance, o);
    EXPECT_LE(testing::max_centroid_deviation(m,
                                              [](const Point3& p) {
                                                return std::abs(
                                                    std::hypot(std::hypot(p.x, p.y) - 2.0, p.z) -
                                                    0.5);
                                              }),
              2 * kTolerance);
    EXPECT_LE(testing::max_normal_turn(m, true), kTwelveDegrees + 1e-9);
    EXPECT_EQ(testing::misoriented_triangles(m), 0u);
  }
}

TEST(UntrimmedFaceMesh, StructuringChoosesQuadsOrSplitTriangles) {
  const ModelSurface s = testing::sphere(1.0);
  mesh::TessellationOptions o;
  o.tolerance = 0.1;
  const mesh::PolygonMesh tris = mesh_untrimmed_face(s, {0, kPi, 0, 2 * kPi}, 0.1, o);
  o.structuring = mesh::StructuringMode::kPairTriangles;
  const mesh::PolygonMesh quads = mesh_untrimmed_face(s, {0, kPi, 0, 2 * kPi}, 0.1, o);
  ASSERT_FALSE(quads.quad_faces.empty());
  EXPECT_TRUE(quads.tri_faces.empty());
  EXPECT_EQ(tris.tri_faces.size(), 2 * quads.quad_faces.size());
  EXPECT_EQ(tris.positions.size(), quads.positions.size());
}

}  // namespace
}  // namespace vantorel::kernel::meshing
