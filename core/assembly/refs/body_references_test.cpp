/*
 * Checks vertex picking, cam triangles and listed face planes on small bodies with hand-computable
 * coordinates. Mesh cases share a two-square test mesh, and the others fill in kernel records
 * directly with just the members the code reads. Damaged input, such as ranges or indices past the
 * end of an array, is expected to be skipped, while a reference that finds nothing must give its
 * exact error text.
 */
#include "core/assembly/refs/body_references.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/assembly/refs/testing/mesh_test_support.hpp"

namespace vantorel::core::assembly::refs {
namespace {

using solver::Vec3;

TEST(BodyReferencesTest, VertexIsTheNearestEdgeEndFirstOnTies) {
  const DisplayMesh mesh = testing::two_squares();
  const std::vector<Vec3> candidates = mesh_vertex_candidates(mesh);
  EXPECT_EQ(candidates, (std::vector<Vec3>{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 10}}));
  // (9, 1, 0) is about 1.41 from (10, 0, 0) and at least 9 from the other ends, so no tie is
  // involved.
  EXPECT_EQ(nearest_vertex("bracket", candidates, {9, 1, 0}).value(),
            (ResolvedRef{{solver::MatePoint{std::nullopt, {10, 0, 0}}}, "vertex"}));
  // (5, 5, 5) is as far from all four ends; the first wins.
  EXPECT_EQ(std::get<solver::MatePoint>(nearest_vertex("bracket", candidates, {5, 5, 5})->geometry.kind).point,
            (Vec3{0, 0, 0}));
  EXPECT_EQ(nearest_vertex("bracket", {}, {0, 0, 0}).error(), "'bracket' has no vertices");

  DisplayMesh odd;
  odd.edge_points = {1, 2, 3};
  odd.edge_ranges = {{0, 0}, {5, 2}};  // an empty range gives its first point twice; the second lies beyond
  EXPECT_EQ(mesh_vertex_candidates(odd), (std::vector<Vec3>{{1, 2, 3}, {1, 2, 3}}));

  std::vector<kernel::api::EdgeInfo> edges(2);
  edges[0].start = {0, 0, 0};
  edges[0].end = {10, 0, 0};
  edges[1].start = {10, 0, 0};
  edges[1].end = {10, 10, 0};
  // The corner shared by both edges stays in the list twice; candidates are not merged.
  EXPECT_EQ(listed_vertex_candidates(edges), (std::vector<Vec3>{{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {10, 10, 0}}));
}

TEST(BodyReferencesTest, CamTrianglesComeFromMeasuredFacesElseFromTheMesh) {
  const DisplayMesh mesh = testing::two_squares();
  // A null pointer means there are no measured faces, so the triangles come straight from the
  // mesh.
  const auto from_mesh = cam_face_triangles(nullptr, mesh, {9});
  ASSERT_TRUE(from_mesh.has_value());
  ASSERT_EQ(from_mesh->size(), 2u);
  EXPECT_EQ((*from_mesh)[0][2], (Vec3{10, 10, 10}));

  std::vector<kernel::api::FaceMeasurement> measured(1);
  measured[0].index = 9;
  measured[0].positions = {{0, 0, 10}, {1, 0, 10}, {0, 1, 10}};
  measured[0].triangles = {{0, 1, 2}, {0, 1, 7}};  // the second names a point that is not there
  const auto exact = cam_face_triangles(&measured, mesh, {9});
  // The size shows which source was used: the mesh has two triangles for face 9, while the
  // measured face keeps one after its broken triangle is dropped.
  ASSERT_EQ(exact->size(), 1u);
  EXPECT_EQ((*exact)[0][1], (Vec3{1, 0, 10}));
  // Measured faces without the ids fall back to the mesh.
  EXPECT_EQ(cam_face_triangles(&measured, mesh, {7})->size(), 2u);
  EXPECT_EQ(cam_face_triangles(&measured, mesh, {42}).error(), "the selected face has no triangles");
}

}  // namespace
}  // namespace vantorel::core::assembly::refs

namespace vantorel::core::assembly::refs {
namespace {

TEST(BodyReferencesTest, VertexPointsAreEvaluatedFirst) {
  const std::vector<solver::Vec3> corners = {{0, 0, 0}, {10, 0, 0}};
  // The text "1" is evaluated like a number, giving (9, 0, 1), which lies nearer to the second
  // corner. The empty scope is enough because no expression here names a parameter.
  EXPECT_EQ(std::get<solver::MatePoint>(resolve_vertex("cube", {9, 0, "1"}, {}, corners)->geometry.kind).point,
            (solver::Vec3{10, 0, 0}));
  EXPECT_EQ(resolve_vertex("cube", {"1/0", 0, 0}, {}, corners).error(),
            "vertex: in expression \"1/0\": division by zero");
  EXPECT_EQ(resolve_vertex("cube", {0, 0, 0}, {}, {}).error(), "'cube' has no vertices");
}

TEST(BodyReferencesTest, ListedPlanarFacesPassThroughTheirProjectedSampleCentroid) {
  kernel::api::FaceInfo face;
  face.planar = true;
  // The normal has length 2 on purpose. The samples average to (2, 1, 6), one above the recorded
  // plane z = 5, and projecting gives z = 5. Without scaling to unit length the step would be 2 *
  // 2 = 4 and the point would land at z = 2. The returned normal must still be the recorded one.
  face.normal = kernel::core::Vector3{0, 0, 2};
  face.origin = kernel::core::Point3{100, 100, 5};
  face.loops = {{{0, 0, 6}, {4, 0, 6}, {4, 2, 6}, {0, 2, 6}}};
  const auto plane = listed_face_plane(face);
  ASSERT_TRUE(plane.has_value());
  EXPECT_EQ(plane->point, (solver::Vec3{2, 1, 5}));
  EXPECT_EQ(plane->normal, (solver::Vec3{0, 0, 2}));
  // Without samples there is no mean, so the plane passes through the recorded origin.
  face.loops.clear();
  EXPECT_EQ(listed_face_plane(face)->point, (solver::Vec3{100, 100, 5}));
  // Normal and origin are still set, so the planar flag alone must cause the refusal.
  face.planar = false;
  EXPECT_FALSE(listed_face_plane(face).has_value());
}

}  // namespace
}  // namespace vantorel::core::assembly::refs
