#include "kernel/geometry/parameter_boundary.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/geometry/testing/pcurve_test_fixtures.hpp"
#include "kernel/geometry/testing/surface_search_test_fixtures.hpp"
#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::geometry {
namespace {

using core::Matrix4;
using core::Vector4;

const Line<Point2>& uv_line(const ParameterCurve& pc) { return std::get<Line<Point2>>(pc.curve.kind); }

void expect_uv(const Point2& actual, const Point2& expected, const std::string& what) {
  testing::expect_near(actual, expected, 1e-9, what);
}

// The answer's own surface maps the (u, v) line back onto the segment.
void expect_maps_back(const ParameterCurve& pc, const Line<Point3>& segment, const std::string& what) {
  for (double t : {0.0, 0.25, 0.5, 1.0}) {
    testing::expect_near(pc.evaluate(t), segment.p0 + (segment.p1 - segment.p0) * t, 1e-6, what);
  }
}

// Degree (1, 1) patch over [1, 3] × [0, 0.5] with corner points as given
// (rows follow u).
BsplineSurface<Point3> bilinear(Point3 s00, Point3 s01, Point3 s10, Point3 s11) {
  return BsplineSurface<Point3>(KnotVec::from_vec({1, 1, 3, 3}), KnotVec::from_vec({0, 0, 0.5, 0.5}),
                                {{s00, s01}, {s10, s11}});
}

TEST(LineParameterBoundary, SegmentsOnAPlaneGiveTheLineBetweenTheirEnds) {
  const Plane plane{{1, 0, 0}, {3, 1, 0}, {1, 0.5, 2}};
  const auto at = [&](double u, double v) { return plane.o + (plane.p - plane.o) * u + (plane.q - plane.o) * v; };
  testing::Lcg random(7);
  for (int i = 0; i < 20; ++i) {
    // Ends anywhere in the plane, also far outside its defining points.
    const Point2 a(random.uniform(-5, 5), random.uniform(-5, 5));
    const Point2 b(random.uniform(-5, 5), random.uniform(-5, 5));
    const Line<Point3> segment{at(a.x, a.y), at(b.x, b.y)};
    const auto pc = line_parameter_boundary(segment, plane);
    ASSERT_TRUE(pc.has_value()) << i;
    expect_uv(uv_line(*pc).p0, a, "start");
    expect_uv(uv_line(*pc).p1, b, "end");
    expect_maps_back(*pc, segment, "plane");
  }
  // 2e-6 above the plane is off it.
  const Vector3 n = core::normalize(core::cross(plane.p - plane.o, plane.q - plane.o));
  const Line<Point3> above{at(0.2, 0.3) + n * 2e-6, at(0.8, 0.1) + n * 2e-6};
  EXPECT_FALSE(line_parameter_boundary(above, plane));
}

TEST(LineParameterBoundary, FlatBilinearPatchesInvertTheirPoints) {
  const Point3 o(0, 0, 1);
  const Vector3 e1(2, 0.5, 0), e2(0.3, 1, 0.2);
  const BsplineSurface<Point3> patch = bilinear(o, o + e2, o + e1, o + e1 + e2);
  // (u, v) = (1 + 2α, 0.5β) at o + α e1 + β e2.
  const Line<Point3> segment{o + e1 * 0.25 + e2 * 0.5, o + e1 * 0.75 + e2 * 0.1};
  const auto pc = line_parameter_boundary(segment, patch);
  ASSERT_TRUE(pc.has_value());
  expect_uv(uv_line(*pc).p0, {1.5, 0.25}, "start");
  expect_uv(uv_line(*pc).p1, {2.5, 0.05}, "end");
  expect_maps_back(*pc, segment, "patch");

  // A twisted patch: the segment along its u = 1 edge lies on it, yet the
  // patch is no parallelogram.
  const BsplineSurface<Point3> twisted = bilinear(o, o + e2, o + e1, o + e1 + e2 + Vector3(0, 0, 0.5));
  EXPECT_FALSE(line_parameter_boundary(Line<Point3>{o, o + e2 * 0.5}, twisted));

  // Flat but of degree 2 in u: not recognised.
  const BsplineSurface<Point3> quadratic(KnotVec::bezier_knots(2), KnotVec::bezier_knots(1),
                                         {{o, o + e2}, {o + e1 * 0.5, o + e1 * 0.5 + e2}, {o + e1, o + e1 + e2}});
  EXPECT_FALSE(line_parameter_boundary(segment, quadratic));
}

// A quarter cylinder of radius 2 about z: the rational quarter circle as the
// first row (along v), swept by d = (0, 0, 3) into the second row.
NurbsSurface quarter_cylinder() {
  const double h = testing::kHalfRoot2;
  const std::vector<Vector4> circle = {{2, 0, 0, 1}, {2 * h, 2 * h, 0, h}, {0, 2, 0, 1}};
  std::vector<Vector4> top;
  for (const Vector4& p : circle) top.push_back({p.x, p.y, p.z + 3 * p.w, p.w});
  return NurbsSurface(KnotVec::bezier_knots(1), KnotVec::bezier_knots(2), {circle, top});
}

TEST(LineParameterBoundary, RationalExtrusionsTakeSegmentsAlongTheSweep) {
  const NurbsSurface cylinder = quarter_cylinder();
  // The profile point at v = 0.5 is (√2, √2, 0).
  const Point3 foot = cylinder.evaluate(0.0, 0.5);
  const Line<Point3> ruling{foot + Vector3(0, 0, 0.6), foot + Vector3(0, 0, 2.4)};
  const auto pc = line_parameter_boundary(ruling, cylinder);
  ASSERT_TRUE(pc.has_value());
  expect_uv(uv_line(*pc).p0, {0.2, 0.5}, "start");
  expect_uv(uv_line(*pc).p1, {0.8, 0.5}, "end");
  expect_maps_back(*pc, ruling, "ruling");

  // Across the sweep the image is curved: no answer.
  EXPECT_FALSE(line_parameter_boundary(
      Line<Point3>{cylinder.evaluate(0.5, 0.1), cylinder.evaluate(0.5, 0.9)}, cylinder));
}

TEST(LineParameterBoundary, RationalBilinearPatchesFallBackToTheFlatPatchTest) {
  // Two rows of two points, weights 1: an extrusion of its first row, so a
  // diagonal segment fails the sweep test and is found by the patch test.
  const NurbsSurface patch(KnotVec::bezier_knots(1), KnotVec::bezier_knots(1),
                           {{{0, 0, 0, 1}, {0, 2, 0, 1}}, {{3, 0, 0, 1}, {3, 2, 0, 1}}});
  const Line<Point3> diagonal{{0.3, 0.4, 0}, {2.7, 1.0, 0}};
  const auto pc = line_parameter_boundary(diagonal, patch);
  ASSERT_TRUE(pc.has_value());
  expect_uv(uv_line(*pc).p0, {0.1, 0.2}, "start");
  expect_uv(uv_line(*pc).p1, {0.9, 0.5}, "end");
  expect_maps_back(*pc, diagonal, "diagonal");
}

// The cylinder x² + y² = 1, 0 ≤ z ≤ 2, as a revolved line.
RevolutedCurve line_cylinder(bool orientation, const Matrix4& placement = Matrix4::identity()) {
  return RevolutedCurve{RevolutionSurface{Curve(Line<Point3>{{1, 0, 0}, {1, 0, 2}}),
                                          Revolution{{0, 0, 0}, {0, 0, 1}}},
                        placement, orientation};
}

TEST(LineParameterBoundary, RulingsOfARevolvedLineHaveAConstantAngle) {
  for (const bool orientation : {true, false}) {
    for (int which = 0; which < 3; ++which) {
      const Matrix4 m = testing::placement(which);
      const std::string what = testing::placement_name(which) + (orientation ? "" : " exchanged");
      const RevolutedCurve cylinder = line_cylinder(orientation, m);
      const auto at = [&](double t, double angle) {
        return core::transform_point(m, Point3(std::cos(angle), std::sin(angle), 2 * t));
      };
      const Line<Point3> ruling{at(0.25, 0.7), at(0.75, 0.7)};
      const auto pc = line_parameter_boundary(ruling, cylinder);
      ASSERT_TRUE(pc.has_value()) << what;
      const Line<Point2>& line = uv_line(*pc);
      const auto entity = [&](const Point2& uv) { return orientation ? uv : Point2(uv.y, uv.x); };
      expect_uv(entity(line.p0), {0.25, 0.7}, what);
      expect_uv(entity(line.p1), {0.75, 0.7}, what);
      expect_maps_back(*pc, ruling, what);

      EXPECT_FALSE(line_parameter_boundary(Line<Point3>{at(0.5, 0.2), at(0.5, 2.0)}, cylinder))
          << what << ": chord";
      EXPECT_FALSE(line_parameter_boundary(Line<Point3>{at(0.5, 0.2), at(0.5, 0.2)}, cylinder))
          << what << ": zero length";
    }
  }
}

TEST(LineParameterBoundary, BoundaryOfTheRationalFormCarriesTheProfileAtAngleZero) {
  // A revolved cone profile: the segment is the profile itself, found by the
  // samples or, failing them, on row 0 of the rational form.
  const RevolutedCurve cone{RevolutionSurface{Curve(BsplineCurve<Point3>(
                                                  KnotVec::bezier_knots(1), {{1, 0, 0}, {2, 0, 1}})),
                                              Revolution{{0, 0, 0}, {0, 0, 1}}},
                            Matrix4::identity(), true};
  const Line<Point3> profile{{1, 0, 0}, {2, 0, 1}};
  const auto pc = line_parameter_boundary(profile, cone);
  ASSERT_TRUE(pc.has_value());
  const Line<Point2>& line = uv_line(*pc);
  EXPECT_NEAR(line.p0.x, 0.0, 1e-6);
  EXPECT_NEAR(line.p1.x, 1.0, 1e-6);
  EXPECT_NEAR(std::remainder(line.p0.y, testing::kTwoPi), 0.0, 1e-6);
  EXPECT_NEAR(line.p1.y - line.p0.y, 0.0, 1e-6);
  expect_maps_back(*pc, profile, "profile");
}

TEST(LineParameterBoundary, SpheresToriAndTsplinesAreNeverRecognised) {
  const Line<Point3> segment{{0, 0, 0}, {1, 0, 0}};
  const Surface surfaces[] = {testing::test_sphere(true, Matrix4::identity()),
                              testing::test_torus(true, Matrix4::identity()),
                              testing::test_tspline()};
  for (const Surface& s : surfaces) EXPECT_FALSE(line_parameter_boundary(segment, s));
}

}  // namespace
}  // namespace vantorel::kernel::geometry
