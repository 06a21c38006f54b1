/*
 * Tests how meshes are joined and how single vertices compare, print and hash. The append tests
 * cover index shifts, empty operands and a mesh appended to itself; the merge test builds on them
 * by adding a reversed face. Most expected corners are written out as numbers, so a change in
 * shift or corner order shows up directly.
 */
#include "kernel/mesh/polygon_mesh.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

#include "kernel/mesh/testing/test_meshes.hpp"

namespace vantorel::kernel::mesh {
namespace {

using core::Point3;
using core::Vector2;
using core::Vector3;
using testing::sv;

// A mesh with n positions, n uv coordinates and n normals and one face of
// each kind, every corner carrying all three indices.
PolygonMesh full_mesh(std::size_t n, double offset) {
  // n must be at least 3, because the faces use corners 0 to 2. With n = 3 the corner n - 1 is
  // corner 2 again, so the quad ends in a repeated corner.
  PolygonMesh m;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = offset + static_cast<double>(i);
    m.positions.push_back({x, 0, 0});
    m.uv_coords.push_back({x, 1});
    m.normals.push_back({0, 0, 1});
  }
  auto c = [](std::size_t i) { return sv(i, i, i); };
  m.tri_faces.push_back({c(0), c(1), c(2)});
  m.quad_faces.push_back({c(0), c(1), c(2), c(n - 1)});
  m.other_faces.push_back({c(2), c(1), c(0), c(n - 1), c(1)});
  return m;
}

TEST(PolygonMeshAppend, ShiftsEveryFaceKindByTheReceivingCounts) {
  PolygonMesh receiving;
  // The receiving counts are 10 positions, 4 uv coordinates and no normals, all different, so a
  // shift taken from the wrong list gives a wrong index.
  receiving.positions.assign(10, Point3(1, 2, 3));
  receiving.uv_coords.assign(4, Vector2(0, 0));
  receiving.tri_faces.push_back({sv(0, 0), sv(1, 1), sv(9, 3)});

  PolygonMesh appended;
  appended.positions.assign(3, Point3(0, 0, 0));
  appended.uv_coords.assign(3, Vector2(0, 0));
  appended.normals.assign(1, Vector3(0, 0, 1));
  appended.tri_faces.push_back({sv(0, 1), sv(1, 2), sv(2)});
  appended.quad_faces.push_back({sv(0, 0, 0), sv(1), sv(2, 2, 0), sv(0)});
  appended.other_faces.push_back({sv(2, std::nullopt, 0), sv(1, 1), sv(0)});

  receiving.append(std::move(appended));

  ASSERT_EQ(receiving.tri_faces.size(), 2u);
  // Faces already in the receiving mesh keep their indices.
  EXPECT_EQ(receiving.tri_faces[0], (std::array{sv(0, 0), sv(1, 1), sv(9, 3)}));
  // Positions rise by 10 and uv by 4: pos 0 with uv 1 becomes 10 and 5, while the last corner's
  // missing uv stays missing.
  EXPECT_EQ(receiving.tri_faces[1], (std::array{sv(10, 5), sv(11, 6), sv(12)}));
  ASSERT_EQ(receiving.quad_faces.size(), 1u);
  // The normal index stays 0 because the receiving mesh had no normals.
  EXPECT_EQ(receiving.quad_faces[0], (std::array{sv(10, 4, 0), sv(11), sv(12, 6, 0), sv(10)}));
  ASSERT_EQ(receiving.other_faces.size(), 1u);
  EXPECT_EQ(receiving.other_faces[0],
            (std::vector{sv(12, std::nullopt, 0), sv(11, 5), sv(10)}));
  EXPECT_EQ(receiving.positions.size(), 13u);
  EXPECT_EQ(receiving.uv_coords.size(), 7u);
  EXPECT_EQ(receiving.normals.size(), 1u);
  EXPECT_EQ(receiving.positions[10], Point3(0, 0, 0));

  EXPECT_TRUE(appended.positions.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(appended.has_no_faces());
}

TEST(PolygonMeshAppend, EmptyMeshesOnEitherSide) {
  const PolygonMesh original = full_mesh(4, 0.0);

  PolygonMesh into_empty;
  // Passes a temporary copy, since append empties its argument and the original is needed for the
  // comparisons.
  into_empty.append(PolygonMesh(original));
  EXPECT_EQ(into_empty, original);

  PolygonMesh receiving = original;
  receiving.append(PolygonMesh{});
  EXPECT_EQ(receiving, original);
}

TEST(PolygonMeshAppend, AppendingToItselfAppendsACopy) {
  PolygonMesh m = full_mesh(3, 0.0);
  // The move is only a cast, so append receives a reference to m itself and must detect that.
  m.append(std::move(m));  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(m.positions.size(), 6u);
  ASSERT_EQ(m.tri_faces.size(), 2u);
  EXPECT_EQ(m.tri_faces[1], (std::array{sv(3, 3, 3), sv(4, 4, 4), sv(5, 5, 5)}));
  // Position 4 is the copy of position 1, as the copy starts at index 3.
  EXPECT_EQ(m.positions[4], m.positions[1]);
}

TEST(PolygonMeshMerge, ConcatenatesInOrderAndTurnsReversedFacesInsideOut) {
  std::vector<OrientedFaceMesh> faces;
  faces.push_back({full_mesh(4, 0.0), true});
  // Appended behind 4 positions, so its corners 0, 1, 2 end up as 4, 5, 6.
  faces.push_back({full_mesh(3, 10.0), false});
  const PolygonMesh merged = PolygonMesh::merge(std::move(faces));

  EXPECT_EQ(merged.positions.size(), 7u);
  EXPECT_EQ(merged.positions[4], Point3(10, 0, 0));
  ASSERT_EQ(merged.tri_faces.size(), 2u);
  EXPECT_EQ(merged.tri_faces[0], (std::array{sv(0, 0, 0), sv(1, 1, 1), sv(2, 2, 2)}));
  // Reversing 0, 1, 2 gives 2, 1, 0, and the shift by 4 makes that 6, 5, 4.
  EXPECT_EQ(merged.tri_faces[1], (std::array{sv(6, 6, 6), sv(5, 5, 5), sv(4, 4, 4)}));
  // With n = 3 the quad is 0, 1, 2, 2; reversed it is 2, 2, 1, 0, then raised by 4.
  EXPECT_EQ(merged.quad_faces[1], (std::array{sv(6, 6, 6), sv(6, 6, 6), sv(5, 5, 5),
                                              sv(4, 4, 4)}));
  // The polygon 2, 1, 0, 2, 1 reverses to 1, 2, 0, 1, 2 before the shift.
  EXPECT_EQ(merged.other_faces[1],
            (std::vector{sv(5, 5, 5), sv(6, 6, 6), sv(4, 4, 4), sv(5, 5, 5), sv(6, 6, 6)}));
  EXPECT_EQ(merged.normals[0], Vector3(0, 0, 1));
  // Normal 4 is the first one of the reversed face, so it is negated, while normal 0 above is
  // untouched.
  EXPECT_EQ(merged.normals[4], Vector3(0, 0, -1));

  EXPECT_EQ(PolygonMesh::merge({}), PolygonMesh{});
}

TEST(StandardVertex, OrderingAndDebugText) {
  // An absent index orders before any present one, field by field.
  EXPECT_LT(sv(1, std::nullopt, 5), sv(1, 0));
  EXPECT_LT(sv(1, 0), sv(1, 0, 0));
  // The smaller pos decides, even though the other vertex has no uv or normal.
  EXPECT_LT(sv(0, 9, 9), sv(1));
  EXPECT_EQ(debug_text(sv(3, 1)), "StandardVertex { pos: 3, uv: Some(1), nor: None }");
  EXPECT_EQ(debug_text(sv(0, std::nullopt, 0)),
            "StandardVertex { pos: 0, uv: None, nor: Some(0) }");

  // The second sv(1) is a duplicate, so three of the four entries remain; the others differ only
  // in which indices are present.
  const std::unordered_set<StandardVertex> set = {sv(1), sv(1, 0), sv(1, std::nullopt, 0),
                                                  sv(1)};
  EXPECT_EQ(set.size(), 3u);
}

}  // namespace
}  // namespace vantorel::kernel::mesh
