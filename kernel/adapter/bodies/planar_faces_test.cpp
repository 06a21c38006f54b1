#include "kernel/adapter/bodies/planar_faces.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include "kernel/adapter/bodies/profile_edges.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using core::Vector3;
using modeling::ProfileBuildError;
using topology::TopologyError;
using topology::Vertex;
using topology::Wire;

Wire loop(const std::vector<Vertex>& v) {
  Wire w;
  for (std::size_t k = 0; k < v.size(); ++k) w.push_back(line_edge(v[k], v[(k + 1) % v.size()]));
  return w;
}

std::vector<Vertex> vertices(std::initializer_list<Point3> points) {
  std::vector<Vertex> v;
  for (const Point3& p : points) v.emplace_back(p);
  return v;
}

TEST(PlanarFaces, TheNormalFollowsTheOuterWiresWindingAndTheFacesFlag) {
  auto face = planar_face_from_wires({loop(vertices({{0, 0, 2}, {3, 0, 2}, {3, 1, 2}, {0, 1, 2}}))});
  ASSERT_TRUE(face.has_value());
  EXPECT_EQ(planar_face_normal(face.value()), Vector3(0, 0, 1));
  EXPECT_EQ(planar_face_normal(face.value().inverse()), Vector3(0, 0, -1));
  // The plane spans the wire: its points lie at the wire's height.
  const geometry::Surface s = face.value().surface();
  EXPECT_EQ(std::get<geometry::Plane>(s.kind).o.z, 2.0);
  // A circle of four arcs in the plane x = 1, counter-clockwise about +x.
  auto disc = planar_face_from_wires({revolve_vertex_edge({1, 2, 0}, {1, 0, 0}, {1, 0, 0})});
  ASSERT_TRUE(disc.has_value());
  const Vector3 n = *planar_face_normal(disc.value());
  EXPECT_NEAR(n.x, 1, 1e-12);
  EXPECT_NEAR(std::hypot(n.y, n.z), 0, 1e-12);
}

TEST(PlanarFaces, WiresThatCannotBoundAFaceAreRefusedWithTheFirstProblem) {
  const auto square = vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  // Comes back to a vertex at the start's place that is not the start.
  Wire open{line_edge(square[0], square[1]), line_edge(square[1], square[2]),
            line_edge(square[2], Vertex(Point3(0, 0, 0)))};
  const auto inner = vertices({{0.2, 0.2, 0}, {0.4, 0.2, 0}, {0.4, 0.4, 0}});
  Wire touching{line_edge(square[0], inner[1]), line_edge(inner[1], inner[2]),
                line_edge(inner[2], square[0])};
  const auto line = vertices({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  struct Case {
    const char* name;
    std::vector<Wire> wires;
    ProfileBuildError error;
  };
  const Case cases[] = {
      {"an empty wire beside a good one", {loop(square), Wire()},
       ProfileBuildError::from(TopologyError::EmptyWire)},
      {"an end at an equal point", {open}, ProfileBuildError::from(TopologyError::NotClosedWire)},
      {"two wires sharing a vertex", {loop(square), touching},
       ProfileBuildError::from(TopologyError::NotSimpleWire)},
      {"no area", {loop(line)}, ProfileBuildError::of(ProfileBuildError::Kind::NotOnOnePlane)},
      {"not flat", {loop(vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 0}}))},
       ProfileBuildError::of(ProfileBuildError::Kind::NotOnOnePlane)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto face = planar_face_from_wires(c.wires);
    ASSERT_FALSE(face.has_value());
    EXPECT_EQ(face.error(), c.error);
  }
}

TEST(ProfileEdges, AFullCircleIsFourQuarterArcsThroughTheTurnedStart) {
  const Wire circle = revolve_vertex_edge({1, 0, 0}, {0, 0, 0}, {0, 0, 1});
  ASSERT_EQ(circle.size(), 4u);
  EXPECT_TRUE(circle.is_closed());
  const Point3 expected[] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
  for (std::size_t k = 0; k < 4; ++k) {
    const Point3 p = circle.at(k).front().point();
    EXPECT_NEAR(core::distance(p, expected[k]), 0, 1e-15);
    const geometry::Curve curve = circle.at(k).curve();
    const auto& arc = std::get<geometry::NurbsCurve<core::Vector4>>(curve.kind);
    EXPECT_EQ(arc.knot_vec().as_slice(), (std::vector<double>{0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1}));
    // Every point of the arc lies on the circle, the middle at 45° past the start.
    const Point3 mid = arc.evaluate(0.5);
    EXPECT_NEAR(std::hypot(mid.x, mid.y), 1, 1e-14);
    const double angle = std::atan2(mid.y, mid.x);
    EXPECT_NEAR(std::remainder(angle - (k * M_PI / 2 + M_PI / 4), 2 * M_PI), 0, 1e-14);
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
