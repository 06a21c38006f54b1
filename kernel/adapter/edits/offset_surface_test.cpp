#include "kernel/adapter/edits/offset_surface.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/cancel/cancel.hpp"
#include "kernel/geometry/bspline_interpolation.hpp"
#include "kernel/geometry/transformed.hpp"
#include "kernel/geometry/unit_circle.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Matrix4;
using core::Point3;
using core::Vector3;
using core::Vector4;
using geometry::KnotVec;
using geometry::Surface;

double axis_distance(const Point3& p) { return std::hypot(p.x, p.y); }

// A quarter of the cylinder of radius r about the z axis, 0 ≤ z ≤ 10, as an
// exact rational patch: u runs along the arc from +x to +y, v up the axis, so
// the surface normal points away from the axis.
Surface quarter_cylinder(double r) {
  const double w = std::sqrt(0.5);
  const Point3 arc[3] = {{r, 0, 0}, {r, r, 0}, {0, r, 0}};
  const double weights[3] = {1, w, 1};
  std::vector<std::vector<Vector4>> rows;
  for (int i = 0; i < 3; ++i) {
    rows.emplace_back();
    for (const double z : {0.0, 10.0})
      rows.back().emplace_back(arc[i].x * weights[i], arc[i].y * weights[i], z * weights[i],
                               weights[i]);
  }
  return Surface(geometry::NurbsSurface(KnotVec::from_vec({0, 0, 0, 1, 1, 1}),
                                        KnotVec::from_vec({0, 0, 1, 1}), rows));
}

// The cylinder of radius 5 about the z axis as the revolution of a straight
// profile, placed by `placement`; its surface normal points towards the axis.
Surface revolved_cylinder(const Matrix4& placement) {
  geometry::RevolutedCurve revolution{
      geometry::RevolutionSurface{geometry::Curve(geometry::Line<Point3>{{5, 0, 0}, {5, 0, 10}}),
                                  geometry::Revolution{{0, 0, 0}, {0, 0, 1}}}};
  revolution.transform = placement;
  return Surface(revolution);
}

// As the fitting tests' sheet: a flat half and a half turned up by 0.5 rad,
// meeting along a triple knot at u = 0.5.
Surface folded_sheet() {
  std::vector<std::vector<Point3>> rows;
  for (int i = 0; i < 7; ++i) {
    const double s = i / 3.0;
    const Point3 p = s <= 1.0 ? Point3(s, 0, 0)
                              : Point3(1 + (s - 1) * std::cos(0.5), 0, (s - 1) * std::sin(0.5));
    rows.push_back({p, p + Vector3(0, 1, 0)});
  }
  return Surface(
      geometry::BsplineSurface<Point3>(KnotVec::from_vec({0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1}),
                                       KnotVec::from_vec({0, 0, 1, 1}), rows));
}

TEST(OffsetSurface, PlaneMovesExactlyAlongItsOwnNormal) {
  const geometry::Plane plane{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};  // normal +z
  const auto r = offset_face_surface(Surface(plane), -1.0, 2.0, 10.0, 0, std::nullopt, 1e-5);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r.value().deviation, 0.0);
  const auto* moved = std::get_if<geometry::Plane>(&r.value().surface.kind);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(*moved, (geometry::Plane{{0, 0, 3}, {1, 0, 3}, {0, 1, 3}}));
}

// A rigid revolution keeps its axis and gets a straight offset profile from
// the first 17 samples; a scaled one is fitted instead, and both end up on
// the cylinder of radius 6.
TEST(OffsetSurface, RevolvedCylinderGrowsByTheOffset) {
  const Matrix4 placements[] = {Matrix4::identity(),
                                Matrix4::from_axis_angle(Vector3(0, 0, 1), 0.3)};
  for (const Matrix4& placement : placements) {
    // The face faces away from the axis, against the surface normal.
    const auto r =
        offset_face_surface(revolved_cylinder(placement), -1.0, -1.0, 20.0, 3, std::nullopt, 1e-5);
    ASSERT_TRUE(r.has_value()) << r.error();
    const auto* rev = std::get_if<geometry::RevolutedCurve>(&r.value().surface.kind);
    ASSERT_NE(rev, nullptr);
    EXPECT_LT(r.value().deviation, 1e-12);
    EXPECT_NE(std::get_if<geometry::BsplineCurve<Point3>>(&rev->entity.curve.kind), nullptr);
    for (double t = 0; t <= 1.0; t += 0.05)
      for (double v = 0; v < 6.2; v += 0.7)
        EXPECT_NEAR(axis_distance(r.value().surface.evaluate(t, v)), 6.0, 1e-9) << t << " " << v;
  }
}

