#include "kernel/solid/loops/boundary_sides.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "kernel/geometry/model_surface.hpp"
#include "kernel/solid/intersection/boolean_curve.hpp"
#include "kernel/solid/loops_store/testing/test_edges.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::solid {
namespace {

using testing::line;
using topology::Vertex;

geometry::Surface plane(Point3 o, Vector3 u, Vector3 v) { return geometry::Plane{o, o + u, o + v}; }

TEST(NormalAtPoint, TheSurfacesOwnNormalAtTheFootPoint) {
  const auto n = normal_at_point({0.3, 0.4, 2.0}, plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
  ASSERT_TRUE(n);
  EXPECT_NEAR(n->z, 1.0, 1e-15);
  const auto flipped = normal_at_point({0.3, 0.4, 0.0}, plane({0, 0, 0}, {0, 1, 0}, {1, 0, 0}));
  ASSERT_TRUE(flipped);
  EXPECT_NEAR(flipped->z, -1.0, 1e-15);
}

// Operand 0: one face, the unit square in z = 0 (normal +z), walked
// counter-clockwise. The polyline of a record runs along its first edge;
// the partner face (operand 1) is the wall y = 0 facing −y or +y.
struct Fixture {
  std::vector<Vertex> v{Vertex(Point3{0, 0, 0}), Vertex(Point3{1, 0, 0}), Vertex(Point3{1, 1, 0}),
                        Vertex(Point3{0, 1, 0})};
  GeometricStore loops;
  std::vector<WorkingFace> faces;
  Fixture() {
    WorkingWire w{line(v[0], v[1]), line(v[1], v[2]), line(v[2], v[3]), line(v[3], v[0])};
    loops.faces = {{{w, FaceStatus::Unknown}}};
    faces.push_back(WorkingFace::new_unchecked(
        {w}, topology::Shared<geometry::Surface>(plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}))));
  }
  FaceStatus mark(const std::vector<Point3>& polyline, const geometry::Surface& wall, bool orientation) {
    const geometry::Surface unused = plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    mark_coincident_boundary_sides(polyline, 0, PolylineFacePair{wall, orientation, unused, true},
                                   loops, faces, 2e-6);
    return loops.faces[0][0].status;
  }
};

TEST(MarkCoincidentBoundarySides, TheTripleProductSignDecidesAndTheFirstDecisionStays) {
  // N2 × D = z × x = +y; a wall normal of +y gives s > 0 (Or).
  const geometry::Surface wall = plane({0, 0, 0}, {0, 0, 1}, {1, 0, 0});  // normal +y
  EXPECT_EQ(Fixture().mark({{0, 0, 0}, {0.5, 0, 0}, {1, 0, 0}}, wall, true), FaceStatus::Or);
  EXPECT_EQ(Fixture().mark({{0, 0, 0}, {1, 0, 0}}, wall, false), FaceStatus::And);
  // Reversed ends match the same edge.
  EXPECT_EQ(Fixture().mark({{1, 0, 0}, {0, 0, 0}}, wall, true), FaceStatus::Or);
  // Ends exactly 100 × 1e-6 away do not match.
  EXPECT_EQ(Fixture().mark({{0, 0, 1e-4}, {1, 0, 1e-4}}, wall, true), FaceStatus::Unknown);
  Fixture f;
  f.mark({{0, 0, 0}, {1, 0, 0}}, wall, true);
  EXPECT_EQ(f.mark({{0, 0, 0}, {1, 0, 0}}, wall, false), FaceStatus::Or);
}

// Arcs of the circle of radius rho about z in z = 0, from angle a0 to a1
// (less than a half turn apart), and points along them.
WorkingEdge arc(const Vertex& from, const Vertex& to, double rho, double a0, double a1) {
  const double w = std::cos((a1 - a0) / 2);
  const double m = (a0 + a1) / 2;
  const geometry::NurbsCurve<core::Vector4> curve(
      geometry::KnotVec::bezier_knots(2),
      {core::Vector4(rho * std::cos(a0), rho * std::sin(a0), 0, 1),
       core::Vector4(rho * std::cos(m), rho * std::sin(m), 0, w),
       core::Vector4(rho * std::cos(a1), rho * std::sin(a1), 0, 1)});
  return WorkingEdge(from, to, BooleanCurve(geometry::Curve(curve)));
}
std::vector<Point3> arc_points(double rho, double a0, double a1) {
  std::vector<Point3> points;
  for (int k = 0; k <= 16; ++k) {
    const double a = a0 + (a1 - a0) * k / 16;
    points.push_back({rho * std::cos(a), rho * std::sin(a), 0});
  }
  return points;
}
WorkingFace torus_face(const WorkingWire& w, double large, double small) {
  return WorkingFace::new_unchecked(
      {w}, topology::Shared<geometry::Surface>(geometry::ToroidalSurface{
               geometry::Torus{{0, 0, 0}, large, small}, core::Matrix4::identity(), true}));
}

