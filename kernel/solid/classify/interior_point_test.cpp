#include "kernel/solid/classify/interior_point.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "kernel/meshing/face_mesh_cache.hpp"
#include "kernel/solid/intersection/boolean_curve.hpp"
#include "kernel/solid/loops_store/preparation.hpp"
#include "kernel/solid/loops_store/testing/test_edges.hpp"
#include "kernel/topology/coplanar.hpp"
#include "kernel/topology/testing/test_solids.hpp"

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

// Panels of a cylinder's side between two heights and two angles, beside
// and across the angle's seam: the seam's points have two angles a whole
// turn apart, and a polygon taking either at random no longer outlines the
// panel. The point must lie on the panel, clear of its sides.
TEST(FaceInteriorPoint, APanelOnOrAcrossTheSeamAnswersAPointOnItself) {
  constexpr double kPi = std::numbers::pi;
  // The cylinder x² + y² = 1 about z, (u, v) = (height, angle), placed
  // turned about z by `turn` so that its seam lies along that angle.
  const auto cylinder = [](double turn) -> geometry::Surface {
    return geometry::RevolutedCurve{
        {geometry::Curve(geometry::Line<Point3>{{1, 0, 0}, {1, 0, 1}}), {{0, 0, 0}, {0, 0, 1}}},
        core::Matrix4::from_axis_angle({0, 0, 1}, turn), true};
  };
  const double t0 = 0.2, t1 = 0.8;
  const struct {
    const char* name;
    double turn, a0, a1;  // the panel's angles in space
  } cases[] = {
      {"a quarter beside the seam", 0, 0, 0.5 * kPi},
      {"a quarter ending at the seam", 0, 1.5 * kPi, 2 * kPi},
      {"three quarters from the seam", 0, 0.5 * kPi, 2 * kPi},
      {"a quarter across the seam", 0, -0.25 * kPi, 0.25 * kPi},
      {"a quarter beside a turned seam", 1.1, 1.1, 1.1 + 0.5 * kPi},
      {"a quarter ending at a turned seam", -2.3, -2.3 - 0.5 * kPi, -2.3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const geometry::Surface surface = cylinder(c.turn);
    const auto at = [](double t, double a) { return Point3(std::cos(a), std::sin(a), t); };
    const topology::Vertex p0(at(t0, c.a0)), p1(at(t1, c.a0)), p2(at(t1, c.a1)), p3(at(t0, c.a1));
    // The arcs at heights t1 and t0, in the surface's own angle.
    const auto arc = [&](const topology::Vertex& from, const topology::Vertex& to, double t, double b0,
                         double b1) {
      return WorkingEdge(from, to,
                         BooleanCurve(geometry::Curve(geometry::ParameterCurve(
                             geometry::UvCurve(geometry::Line<Point2>{{t, b0 - c.turn}, {t, b1 - c.turn}}),
                             surface))));
    };
    const WorkingWire loop{testing::line(p0, p1), arc(p1, p2, t1, c.a0, c.a1), testing::line(p2, p3),
                           arc(p3, p0, t0, c.a1, c.a0)};
    for (const bool forward : {true, false}) {
      WorkingFace face = WorkingFace::new_unchecked({forward ? loop : loop.inverse()},
                                                    topology::Shared<geometry::Surface>(surface));
      if (!forward) face.invert();
      const Point3 p = face_interior_point({}, 1e-4, face);
      EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-9);
      EXPECT_GT(p.z, t0 + 0.01);
      EXPECT_LT(p.z, t1 - 0.01);
      // The angle past the panel's first side, within one turn.
      const double past = std::remainder(std::atan2(p.y, p.x) - c.a0 - kPi, 2 * kPi) + kPi;
      EXPECT_GT(past, 0.01) << forward;
      EXPECT_LT(past, c.a1 - c.a0 - 0.01) << forward;
    }
  }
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
