#include "kernel/geometry/surface_recognition.hpp"

#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "kernel/geometry/analytic_nurbs.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/nurbs_forms.hpp"
#include "kernel/geometry/tspline_surface.hpp"

namespace vantorel::kernel::geometry {
namespace {

// The bilinear patch with rows [o, q] and [p, p + q − o]: S_u = p − o and
// S_v = q − o, while its control points, read row after row, meet q before p.
BsplineSurface<Point3> bilinear(const Point3& o, const Point3& p, const Point3& q) {
  return BsplineSurface<Point3>(KnotVec::bezier_knots(1), KnotVec::bezier_knots(1),
                                {{o, q}, {p, p + (q - o)}});
}

std::optional<Plane> plane_of(const Surface& surface) {
  const auto result = recognize_analytic(surface);
  if (!result || !std::holds_alternative<Plane>(*result)) return std::nullopt;
  return std::get<Plane>(*result);
}

TEST(RecognizeAnalytic, BsplinePlanesAreOrientedLikeTheSurfaceNotLikeThePoints) {
  const Point3 o(1, 1, 0), p(3, 1, 0), q(1, 2, 1);
  // The points give the plane (o, q, p), whose normal opposes S_u × S_v.
  const auto along = plane_of(bilinear(o, p, q));
  ASSERT_TRUE(along);
  EXPECT_EQ(*along, (Plane{o, p, q}));
  // The same points with u and v exchanged: now the points' order agrees.
  const auto against = plane_of(bilinear(o, q, p));
  ASSERT_TRUE(against);
  EXPECT_EQ(*against, (Plane{o, q, p}));
}

TEST(RecognizeAnalytic, BsplinesOffAPlaneOrOnALineAreNothing) {
  EXPECT_FALSE(recognize_analytic(bilinear({0, 0, 0}, {1, 0, 0}, {2, 0, 0})));
  BsplineSurface<Point3> bent = bilinear({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  bent.control_point_mut(1, 1) += Vector3(0, 0, 1e-3);
  EXPECT_FALSE(recognize_analytic(bent));
}

TEST(RecognizeAnalytic, StoredPlanesAndNurbsSurfacesKeepTheirOwnAnswers) {
  const Plane plane{{0, 0, 0}, {2, 0, 0}, {0, 0, 3}};
  EXPECT_EQ(plane_of(plane), plane);
  const NurbsSurface flat = bspline_surface_to_nurbs(bilinear({1, 1, 0}, {3, 1, 0}, {1, 2, 1}));
  EXPECT_EQ(plane_of(flat), plane_of(bilinear({1, 1, 0}, {3, 1, 0}, {1, 2, 1})));
}

// The half circle of radius 2 about (0, 0, 1) in the xz-plane, from the top
// through +x to the bottom, revolved about the z axis.
RevolutedCurve revolved_half_circle(const Matrix4& placement, bool orientation) {
  const auto sphere = nurbs_surface_from_sphere(Sphere{{0, 0, 1}, 2});
  const Curve meridian = sphere->column_curve(0);
  return RevolutedCurve{RevolutionSurface{meridian, Revolution{{0, 0, -4}, {0, 0, 1}}}, placement,
                        orientation};
}

TEST(RecognizeAnalytic, RevolvedHalfCircleIsASphereThroughSimilarPlacements) {
  const auto local = recognize_analytic(revolved_half_circle(Matrix4::identity(), true));
  ASSERT_TRUE(local && std::holds_alternative<SphericalPatch>(*local));
  const SphericalPatch& a = std::get<SphericalPatch>(*local);
  EXPECT_NEAR(distance(a.center, {0, 0, 1}), 0.0, 1e-13);
  EXPECT_NEAR(a.radius, 2.0, 1e-13);
  EXPECT_NEAR(distance(Point3() + a.reference, {1, 0, 0}), 0.0, 1e-13);

  const auto doubled = recognize_analytic(revolved_half_circle(Matrix4::from_scale(2.0), true));
  ASSERT_TRUE(doubled && std::holds_alternative<SphericalPatch>(*doubled));
  EXPECT_NEAR(std::get<SphericalPatch>(*doubled).radius, 4.0, 1e-12);
  EXPECT_NEAR(distance(std::get<SphericalPatch>(*doubled).center, {0, 0, 2}), 0.0, 1e-12);

  EXPECT_FALSE(recognize_analytic(
      revolved_half_circle(Matrix4::from_nonuniform_scale(2, 1, 1), true)));
  EXPECT_FALSE(recognize_analytic(revolved_half_circle(Matrix4::identity(), false)));
}

TEST(RecognizeAnalytic, OtherRevolutionsAndStoredSpheresToriAndTsplinesAreNothing) {
  const Curve segment = Line<Point3>{{1, 0, 0}, {1, 0, 2}};
  EXPECT_FALSE(recognize_analytic(
      RevolutedCurve{RevolutionSurface{segment, Revolution{{0, 0, 0}, {0, 0, 1}}}}));
  EXPECT_FALSE(recognize_analytic(SphericalSurface{Sphere{{0, 0, 0}, 1}}));
  EXPECT_FALSE(recognize_analytic(ToroidalSurface{Torus{{0, 0, 0}, 2, 1}}));
  EXPECT_FALSE(recognize_analytic(TsplineSurface(Tmesh(std::vector<TmeshControlPointHandle>{}))));
}

// recognize_plane answers exactly what recognize_analytic does about planes,
// rational planes among them, and nothing for what it finds to be another
// form.
TEST(RecognizePlane, AgreesWithTheFullRecognition) {
  const Curve radial = Line<Point3>{{1, 0, 0}, {2, 0, 0}};
  const Curve upright = Line<Point3>{{1, 0, 0}, {1, 0, 2}};
  const Revolution about_z{{0, 0, 0}, {0, 0, 1}};
  BsplineSurface<Point3> bent = bilinear({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  bent.control_point_mut(1, 1) += Vector3(0, 0, 1e-3);
  struct Case {
    const char* what;
    Surface surface;
    bool plane;
  } cases[] = {
      {"stored plane", Plane{{0, 0, 0}, {2, 0, 0}, {0, 0, 3}}, true},
      {"flat B-spline", bilinear({1, 1, 0}, {3, 1, 0}, {1, 2, 1}), true},
      {"flat B-spline, directions exchanged", bilinear({1, 1, 0}, {1, 2, 1}, {3, 1, 0}), true},
      {"bent B-spline", bent, false},
      {"flat NURBS", bspline_surface_to_nurbs(bilinear({1, 1, 0}, {3, 1, 0}, {1, 2, 1})), true},
      {"rational annulus",
       *surface_to_nurbs(RevolutedCurve{RevolutionSurface{radial, about_z}}), true},
      {"rational cylinder",
       *surface_to_nurbs(RevolutedCurve{RevolutionSurface{upright, about_z}}), false},
      {"rational sphere", *nurbs_surface_from_sphere(Sphere{{0, 0, 1}, 2}), false},
      {"revolved half circle", revolved_half_circle(Matrix4::identity(), true), false},
      {"stored sphere", SphericalSurface{Sphere{{0, 0, 0}, 1}}, false},
  };
  for (const Case& c : cases) {
    const std::optional<Plane> plane = recognize_plane(c.surface);
    EXPECT_EQ(plane, plane_of(c.surface)) << c.what;
    EXPECT_EQ(plane.has_value(), c.plane) << c.what;
  }
}

}  // namespace
}  // namespace vantorel::kernel::geometry
