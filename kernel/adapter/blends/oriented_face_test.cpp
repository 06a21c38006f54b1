/*
 * Builds faces from one unit square with both wire directions and both plane normals, and checks
 * that each ends up facing the wanted way with its boundary counter-clockwise from there. What is
 * stored and what is seen are checked apart, because an inverted face keeps its wire against the
 * outward sense. The last test covers the point normal that the first one measures with.
 */
#include "kernel/adapter/blends/oriented_face.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "kernel/adapter/bodies/profile_edges.hpp"
#include "kernel/adapter/queries/edge_classes.hpp"
#include "kernel/geometry/surface_normal_model.hpp"
#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::adapter::blend {
namespace {

// The unit square in z = 0, counter-clockwise seen from +z.
struct Square {
  Vertex v[4] = {Vertex(Point3(0, 0, 0)), Vertex(Point3(1, 0, 0)), Vertex(Point3(1, 1, 0)),
                 Vertex(Point3(0, 1, 0))};
  // Neighbouring edges use the same Vertex objects, so the wire is closed.
  Wire ccw{line_edge(v[0], v[1]), line_edge(v[1], v[2]), line_edge(v[2], v[3]), line_edge(v[3], v[0])};
};

// The normal follows from the order of the three points: x then y gives +z here, and y then x
// gives −z for `down`.
const geometry::Surface up = geometry::Plane{Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)};
const geometry::Surface down = geometry::Plane{Point3(0, 0, 0), Point3(0, 1, 0), Point3(1, 0, 0)};

// The face's outward normal at the probe and the turning of its walked
// boundary about +z (positive: counter-clockwise).
std::pair<Vector3, double> seen_from_outside(const Face& face) {
  const Vector3 n = *face_normal_at_point(Point3(0.5, 0.5, 0), face.surface_handle(), face.orientation());
  double turning = 0.0;
  std::vector<Point3> walked;
  face.for_each_walked_edge([&](const Edge& e) { walked.push_back(e.front().point()); });
  for (std::size_t k = 0; k < walked.size(); ++k) {
    const Vector3 a = walked[k] - Point3(0.5, 0.5, 0), b = walked[(k + 1) % walked.size()] - Point3(0.5, 0.5, 0);
    // Each side of the unit square adds 0.5, so a counter-clockwise walk gives 2, twice the area,
    // and a clockwise one −2.
    turning += core::cross(a, b).z;
  }
  return {n, turning};
}

TEST(OrientedBlendFace, FacesTheDirectionWhateverTheWireAndSurface) {
  const Square sq;
  struct Case {
    const char* name;
    Wire wire;
    geometry::Surface surface;
    Vector3 direction;
    // True also when the wire was reversed twice: the clockwise wire on `down` is first turned
    // counter-clockwise, then turned back because the normal −z opposes +z, and the flag is
    // cleared. On `up` only the first turn happens.
    bool stored_as_given;
    bool orientation;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"counter-clockwise on an agreeing plane", sq.ccw, up, Vector3(0, 0, 1), true, true},
      {"clockwise on a plane facing away", sq.ccw.inverse(), down, Vector3(0, 0, 1), true, false},
      {"clockwise on an agreeing plane", sq.ccw.inverse(), up, Vector3(0, 0, 1), false, true},
      {"a long direction", sq.ccw, up, Vector3(0, 0, 40), true, true},
  };
  for (const Case& c : cases) {
    const auto face = oriented_blend_face(c.wire, c.surface, Point3(0.5, 0.5, 0), c.direction);
    ASSERT_TRUE(face.has_value()) << c.name;
    EXPECT_EQ(face.value().orientation(), c.orientation) << c.name;
    ASSERT_EQ(face.value().boundaries().size(), 1u);
    const Wire& stored = face.value().boundaries()[0];
    // The first edge's id and orientation are enough to tell: reversing the wire puts the former
    // last edge first.
    EXPECT_EQ(stored.at(0).id() == c.wire.at(0).id() && stored.at(0).orientation() == c.wire.at(0).orientation(),
              c.stored_as_given)
        << c.name;
    const auto [n, turning] = seen_from_outside(face.value());
    // The length of the direction must not matter, which is why the case with 40 has to pass the
    // same checks.
    EXPECT_GT(n.z, 0.99) << c.name;
    EXPECT_GT(turning, 0.0) << c.name;
  }
  // A NaN direction turns the wire and clears the flag.
  const auto odd = oriented_blend_face(sq.ccw, up, Point3(0.5, 0.5, 0), Vector3(0, 0, nan));
  ASSERT_TRUE(odd.has_value());
  EXPECT_FALSE(odd.value().orientation());
  // Collinear samples (seen along the direction) and a perpendicular normal keep everything.
  const auto edge_on = oriented_blend_face(sq.ccw, up, Point3(0.5, 0.5, 0), Vector3(1, 0, 0));
  ASSERT_TRUE(edge_on.has_value());
  EXPECT_TRUE(edge_on.value().orientation());
  EXPECT_EQ(edge_on.value().boundaries()[0].at(0).id(), sq.ccw.at(0).id());
  EXPECT_TRUE(edge_on.value().boundaries()[0].at(0).orientation());
}

TEST(FaceNormalAtPoint, OutwardNormalOrNoneWhereItCannotBeFormed) {
  const topology::Shared<geometry::Surface> plane(up);
  // The point lies off the plane, but a plane's normal is the same everywhere, so only the flag
  // decides the sign.
  EXPECT_EQ(face_normal_at_point(Point3(7, -3, 5), plane, true), Vector3(0, 0, 1));
  EXPECT_EQ(face_normal_at_point(Point3(7, -3, 5), plane, false), Vector3(0, 0, -1));
  // A patch whose first row of control points collapses to one point: no
  // normal along that row.
  const geometry::Surface collapsed = geometry::BsplineSurface<Point3>(
      geometry::KnotVec::bezier_knots(1), geometry::KnotVec::bezier_knots(1),
      {{Point3(0, 0, 0), Point3(0, 0, 0)}, {Point3(1, 0, 0), Point3(1, 1, 0)}});
  EXPECT_FALSE(face_normal_at_point(Point3(0, 0, 0), topology::Shared<geometry::Surface>(collapsed), true));
}

}  // namespace
}  // namespace vantorel::kernel::adapter::blend