// A face on a torus about z (normal outward) whose loop holds a quarter of
// its outer or inner equator, and the polyline of the plane z = 0 running
// along it. The face's normal belongs on the edge: the chord's midpoint lies
// inside the tube, and for a tube thinner than 0.414 of the ring's radius
// its nearest surface point across the outer equator is on the inner one.
TEST(MarkCoincidentBoundarySides, TheFacesNormalIsReadOnItsCurvedEdge) {
  struct Case {
    double large, small;
    bool outer;
    FaceStatus status;  // with the plane facing +z
  } const cases[] = {
      {10, 3, true, FaceStatus::Or}, {10, 3, false, FaceStatus::And},
      {20, 5, true, FaceStatus::Or}, {5, 1, true, FaceStatus::Or},
      {10, 5, true, FaceStatus::Or}, {50, 4, false, FaceStatus::And},
  };
  const geometry::Surface floor = plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0});  // normal +z
  const double quarter = std::numbers::pi / 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.large) + " " + std::to_string(c.small) +
                 (c.outer ? " outer" : " inner"));
    const double rho = c.outer ? c.large + c.small : c.large - c.small;
    const std::vector<Point3> polyline = arc_points(rho, 0, quarter);
    for (const bool facing_up : {true, false}) {
      const std::vector<Vertex> v{Vertex(polyline.front()), Vertex(polyline.back())};
      const WorkingWire w{arc(v[0], v[1], rho, 0, quarter), line(v[1], v[0])};
      GeometricStore loops;
      loops.faces = {{{w, FaceStatus::Unknown}}};
      const std::vector<WorkingFace> faces{torus_face(w, c.large, c.small)};
      mark_coincident_boundary_sides(polyline, 0, PolylineFacePair{floor, facing_up, floor, true},
                                     loops, faces, 2e-6);
      EXPECT_EQ(loops.faces[0][0].status, facing_up ? c.status : complement(c.status)) << facing_up;
    }
  }
}

// The torus's outer equator in two halves that share both ends, each the
// edge of its own face (as a closed torus face split at its seams leaves
// them): a polyline along one half marks that half's face alone, whichever
// half it runs along and whichever way.
TEST(MarkCoincidentBoundarySides, OnlyTheEdgeThePolylineRunsAlongIsMarked) {
  const double pi = std::numbers::pi;
  const geometry::Surface floor = plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0});  // normal +z
  for (const bool second_half : {false, true}) {
    for (const bool reversed : {false, true}) {
      SCOPED_TRACE(std::string(second_half ? "-y half" : "+y half") +
                   (reversed ? " reversed" : ""));
      const std::vector<Vertex> v{Vertex(Point3{13, 0, 0}), Vertex(Point3{-13, 0, 0})};
      const WorkingEdge upper(v[0], v[1], BooleanCurve(topology::testing::half_circle(13, 0, 0)));
      const WorkingEdge lower(v[1], v[0], BooleanCurve(topology::testing::half_circle(13, 0, pi)));
      const WorkingWire w0{upper, line(v[1], v[0])}, w1{lower, line(v[0], v[1])};
      GeometricStore loops;
      loops.faces = {{{w0, FaceStatus::Unknown}}, {{w1, FaceStatus::Unknown}}};
      const std::vector<WorkingFace> faces{torus_face(w0, 10, 3), torus_face(w1, 10, 3)};
      std::vector<Point3> polyline =
          second_half ? arc_points(13, pi, 2 * pi) : arc_points(13, 0, pi);
      if (reversed) std::reverse(polyline.begin(), polyline.end());
      mark_coincident_boundary_sides(polyline, 0, PolylineFacePair{floor, true, floor, true}, loops,
                                     faces, 2e-6);
      // Each half runs counter-clockwise about +z in its loop, its face's
      // normal pointing outward: N2 × D points up, along the floor's normal.
      EXPECT_EQ(loops.faces[0][0].status, second_half ? FaceStatus::Unknown : FaceStatus::Or);
      EXPECT_EQ(loops.faces[1][0].status, second_half ? FaceStatus::Or : FaceStatus::Unknown);
    }
  }
}

}  // namespace
}  // namespace vantorel::kernel::solid
