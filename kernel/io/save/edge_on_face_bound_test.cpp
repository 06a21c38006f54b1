#include "kernel/io/save/edge_on_face_bound.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/geometry/intersection_curve.hpp"
#include "kernel/geometry/unit_circle.hpp"

namespace vantorel::kernel::io::save {
namespace {

namespace g = geometry;
using core::Point3;
using core::Vector3;
using core::Vector4;

constexpr double kPi = std::numbers::pi;

// The arc about the z axis at radius r and height z from angle a to b.
g::NurbsCurve<Vector4> arc(double r, double z, double a, double b) {
  std::vector<Vector4> points = g::unit_circle_arc(a, b).control_points();
  for (Vector4& h : points) h = {h.x * r, h.y * r, z * h.w, h.w};
  return g::NurbsCurve<Vector4>::new_unchecked(g::unit_circle_arc(a, b).knot_vec(), points);
}

// The rational cylinder r about the z axis from z0 to z1 over the angles
// a to b, rows (P_i, P_i + w_i·V) as an extrusion builds them; `tilt` leans
// every ruling's top sideways by that much in x.
g::Surface ruled_cylinder(double r, double z0, double z1, double a, double b, double tilt = 0.0) {
  const g::NurbsCurve<Vector4> rail = arc(r, z0, a, b);
  std::vector<std::vector<Vector4>> grid;
  for (const Vector4& h : rail.control_points())
    grid.push_back({h, {h.x + tilt * h.w, h.y, h.z + (z1 - z0) * h.w, h.w}});
  return g::NurbsSurface(rail.knot_vec(), g::KnotVec::bezier_knots(1), grid);
}

// The largest distance of 400 points of the curve from the z axis cylinder
// of radius r (from the plane z = z when r is 0): what a bound must cover.
double sampled_distance(const g::Curve& curve, double r, double z) {
  const auto [t0, t1] = curve.parameter_range();
  double worst = 0.0;
  for (int k = 0; k <= 400; ++k) {
    const Point3 p = curve.evaluate(t0 + (t1 - t0) * k / 400.0);
    worst = std::max(worst, r > 0 ? std::abs(std::hypot(p.x, p.y) - r) : std::abs(p.z - z));
  }
  return worst;
}

TEST(EdgeOnFaceBound, ExactEdgesAreProvenAndEveryBoundCoversTheDistance) {
  const g::Surface floor = g::Plane{{0, 0, 2}, {1, 0, 2}, {0, 1, 2}};
  const g::Surface side = ruled_cylinder(2, -1, 6, 0, kPi / 2);
  const g::Surface whole_side = ruled_cylinder(2, -1, 6, 0, 2 * kPi);
  const g::Surface leaning = ruled_cylinder(2, -1, 6, 0, kPi / 2, 1e-3);
  const struct Case {
    const char* name;
    g::Curve curve;
    const g::Surface* surface;
    double r, z;   // the closed form of the surface: cylinder r, else plane z
    bool proven;   // within 1e-12 of the face
  } cases[] = {
      {"line in the plane", g::Line<Point3>{{0, 0, 2}, {5, 3, 2}}, &floor, 0, 2, true},
      {"arc in the plane", arc(2, 2, 0, 1), &floor, 0, 2, true},
      {"arc above the plane", arc(2, 2.003, 0, 1), &floor, 0, 2, false},
      {"tilted line", g::Line<Point3>{{0, 0, 2}, {5, 3, 2.01}}, &floor, 0, 2, false},
      {"circle on the cylinder", arc(2, 0, 0, kPi / 2), &side, 2, 0, true},
      {"part of the circle", arc(2, 5, 0.3, 1.1), &side, 2, 0, true},
      {"whole circle on the whole side", arc(2, 0, 0, 2 * kPi), &whole_side, 2, 0, true},
      {"ruling", g::Line<Point3>{{2, 0, 0}, {2, 0, 5}}, &side, 2, 0, true},
      {"wider circle", arc(2.004, 0, 0, kPi / 2), &side, 2, 0, false},
      {"slanted line", g::Line<Point3>{{2, 0, 0}, {1.99, 0.2, 5}}, &side, 2, 0, false},
      {"circle on leaning rulings", arc(2, 0, 0, kPi / 2), &leaning, 2, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FaceForm form = face_form(*c.surface);
    ASSERT_FALSE(std::holds_alternative<std::monostate>(form));
    const std::optional<double> bound = edge_on_face_bound(c.curve, form);
    ASSERT_TRUE(bound);
    EXPECT_GE(*bound, sampled_distance(c.curve, c.r, c.z));
    if (c.proven) {
      EXPECT_LE(*bound, 1e-12);
    } else {
      EXPECT_GT(*bound, 1e-9);
    }
  }
}

TEST(EdgeOnFaceBound, CurvesAndSurfacesWithoutAClosedFormAreLeftToMeasurement) {
  const g::Surface floor = g::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const g::Surface side = ruled_cylinder(2, -1, 6, 0, kPi / 2);
  // An intersection curve is written as its leader, which the writer reads
  // itself; a torus is of no known form here.
  const g::Curve crossing =
      g::IntersectionCurve(floor, side, g::Curve(g::Line<Point3>{{2, 0, 0}, {0, 2, 0}}));
  EXPECT_FALSE(edge_on_face_bound(crossing, face_form(side)));
  const g::Surface torus = g::ToroidalSurface{};
  EXPECT_TRUE(std::holds_alternative<std::monostate>(face_form(torus)));
  // Unequal weights across a row: not an extrusion's rulings.
  const g::NurbsCurve<Vector4> rail = arc(2, 0, 0, kPi / 2);
  std::vector<std::vector<Vector4>> grid;
  for (const Vector4& h : rail.control_points()) grid.push_back({h, {h.x * 2, h.y * 2, 10 * h.w, 2 * h.w}});
  const g::Surface scaled = g::NurbsSurface(rail.knot_vec(), g::KnotVec::bezier_knots(1), grid);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(face_form(scaled)));
}

// Records read from stored body text may be anything: such a curve or
// surface gets no bound and stops nothing, and the writer measures it as
// it always did.
TEST(EdgeOnFaceBound, MalformedSplinesGetNoBoundAndStopNothing) {
  const g::Surface side = ruled_cylinder(2, -1, 6, 0, kPi / 2);
  const FaceForm form = face_form(side);
  const g::NurbsCurve<Vector4> good = arc(2, 0, 0, kPi / 2);
  const std::vector<Vector4> points = good.control_points();
  const auto curve = [](std::vector<double> knots, std::vector<Vector4> p) {
    return g::Curve(
        g::NurbsCurve<Vector4>::new_unchecked(g::KnotVec::from_vec(std::move(knots)), std::move(p)));
  };
  std::vector<Vector4> weightless = points;
  weightless[1].w = 0;
  std::vector<Vector4> not_a_number = points;
  not_a_number[1].x = NAN;
  const struct Case {
    const char* name;
    g::Curve curve;
  } cases[] = {
      {"knots too few", curve({0, 0, 1}, points)},
      {"unclamped", curve({0, 0.1, 0.2, 0.8, 0.9, 1}, points)},
      {"open at its end", curve({0, 0, 0, 0.5, 1, 1}, points)},
      {"zero weight", curve({0, 0, 0, 1, 1, 1}, weightless)},
      {"not a number", curve({0, 0, 0, 1, 1, 1}, not_a_number)},
  };
  for (const Case& c : cases) EXPECT_FALSE(edge_on_face_bound(c.curve, form)) << c.name;
  std::vector<std::vector<Vector4>> grid;
  for (const Vector4& h : points) grid.push_back({h, {h.x, h.y, h.z + 7 * h.w, h.w}});
  const g::Surface short_knots = g::NurbsSurface(g::BsplineSurface<Vector4>::new_unchecked(
      g::KnotVec::from_vec({0, 0, 1}), g::KnotVec::bezier_knots(1), grid));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(face_form(short_knots)));
}

}  // namespace
}  // namespace vantorel::kernel::io::save
