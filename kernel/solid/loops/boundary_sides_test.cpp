#include "kernel/solid/loops/boundary_sides.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vantorel::kernel::solid