TEST(OffsetSurface, ScaledRevolutionIsFittedOnTheOffset) {
  // Placed by a uniform scale of 2: the radius-5 profile makes a radius-10
  // cylinder, which offsets to radius 11.
  const auto r = offset_face_surface(revolved_cylinder(Matrix4::from_scale(2.0)), -1.0, -1.0, 30.0,
                                     3, ParameterBox{0, 1, 0, 1.5}, 1e-5);
  ASSERT_TRUE(r.has_value()) << r.error();
  const auto* fit = std::get_if<geometry::BsplineSurface<Point3>>(&r.value().surface.kind);
  ASSERT_NE(fit, nullptr);
  const double tolerance = 30.0 * 1e-5;
  EXPECT_LE(r.value().deviation, tolerance);
  for (double u = 0; u <= 1.0; u += 0.04)
    for (double v = 0; v <= 1.5; v += 0.04)
      EXPECT_NEAR(axis_distance(fit->evaluate(u, v)), 11.0, tolerance) << u << " " << v;
}

// A quarter of the torus about the z axis, spine radius R, tube radius r,
// as the product of two exact quarter arcs: u round the tube from the
// outside up to the top, v round the axis; the surface normal points into
// the tube.
Surface quarter_torus(double major, double minor) {
  const double w = std::sqrt(0.5);
  const Point3 tube[3] = {{major + minor, 0, 0}, {major + minor, 0, minor}, {major, 0, minor}};
  std::vector<std::vector<Vector4>> rows;
  for (int i = 0; i < 3; ++i) {
    rows.emplace_back();
    const Point3& q = tube[i];
    const Point3 turn[3] = {{q.x, 0, q.z}, {q.x, q.x, q.z}, {0, q.x, q.z}};
    for (int j = 0; j < 3; ++j) {
      const double weight = (i == 1 ? w : 1.0) * (j == 1 ? w : 1.0);
      rows.back().emplace_back(turn[j].x * weight, turn[j].y * weight, turn[j].z * weight, weight);
    }
  }
  return Surface(geometry::NurbsSurface(KnotVec::from_vec({0, 0, 0, 1, 1, 1}),
                                        KnotVec::from_vec({0, 0, 0, 1, 1, 1}), rows));
}

// The quarter cylinder squeezed to an ellipse (x halved): its rows are no
// circles, so its offset is fitted.
Surface quarter_ellipse() {
  Surface s = quarter_cylinder(5.0);
  auto& nurbs = std::get<geometry::NurbsSurface>(s.kind);
  std::vector<std::vector<Vector4>> rows = nurbs.control_points();
  for (auto& row : rows)
    for (Vector4& h : row) h.x *= 0.5;
  return Surface(geometry::NurbsSurface(nurbs.u_knot_vec(), nurbs.v_knot_vec(), rows));
}

