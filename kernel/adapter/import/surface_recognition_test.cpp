/*
 * Checks recognize_analytic_surface from both sides: faces that must turn into an exact plane or
 * cylinder, and faces whose surface must be kept. The first test runs a table of faces, with
 * surfaces as built and reversed, and probes each result through nearest-point searches, so that
 * normals and distances are compared in space and not by parameter. It then opens the result's
 * variant to check the plane's origin or the revolved line's ends. The second test expects none
 * for a bowed edge, a face without wires, a saddle and a sphere.
 */
#include "kernel/adapter/import/surface_recognition.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <variant>
#include <vector>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/testing/patch_test_faces.hpp"
#include "kernel/geometry/surface_normal_model.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::adapter {
namespace {

using namespace testing;

Vector3 normal_near(const Surface& s, const Point3& p) {
  const auto uv = geometry::nearest_parameter(s, p, std::nullopt, 100);
  EXPECT_TRUE(uv);
  // EXPECT_TRUE does not stop the test, so an empty result must not be read here. The zero vector
  // makes the caller's dot product 0, which fails its check as well.
  return uv ? geometry::normal(s, uv->x, uv->y) : Vector3(0, 0, 0);
}

double distance_to(const Surface& s, const Point3& p) {
  const auto uv = geometry::nearest_parameter(s, p, std::nullopt, 100);
  // A failed search counts as infinitely far, so the caller's upper bound fails.
  return uv ? core::distance(s.evaluate(uv->x, uv->y), p) : INFINITY;
}

TEST(RecognizeAnalyticSurface, FlatAndRoundSplinesBecomeExactSurfacesFacingTheSameWay) {
  const double r = 2.0, h = 4.0;
  struct Case {
    const char* name;
    Face face;
    bool cylinder;
    Point3 centre;   // the centre sample
    Vector3 normal;  // the replaced surface's normal there
  };
  const Face flat = bounded_flat_patch();
  const Face round = half_cylinder_face(nurbs_half_cylinder(r, h), r, h);
  // The reversed cases keep the boundaries and turn only the surface, so the expected normal
  // changes sign while the centre sample stays in place.
  const Case cases[] = {
      {"flat patch", flat, false, Point3(0.5, 1.5, 0), Vector3(0, 0, 1)},
      {"flat patch, surface reversed",
       Face::try_new(flat.boundaries(), topology::inverted(flat_patch())).value(), false,
       Point3(0.5, 1.5, 0), Vector3(0, 0, -1)},
      {"half cylinder", round, true, Point3(0, r, h / 2), Vector3(0, 1, 0)},
      {"half cylinder, surface reversed",
       Face::try_new(round.boundaries(), topology::inverted(nurbs_half_cylinder(r, h))).value(),
       true, Point3(0, r, h / 2), Vector3(0, -1, 0)},
  };
  for (const Case& c : cases) {
    const std::optional<Surface> s = recognize_analytic_surface(c.face, 1.0);
    ASSERT_TRUE(s) << c.name;
    const Vector3 n = normal_near(*s, c.centre);
    // A result facing the wrong way would give about −1 here, so this checks direction as well as
    // angle.
    EXPECT_GT(core::dot(n, c.normal), 1.0 - 1e-9) << c.name;
    c.face.for_each_walked_edge([&](const Edge& e) {
      for (const Point3& p : sample_edge_points(e, 8))
        EXPECT_LE(distance_to(*s, p), 1e-6) << c.name;
    });
    if (!c.cylinder) {
      const auto* plane = std::get_if<geometry::Plane>(&s->kind);
      ASSERT_TRUE(plane) << c.name;
      // The origin is the centre sample itself and is not projected or fitted, hence the much
      // tighter bound than for the cylinder.
      EXPECT_LT(core::distance(plane->o, c.centre), 1e-12) << c.name;
      continue;
    }
    const auto* rev = std::get_if<geometry::RevolutedCurve>(&s->kind);
    ASSERT_TRUE(rev) << c.name;
    // The facing is set by the order of the line's ends, so the flag and the transform stay at
    // their defaults in the reversed case too.
    EXPECT_TRUE(rev->orientation) << c.name;
    EXPECT_EQ(rev->transform, core::Matrix4::identity()) << c.name;
    const auto* line = std::get_if<geometry::Line<Point3>>(&rev->entity.curve.kind);
    ASSERT_TRUE(line) << c.name;
    // The line spans the face's axial extent plus 0.1 % at each end, on the
    // side of the centre sample.
    const double lo = std::fmin(line->p0.z, line->p1.z);
    // The ends come in either order, depending on which way the normal had to point, so the
    // smaller and the larger z are compared.
    const double hi = std::fmax(line->p0.z, line->p1.z);
    // With h = 4 the margin is 0.004, so the line runs from −0.004 to 4.004.
    EXPECT_NEAR(lo, -0.001 * h, 1e-6) << c.name;
    EXPECT_NEAR(hi, h + 0.001 * h, 1e-6) << c.name;
    // The centre sample is (0, 2, 2) and the axis is z, so both ends must lie at x = 0, y = 2.
    for (const Point3& p : {line->p0, line->p1}) {
      EXPECT_NEAR(p.x, 0.0, 1e-6) << c.name;
      EXPECT_NEAR(p.y, r, 1e-6) << c.name;
    }
  }
}

TEST(RecognizeAnalyticSurface, KeepsTheSurfaceWhenNothingExactFitsTheFace) {
  // A boundary edge that bows 0.01 out of the flat patch.
  const Point3 a(1, 0, 0), b(1, 3, 0);
  std::vector<Vertex> v{Vertex(Point3(0, 0, 0)), Vertex(a), Vertex(b), Vertex(Point3(0, 3, 0))};
  // The middle control point weighs one half at the curve's midpoint, so a height of 0.02 there
  // lifts the curve by 0.01, far beyond the boundary tolerance of 1e-6. The surface itself is flat
  // and passes the fit; only the boundary test can refuse this face.
  const topology::Curve bow = geometry::BsplineCurve<Point3>(
      geometry::KnotVec::bezier_knots(2), {a, Point3(1, 1.5, 0.02), b});
  const auto line = [](const Vertex& p, const Vertex& q) {
    return Edge(p, q, topology::Curve(geometry::Line<Point3>{p.point(), q.point()}));
  };
  const Face bowed =
      Face::try_new({Wire{line(v[0], v[1]), Edge(v[1], v[2], bow), line(v[2], v[3]),
                          line(v[3], v[0])}},
                    flat_patch())
          .value();
  // Without wires a face has no parameter box.
  const Face wireless = Face::new_unchecked({}, topology::Shared<Surface>(flat_patch()));
  // Bent in two directions: a saddle fits neither a plane nor a cylinder.
  const Face saddle = polygon_face(
      {Point3(0, 0, 0), Point3(1, 0, 0.5), Point3(1, 1, 0), Point3(0, 1, 0.5)},
      geometry::BsplineSurface<Point3>(
          geometry::KnotVec::bezier_knots(1), geometry::KnotVec::bezier_knots(1),
          {{Point3(0, 0, 0), Point3(0, 1, 0.5)}, {Point3(1, 0, 0.5), Point3(1, 1, 0)}}));
  // Round in both directions: the fit finds a sphere, which is not taken.
  const Face sphere = parameter_rectangle(
      geometry::SphericalSurface{geometry::Sphere{Point3(0, 0, 0), 2.0}}, 1.0, 2.0, 0.0, 1.0);
  const std::pair<const char*, const Face*> cases[] = {
      {"bowed edge", &bowed}, {"no wires", &wireless}, {"saddle", &saddle}, {"sphere", &sphere}};
  for (const auto& [name, face] : cases) EXPECT_FALSE(recognize_analytic_surface(*face, 1.0)) << name;
}

}  // namespace
}  // namespace vantorel::kernel::adapter
