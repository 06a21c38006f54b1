/*
 * Feeds hand-built display meshes to the curvature operation and compares the result with the
 * known curvatures of spheres and cylinders. MeshBuilder adds vertices and face ranges; the
 * cylinder test then edits the finished mesh to make ranges that must be ignored. The last test
 * covers a mesh too short for one vertex, a refused body and cancellation.
 */
#include "kernel/adapter/queries/surface_curvature.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "kernel/adapter/queries/testing/analysis_test_solids.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;

// A display mesh built vertex by vertex; each range lists the vertices
// given under one face id.
struct MeshBuilder {
  meshing::DisplayMesh mesh;

  // Returns the new vertex's index for later use in range(). The cast to float rounds the point,
  // so it usually lies slightly off the exact surface.
  std::uint32_t vertex(const Point3& p) {
    mesh.positions.insert(mesh.positions.end(),
                          {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
    return static_cast<std::uint32_t>(mesh.positions.size() / 3 - 1);
  }
  // start is read before the indices are appended, and the range and its face id are pushed
  // together to keep both lists in step. The indices need not form triangles, as the operation
  // only asks which face names a vertex.
  void range(std::uint32_t face, const std::vector<std::uint32_t>& vertices) {
    const auto start = static_cast<std::uint32_t>(mesh.indices.size());
    mesh.indices.insert(mesh.indices.end(), vertices.begin(), vertices.end());
    mesh.face_ranges.push_back({start, static_cast<std::uint32_t>(vertices.size())});
    mesh.face_ids.push_back(face);
  }
};

// A NaN fails EXPECT_NEAR, so a vertex that was not located cannot pass here.
void expect_curvatures(const api::PrincipalCurvatures& got, double k_max, double k_min) {
  EXPECT_NEAR(got.k_max, k_max, 1e-6);
  EXPECT_NEAR(got.k_min, k_min, 1e-6);
}

TEST(SurfaceCurvature, SphereVerticesCurveByTheInverseRadius) {
  MeshBuilder b;
  std::vector<std::uint32_t> upper, lower;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 5; ++j) {
      // theta runs from 0.2 to 1.3, clear of the pole at 0 and the equator at about 1.57, so each
      // point and its mirror image lie well inside one hemisphere.
      const double theta = 0.2 + 0.22 * i, phi = 1.2 * j;
      const Point3 p(3 * std::sin(theta) * std::cos(phi), 3 * std::sin(theta) * std::sin(phi),
                     3 * std::cos(theta));
      upper.push_back(b.vertex(p));
      lower.push_back(b.vertex(Point3(p.x, p.y, -p.z)));
    }
  b.range(0, upper);
  b.range(1, lower);
  const auto result = surface_curvature_operation(testing::sphere_body(3), b.mesh);
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_EQ(result.value().size(), upper.size() + lower.size());
  for (const auto& k : result.value()) expect_curvatures(k, 1.0 / 3.0, 1.0 / 3.0);
}

// A cylinder of radius 2: its sides (faces 2, 3) give (1/2, 0), its caps
// (faces 0, 1) (0, 0); a rim vertex takes the values of the later range
// that names it, and vertices no usable range names stay unknown.
TEST(SurfaceCurvature, CylinderSidesCapsAndUnnamedVertices) {
  const double pi = std::numbers::pi;
  MeshBuilder b;
  std::vector<std::uint32_t> side_a, side_b, cap;
  for (int i = 0; i < 5; ++i) {
    // a runs from 0.3 to 2.7, within the half turn of one side, and z from 0.4 to 2.4, within the
    // height of 3. Adding pi moves a point to the other side.
    const double a = 0.3 + 0.6 * i, z = 0.4 + 0.5 * i;
    side_a.push_back(b.vertex({2 * std::cos(a), 2 * std::sin(a), z}));
    side_b.push_back(b.vertex({2 * std::cos(a + pi), 2 * std::sin(a + pi), z}));
    cap.push_back(b.vertex({0.3 * i - 0.6, 0.2 * i, 0.0}));
  }
  // Both rim points lie on the bottom cap and on a side. The first is named by the cap and then
  // the side, the second by the side and then the cap, so that both orders are tried.
  const std::uint32_t rim = b.vertex({0.0, 2.0, 0.0});
  const std::uint32_t rim_cap_last = b.vertex({0.0, -2.0, 0.0});
  const std::uint32_t unnamed = b.vertex({0.0, 0.0, 1.5});
  const std::uint32_t unknown_face = b.vertex({0.0, 0.0, 3.0});
  const std::uint32_t overflowing = b.vertex({1.0, 0.0, 3.0});
  cap.push_back(rim);
  b.range(0, cap);
  side_a.push_back(rim);
  b.range(2, side_a);
  side_b.push_back(rim_cap_last);
  b.range(3, side_b);
  b.range(0, {rim_cap_last});
  // The cylinder has faces 0 to 3, so 7 names none of them.
  b.range(7, {unknown_face});
  // range() writes a valid entry first, and the following line replaces its bounds.
  b.range(1, {overflowing});
  b.mesh.face_ranges.back() = {0xFFFFFFF0u, 0x20u};  // wraps around: ignored
  b.range(1, {overflowing});
  b.mesh.face_ranges.back()[1] = 0;  // empty: ignored
  b.mesh.indices.push_back(1000);    // beyond the vertices: ignored
  b.mesh.face_ranges.push_back({static_cast<std::uint32_t>(b.mesh.indices.size() - 1), 1});
  b.mesh.face_ids.push_back(1);
  // If this range were clipped instead of skipped, it would hand all the named vertices to cap 1,
  // and the side checks below would fail.
  b.mesh.face_ranges.push_back({0, 100000});  // past the indices: ignored
  b.mesh.face_ids.push_back(1);

  const auto result = surface_curvature_operation(testing::cylinder_body(2, 3), b.mesh);
  ASSERT_TRUE(result.has_value()) << result.error();
  const auto& k = result.value();
  ASSERT_EQ(k.size(), b.mesh.positions.size() / 3);
  for (const std::uint32_t v : side_a) expect_curvatures(k[v], 0.5, 0.0);
  // The last entry is the rim point that the cap claimed later, so the loop stops one short; the
  // cap loop does the same for the rim point claimed by side_a.
  for (std::size_t i = 0; i + 1 < side_b.size(); ++i) expect_curvatures(k[side_b[i]], 0.5, 0.0);
  for (std::size_t i = 0; i + 1 < cap.size(); ++i)
    EXPECT_EQ(k[cap[i]], (api::PrincipalCurvatures{0, 0}));
  EXPECT_EQ(k[rim_cap_last], (api::PrincipalCurvatures{0, 0}));
  // These are NaN for three different reasons: no range at all, a face the body lacks, and only
  // unusable ranges.
  for (const std::uint32_t v : {unnamed, unknown_face, overflowing}) {
    EXPECT_TRUE(std::isnan(k[v].k_max)) << v;
    EXPECT_TRUE(std::isnan(k[v].k_min)) << v;
  }
}

TEST(SurfaceCurvature, ShortMeshesRefusalsAndCancellation) {
  meshing::DisplayMesh short_mesh;
  // Two floats are less than one vertex, so success with an empty result is expected.
  short_mesh.positions = {1.0f, 2.0f};
  const auto empty = surface_curvature_operation(testing::box_body({0, 0, 0}, {1, 1, 1}), short_mesh);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty.value().empty());

  auto body = std::make_shared<meshing::MeshOnlyBody>();
  body->reason = "open mesh";
  const ShapeHandle mesh_only = make_mesh_only_handle(body);
  // The mesh has no vertices to evaluate, yet the body is still refused, because it is sampled
  // first.
  const auto refused = surface_curvature_operation(mesh_only, short_mesh);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, KernelErrorKind::MeshOnly);

  const CancelToken token = CancelToken::make();
  token.cancel();
  const CancelScope scope(token);
  // Once the token is raised, a refused body and a good one must give the same cancellation error.
  for (const ShapeHandle& h : {mesh_only, testing::box_body({0, 0, 0}, {1, 1, 1})}) {
    const auto cancelled = surface_curvature_operation(h, short_mesh);
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error().message, "the operation was cancelled");
    EXPECT_EQ(cancelled.error().kind, KernelErrorKind::Cancelled);
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