// A round's cylinder or torus moved by a distance is the cylinder or torus
// of the radius moved by it, kept as an exact rational patch whose points
// lie on it to the rounding (a fitted spline lay 1e-7 of the size off and
// measured a shelled enclosure 7.9e-6 low); a rational patch that is no
// circle in either direction is still fitted within the fit tolerance.
TEST(OffsetSurface, RationalCylindersAndToriOffsetToConcentricOnes) {
  struct Case {
    const char* name;
    Surface surface;
    double sign, distance;
    std::function<double(const Point3&)> off;  // distance from the offset
  };
  const auto tube = [](double major, double minor) {
    return [=](const Point3& p) { return std::hypot(axis_distance(p) - major, p.z) - minor; };
  };
  const Case cases[] = {
      {"cylinder r 5 grown 1", quarter_cylinder(5.0), 1.0, -1.0,
       [](const Point3& p) { return axis_distance(p) - 6.0; }},
      {"cylinder r 5 shrunk 2", quarter_cylinder(5.0), 1.0, 2.0,
       [](const Point3& p) { return axis_distance(p) - 3.0; }},
      {"cylinder r 5 used from inside, shrunk 1", quarter_cylinder(5.0), -1.0, -1.0,
       [](const Point3& p) { return axis_distance(p) - 4.0; }},
      // The torus's surface normal points into its tube.
      {"torus 20 r 6 shrunk 2", quarter_torus(20.0, 6.0), -1.0, 2.0, tube(20.0, 4.0)},
      {"torus 10 r 3 grown 1", quarter_torus(10.0, 3.0), -1.0, -1.0, tube(10.0, 4.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = offset_face_surface(c.surface, c.sign, c.distance, 40.0, 4, std::nullopt, 1e-7);
    ASSERT_TRUE(r.has_value()) << r.error();
    ASSERT_NE(std::get_if<geometry::NurbsSurface>(&r.value().surface.kind), nullptr);
    EXPECT_LE(r.value().deviation, 1e-12);
    for (double u = 0; u <= 1.0; u += 0.01)
      for (double v = 0; v <= 1.0; v += 0.1)
        EXPECT_NEAR(c.off(r.value().surface.evaluate(u, v)), 0.0, 1e-12);
  }
  const double size = 20.0, tolerance = std::max(size * 1e-5, 1e-4);
  const auto r = offset_face_surface(quarter_ellipse(), 1.0, -1.0, size, 4, std::nullopt, 1e-5);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_NE(std::get_if<geometry::BsplineSurface<Point3>>(&r.value().surface.kind), nullptr);
  EXPECT_LE(r.value().deviation, tolerance);
  EXPECT_GT(r.value().deviation, 0.0);
}

// The arc of radius r about (cx, 0, cz) in the xz plane from angle a to b
// (radians, counter-clockwise seen from −y), turned about the z axis.
Surface turned_arc(double cx, double cz, double r, double a, double b) {
  const Matrix4 placement =
      Matrix4::from_cols({r, 0, 0, 0}, {0, 0, r, 0}, {0, -1, 0, 0}, {cx, 0, cz, 1});
  return geometry::RevolutedCurve{geometry::RevolutionSurface{
      geometry::transformed(geometry::Curve(geometry::unit_circle_arc(a, b)), placement),
      geometry::Revolution{{0, 0, 0}, {0, 0, 1}}}};
}

// A turned arc (a round's ring face along a curved edge, a barrel whose
// centre lies across the axis) moved by a distance is the concentric arc
// turned, its radius moved by it: exact, where a fitted profile strayed 2e-5
// from the offset. Moved past its radius towards its centre it folds.
TEST(OffsetSurface, TurnedArcsOffsetToConcentricArcs) {
  constexpr double kPi = std::numbers::pi;
  struct Case {
    const char* name;
    double cx, cz, r, a, b;
    double sign, distance;
    double radius;  // of the moved arc
  };
  const Case cases[] = {
      // The arcs run counter-clockwise, so the surface normal points to
      // their centre; a face with the material inside the arc uses it
      // turned (sign −1). A round r 5 under a corner of radius 10: centre
      // circle 5, the tube's lower outer quarter.
      {"ring tube 5 shrunk 2", 5, 5, 5, -kPi / 2, 0, -1, 2, 3},
      {"ring tube 5 grown 1.5", 5, 5, 5, -kPi / 2, 0, -1, -1.5, 6.5},
      {"ring tube 4 used from outside, shrunk 1", 12, 4, 4, 0, kPi / 2, 1, -1, 3},
      // Bulging 5 over 30 from r 15: radius 25 about x = −5.
      {"barrel bulging 5 shrunk 1", -5, 15, 25, -std::asin(0.6), std::asin(0.6), -1, 1, 24},
      {"barrel bulging 2 shrunk 2", -40.25, 15, 57.25, -std::asin(15 / 57.25),
       std::asin(15 / 57.25), -1, 2, 55.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = offset_face_surface(turned_arc(c.cx, c.cz, c.r, c.a, c.b), c.sign, c.distance,
                                       60.0, 3, std::nullopt, 1e-7);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_TRUE(r.value().exact);
    EXPECT_LE(r.value().deviation, 1e-12);
    const auto* turned = std::get_if<geometry::RevolutedCurve>(&r.value().surface.kind);
    ASSERT_NE(turned, nullptr);
    EXPECT_NE(std::get_if<geometry::NurbsCurve<Vector4>>(&turned->entity.curve.kind), nullptr);
    for (double u = 0; u <= 1.0; u += 0.05)
      for (double v = 0; v <= 6.2; v += 0.5) {
        const Point3 p = r.value().surface.evaluate(u, v);
        EXPECT_NEAR(std::hypot(axis_distance(p) - c.cx, p.z - c.cz), c.radius, 1e-12);
      }
  }
  const auto folded =
      offset_face_surface(turned_arc(5, 5, 2, -kPi / 2, 0), -1.0, 3.0, 20.0, 3, std::nullopt, 1e-7);
  ASSERT_FALSE(folded.has_value());
  EXPECT_NE(folded.error().find("folds over"), std::string::npos) << folded.error();
}

// Past the radius of curvature the offset of a cylinder folds over; a sphere
// offset past its centre turns inside out in both directions and does not.
TEST(OffsetSurface, FoldOverIsFoundWhereOneCurvatureIsExceeded) {
  const auto folded =
      offset_face_surface(quarter_cylinder(5.0), 1.0, 6.0, 20.0, 7, std::nullopt, 1e-5);
  ASSERT_FALSE(folded.has_value());
  EXPECT_EQ(folded.error(),
            "face 7: the thickness (6.000 mm) is larger than the face's radius of curvature "
            "(5.000 mm) near (5.000, 0.000, 0.000) (the offset folds over)");

  const Surface sphere = geometry::SphericalSurface{geometry::Sphere{{0, 0, 0}, 5.0}};
  const auto inverted =
      offset_face_surface(sphere, 1.0, 6.0, 20.0, 7, ParameterBox{0.8, 2.3, 0.2, 1.4}, 1e-5);
  ASSERT_TRUE(inverted.has_value()) << inverted.error();
  EXPECT_NEAR(core::magnitude(inverted.value().surface.evaluate(1.5, 0.8).to_vec()), 1.0, 2e-4);
}

// The mean normal on the crease puts the fit's crease point off both offset
// halves by d·(1 − cos(θ/2)); a small offset keeps that within the tolerance.
TEST(OffsetSurface, CreaseStaysSharpWithATripleKnot) {
  const double distance = 0.001;
  const auto r = offset_face_surface(folded_sheet(), 1.0, distance, 3.0, 2, std::nullopt, 1e-5);
  ASSERT_TRUE(r.has_value()) << r.error();
  const auto* fit = std::get_if<geometry::BsplineSurface<Point3>>(&r.value().surface.kind);
  ASSERT_NE(fit, nullptr);
  const auto [values, multiplicities] = fit->u_knot_vec().to_values_and_multiplicities();
  const auto at = std::find(values.begin(), values.end(), 0.5);
  ASSERT_NE(at, values.end());
  EXPECT_EQ(multiplicities[static_cast<std::size_t>(at - values.begin())], 3u);
  // The flat half moves along its normal, −z for this patch (S_u × S_v = +z
  // and the offset goes against it), within the fit tolerance.
  for (double u = 0; u <= 0.5; u += 0.05)
    EXPECT_NEAR(fit->evaluate(u, 0.5).z, -distance, 1e-4) << u;
  // Sharp: the fit's u tangent turns by the fold angle across the knot.
  const Vector3 before = fit->evaluate_derivative(1, 0, 0.5 - 1e-9, 0.5);
  const Vector3 after = fit->evaluate_derivative(1, 0, 0.5 + 1e-9, 0.5);
  EXPECT_NEAR(
      std::acos(core::dot(before, after) / core::magnitude(before) / core::magnitude(after)), 0.5,
      1e-3);
}

// A curved profile offset towards its centre of curvature beyond its radius
// reverses its direction; offset the other way it stays on the grown tube.
TEST(OffsetSurface, CurvedProfileFoldsWhenOffsetPastItsRadius) {
  std::vector<double> t;
  std::vector<Point3> points;
  for (int i = 0; i <= 16; ++i) {
    const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 16;
    t.push_back(i / 16.0);
    points.emplace_back(3 + std::cos(a), 0, std::sin(a));  // the outer half of a tube
  }
  auto profile = geometry::interpolate_bspline_curve(t, points);
  ASSERT_TRUE(profile.has_value());
  const Surface tube = geometry::RevolutedCurve{geometry::RevolutionSurface{
      geometry::Curve(profile.value()), geometry::Revolution{{0, 0, 0}, {0, 0, 1}}}};
  // Which side the surface normal takes decides the sign that folds.
  const auto inward = offset_face_surface(tube, 1.0, 2.0, 10.0, 5, std::nullopt, 1e-5);
  const auto outward = offset_face_surface(tube, 1.0, -2.0, 10.0, 5, std::nullopt, 1e-5);
  ASSERT_NE(inward.has_value(), outward.has_value());
  const auto& failed = inward.has_value() ? outward : inward;
  const auto& grown = inward.has_value() ? inward : outward;
  EXPECT_EQ(failed.error(),
            "face 5: the thickness is larger than the face's radius of curvature (the offset "
            "folds over)");
  for (double u = 0.05; u < 1.0; u += 0.1) {
    const Point3 p = grown.value().surface.evaluate(u, 1.0);
    EXPECT_NEAR(std::hypot(axis_distance(p) - 3.0, p.z), 3.0, 1e-3) << u;
  }
}

// The fitting path polls the cancel flag; a plane and a profile have no
// checkpoint and finish.
TEST(OffsetSurface, FittingStopsAtARaisedCancelFlag) {
  const CancelToken token = CancelToken::make();
  token.cancel();
  const CancelScope scope(token);
  EXPECT_THROW(
      (void)offset_face_surface(quarter_ellipse(), 1.0, -1.0, 20.0, 4, std::nullopt, 1e-5),
      Cancelled);
  EXPECT_TRUE(offset_face_surface(revolved_cylinder(Matrix4::identity()), -1.0, -1.0, 20.0, 3,
                                  std::nullopt, 1e-5)
                  .has_value());
}

}  // namespace
}  // namespace vantorel::kernel::adapter
