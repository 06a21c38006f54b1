#include "kernel/solid/loops/boundary_sides.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kernel/geometry/model_surface.hpp"
#include "kernel/solid/intersection/boolean_curve.hpp"
#include "kernel/solid/loops_store/test_edges.hpp"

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
                                   loops, faces);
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
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.large) + " " + std::to_string(c.small) +
                 (c.outer ? " outer" : " inner"));
    const double radius = c.outer ? c.large + c.small : c.large - c.small;
    std::vector<Point3> polyline;
    for (int k = 0; k <= 16; ++k) {
      const double a = std::numbers::pi / 2 * k / 16;
      polyline.push_back({radius * std::cos(a), radius * std::sin(a), 0});
    }
    for (const bool facing_up : {true, false}) {
      const std::vector<Vertex> v{Vertex(polyline.front()), Vertex(polyline.back())};
      const WorkingWire w{line(v[0], v[1]), line(v[1], v[0])};
      GeometricStore loops;
      loops.faces = {{{w, FaceStatus::Unknown}}};
      std::vector<WorkingFace> faces{WorkingFace::new_unchecked(
          {w},
          topology::Shared<geometry::Surface>(geometry::ToroidalSurface{
              geometry::Torus{{0, 0, 0}, c.large, c.small}, core::Matrix4::identity(), true}))};
      mark_coincident_boundary_sides(polyline, 0, PolylineFacePair{floor, facing_up, floor, true},
                                     loops, faces);
      EXPECT_EQ(loops.faces[0][0].status, facing_up ? c.status : complement(c.status)) << facing_up;
    }
  }
}

}  // namespace
}  // namespace vantorel::kernel::solid
