/*
 * Checks the routes by which a face is sampled: the grid over a parameter box, the grid over the
 * knot ranges of a face without wires, and the boundary walk on a plane. Order matters in several
 * of them, because points and normals are compared index by index. The remaining cases cover
 * reversed faces, an empty grid and samples that have to be dropped.
 */
#include "kernel/adapter/edits/face_samples.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/testing/patch_test_faces.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using core::Vector3;
using geometry::BsplineSurface;
using geometry::KnotVec;
using topology::Edge;
using topology::Face;
using topology::Vertex;
using topology::Wire;

using testing::bounded_flat_patch;

TEST(FaceSamples, GridRunsOverCellCentresOfTheParameterBoxUMajor) {
  const Face face = bounded_flat_patch();
  const FaceSamples s = face_samples(face, 3);
  ASSERT_EQ(s.points.size(), 9u);
  ASSERT_EQ(s.normals.size(), 9u);
  // Cell centres of three cells over 0 to 1 in x and 0 to 3 in y. The box must end at the patch
  // border: with its 3 % widening left unclamped, the first x would be about 0.147 instead of 1/6.
  const double us[] = {1.0 / 6, 0.5, 5.0 / 6};
  const double vs[] = {0.5, 1.5, 2.5};
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) {
      const Point3& p = s.points[3 * i + j];
      EXPECT_NEAR(p.x, us[i], 1e-12) << i << "," << j;
      EXPECT_NEAR(p.y, vs[j], 1e-12) << i << "," << j;
      EXPECT_EQ(s.normals[3 * i + j], Vector3(0, 0, 1));
    }
}

TEST(FaceSamples, AReversedFaceGetsTheOppositeNormalsAtTheSamePoints) {
  const Face face = bounded_flat_patch();
  const FaceSamples forward = face_samples(face, 3);
  const FaceSamples reversed = face_samples(face.inverse(), 3);
  ASSERT_EQ(reversed.points.size(), forward.points.size());
  for (std::size_t k = 0; k < forward.points.size(); ++k) {
    // Exact equality is intended: the grid is evaluated on the stored surface, and the orientation
    // only chooses the sign of the normal.
    EXPECT_EQ(reversed.points[k], forward.points[k]);
    EXPECT_EQ(reversed.normals[k], -forward.normals[k]);
  }
  EXPECT_TRUE(face_samples(face, 0).points.empty());
}

TEST(FaceSamples, SamplesWhereTheNormalVanishesAreDropped) {
  // A quadratic patch that folds back on itself in u: S_u vanishes along
  // u = 1/2, which is the middle row of a 3 × 3 grid. Without wires the
  // face has no box and the grid covers the knot ranges.
  const geometry::Surface folded = BsplineSurface<Point3>(
      KnotVec::bezier_knots(2), KnotVec::bezier_knots(1),
      {{Point3(0, 0, 0), Point3(0, 1, 0)},
       {Point3(1, 0, 0), Point3(1, 1, 0)},
       {Point3(0, 0, 0), Point3(0, 1, 0)}});
  const Face face = Face::new_unchecked({}, topology::Shared<geometry::Surface>(folded));
  const FaceSamples s = face_samples(face, 3);
  // In x the patch is 2u(1 - u), whose derivative 2 - 4u is zero at u = 1/2. The rows lie at u =
  // 1/6, 1/2 and 5/6, so the middle three of nine samples go.
  ASSERT_EQ(s.points.size(), 6u);
  ASSERT_EQ(s.normals.size(), 6u);
  for (const Point3& p : s.points) EXPECT_LT(p.x, 0.75 - 1e-9) << "the fold row was kept";
  for (const Vector3& n : s.normals) EXPECT_NEAR(core::magnitude(n), 1.0, 1e-12);
}

TEST(FaceSamples, APlaneFaceIsSampledAlongItsBoundaryWithOutwardNormals) {
  // A plane is unbounded, so the samples are the boundary points themselves.
  const Face bottom = topology::testing::unit_cube().faces[0];
  // The 7 has no effect on this route, since the number of points per edge is fixed.
  const FaceSamples s = face_samples(bottom, 7);
  std::vector<Point3> expected;
  bottom.for_each_walked_edge([&](const Edge& e) {
    for (const Point3& p : sample_edge_points(e, 8)) expected.push_back(p);
  });
  // Four edges with 9 points each; every corner is counted twice.
  ASSERT_EQ(expected.size(), 36u);
  // This holds without a tolerance because the edge points are stored unchanged instead of being
  // projected onto the plane.
  EXPECT_EQ(s.points, expected);
  ASSERT_EQ(s.normals.size(), 36u);
  for (const Vector3& n : s.normals) {
    EXPECT_NEAR(n.x, 0.0, 1e-12);
    EXPECT_NEAR(n.y, 0.0, 1e-12);
    EXPECT_NEAR(n.z, -1.0, 1e-12);
  }
  // Reversing the face must flip the normals on this route too, where the sign comes from
  // inverting the surface copy and not from negating each normal.
  for (const Vector3& n : face_samples(bottom.inverse(), 7).normals) EXPECT_NEAR(n.z, 1.0, 1e-12);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
