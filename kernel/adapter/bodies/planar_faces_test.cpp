#include "kernel/adapter/bodies/planar_faces.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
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

// A small wire far from the origin: the plane fitted to it holds every
// point of its edges to the rounding of their coordinates, and its normal is
// the wire's own axis to that rounding over the wire's size. Circles of four
// arcs and regular hexagons at a few distances, sizes and tilts.
TEST(PlanarFaces, ThePlaneOfASmallWireFarFromTheOriginHoldsTheWiresPoints) {
  constexpr double eps = std::numeric_limits<double>::epsilon();
  struct Case {
    Point3 centre;
    double radius;
    Vector3 axis;
    bool circle;
  };
  const Case cases[] = {
      {{-5773.5, -5773.5, -5773.5}, 0.1, {1, 1, 1}, true},
      {{-1666.7, -3333.3, -3333.3}, 0.05, {1, 2, 2}, true},
      {{-16330, -8165, -8165}, 0.1, {2, 1, 1}, true},
      {{1e5, -2e4, 3e3}, 1, {0.3, -0.2, 1}, true},
      {{-16666.7, -33333.3, -33333.3}, 1, {1, 2, 2}, true},
      {{250, 40, -70}, 1e-3, {0, 1, 0}, true},
      {{3e4, 3e4, 0}, 0.5, {1, 1, 0}, false},
      {{-7e3, 2e3, 9e3}, 0.02, {1, -3, 2}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "centre " << c.centre.x << ", " << c.centre.y << ", "
                                      << c.centre.z << " radius " << c.radius);
    const Vector3 axis = core::normalize(c.axis);
    const Vector3 seed = std::abs(axis.x) < 0.9 ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
    const Vector3 u = core::normalize(seed - core::dot(seed, axis) * axis);
    const Vector3 v = core::cross(axis, u);
    Wire wire;
    if (c.circle) {
      wire = revolve_vertex_edge(c.centre + c.radius * u, c.centre, axis);
    } else {
      std::vector<Vertex> corners;
      for (int k = 0; k < 6; ++k) {
        const double t = k * std::numbers::pi / 3;
        corners.emplace_back(c.centre + c.radius * (std::cos(t) * u + std::sin(t) * v));
      }
      wire = loop(corners);
    }
    auto face = planar_face_from_wires({wire});
    ASSERT_TRUE(face.has_value());
    const geometry::Plane plane = std::get<geometry::Plane>(face.value().surface().kind);
    const Vector3 n = *planar_face_normal(face.value());
    // Each coordinate of a point carries up to half an ulp of the distance
    // from the origin; a few such roundings along the normal.
    const double reach = core::magnitude(c.centre.to_vec()) + c.radius;
    const double off_plane = 8 * eps * reach;
    double farthest = 0;
    for (const topology::Edge& e : wire) {
      const geometry::Curve curve = e.curve();
      const auto [t0, t1] = curve.parameter_range();
      for (int k = 0; k <= 8; ++k) {
        const Point3 p = curve.evaluate(t0 + (t1 - t0) * k / 8);
        farthest = std::max(farthest, std::abs(core::dot(p - plane.o, n)));
      }
    }
    EXPECT_LE(farthest, off_plane);
    EXPECT_LE(core::magnitude(core::cross(n, axis)), off_plane / c.radius);
    EXPECT_GT(core::dot(n, axis), 0);
  }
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
