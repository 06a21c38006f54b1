#include "kernel/solid/classify/interior_point.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "kernel/meshing/face_mesh_cache.hpp"
#include "kernel/solid/loops_store/preparation.hpp"
#include "kernel/topology/coplanar.hpp"
#include "kernel/topology/test_solids.hpp"

namespace vantorel::kernel::solid {
namespace {

using topology::testing::build_shell;

TEST(FaceInteriorPoint, PlanarFaceWithAHoleAnswersInsideTheMaterial) {
  const std::vector<Point3> points{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0},
                                   {1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}};
  const double tol = 1e-3;
  for (const bool forward : {true, false}) {
    auto faces = build_shell(points, {{{0, 1, 2, 3}, {4, 7, 6, 5}}}).faces;
    if (!forward) faces[0].invert();
    const WorkingFace face = make_working_faces(faces)[0];
    const Point3 p = face_interior_point({}, tol, face);
    EXPECT_EQ(p.z, 0.0);
    const bool in_outer = p.x > tol && p.x < 4 - tol && p.y > tol && p.y < 4 - tol;
    const bool in_hole = p.x > 1 - tol && p.x < 3 + tol && p.y > 1 - tol && p.y < 3 + tol;
    EXPECT_TRUE(in_outer && !in_hole) << forward << " " << p.x << " " << p.y;
  }
}

TEST(FaceInteriorPoint, CurvedFaceAnswersASurfacePointInside) {
  const topology::testing::Cylinder c = topology::testing::closed_cylinder(2.0, 3.0);
  const WorkingFace side = make_working_faces(std::vector<topology::Face>{c.faces[2]})[0];
  const Point3 p = face_interior_point({}, 1e-3, side);
  EXPECT_NEAR(std::hypot(p.x, p.y), 2.0, 1e-9);
  EXPECT_GT(p.y, 0.0);  // the +y half
  EXPECT_GT(p.z, 0.0);
  EXPECT_LT(p.z, 3.0);
}

TEST(FaceInteriorPoint, FacesWithoutEdgesAnswerTheirMidRangePoint) {
  const WorkingFace ball = WorkingFace::new_unchecked(
      {}, topology::Shared<geometry::Surface>(geometry::SphericalSurface{
              geometry::Sphere{{0, 0, 0}, 2.0}, core::Matrix4::identity(), true}));
  const Point3 p = face_interior_point({}, 1e-3, ball);
  EXPECT_NEAR(core::magnitude(p - Point3(0, 0, 0)), 2.0, 1e-12);
}

// Boundary divisions come from the shared cache once made: the answer from
// remembered divisions is the fresh one bit for bit, and a division made at
// another tolerance is never taken for this one.
TEST(FaceInteriorPoint, RememberedDivisionsAnswerTheFreshPointBitForBit) {
  const topology::testing::Cylinder c = topology::testing::closed_cylinder(2.0, 3.0);
  const std::vector<WorkingFace> faces = make_working_faces(c.faces);
  auto same_bits = [](const Point3& a, const Point3& b) {
    return std::memcmp(&a, &b, sizeof(Point3)) == 0;
  };
  struct Case {
    std::size_t face;  // caps (plane), side −y (scan lines)
    double tol;
    double other_tol;
  };
  for (const Case& k : {Case{0, 1e-3, 0.2}, Case{1, 1e-3, 0.3}, Case{3, 1e-3, 0.7}, Case{3, 0.7, 1e-3}}) {
    const WorkingFace& f = faces[k.face];
    meshing::clear_face_mesh_cache();
    const Point3 fresh = face_interior_point({}, k.tol, f);
    const Point3 remembered = face_interior_point({}, k.tol, f);
    EXPECT_TRUE(same_bits(fresh, remembered)) << k.face << " " << k.tol;
    meshing::clear_face_mesh_cache();
    const Point3 coarse = face_interior_point({}, k.other_tol, f);
    const Point3 after_other = face_interior_point({}, k.tol, f);
    EXPECT_TRUE(same_bits(fresh, after_other)) << k.face << " " << k.tol;
    // The two tolerances give different points, so a shared answer would show.
    EXPECT_FALSE(same_bits(fresh, coarse)) << k.face << " " << k.tol;
  }
  meshing::clear_face_mesh_cache();
}

TEST(ReversedBoundaries, RunBackToFrontWithEveryUseInverted) {
  const std::vector<Point3> points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const WorkingFace face = make_working_faces(build_shell(points, {{{0, 1, 2}}}).faces)[0];
  const auto reversed = reversed_boundaries(face.boundaries());
  ASSERT_EQ(reversed.size(), 1u);
  const WorkingWire& w = face.boundaries()[0];
  EXPECT_EQ(reversed[0].at(0).id(), w.at(2).id());
  EXPECT_EQ(reversed[0].at(0).orientation(), !w.at(2).orientation());
}

}  // namespace
}  // namespace vantorel::kernel::solid
