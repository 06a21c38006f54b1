#include "kernel/adapter/queries/edge_continuity.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "kernel/adapter/queries/testing/analysis_test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;

SampledBody sampled(const ShapeHandle& body,
                    std::optional<std::vector<std::uint32_t>> faces = std::nullopt) {
  KernelResult<SampledBody> result = sample_body(body, faces);
  EXPECT_TRUE(result.has_value()) << result.error();
  return std::move(result.value());
}

// The first edge between faces a and b whose midpoint passes `where`.
std::uint32_t edge_between(const SampledBody& body, std::uint32_t a, std::uint32_t b,
                           const std::function<bool(const Point3&)>& where = {}) {
  for (std::uint32_t e = 0; e < body.incidence.edges.size(); ++e) {
    const auto& f = body.incidence.edge_faces[e];
    if (f.size() != 2 || !((f[0] == a && f[1] == b) || (f[0] == b && f[1] == a))) continue;
    const Point3 mid = body.incidence.edges[e].curve().evaluate(0.5);
    if (!where || where(mid)) return e;
  }
  ADD_FAILURE() << "no edge between faces " << a << " and " << b;
  return 0;
}

double degrees_between(const api::EdgeSide& a, const api::EdgeSide& b) {
  return std::acos(std::clamp(core::dot(a.normal, b.normal), -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

// Creases (box and cylinder rims), tangent and curvature continuous joins
// (cylinder halves, sphere halves) and a join that is tangent but jumps in
// curvature (the spline top's flat and rising patches): the sides measure
// the angle between the faces and each face's curvature across the edge.
TEST(EdgeContinuity, SidesMeasureCreasesTangencyAndCurvatureJumps) {
  struct Case {
    const char* name;
    ShapeHandle body;
    std::uint32_t face_a, face_b;
    std::function<bool(const Point3&)> where;
    double angle;             // degrees between the two sides' normals
    double cross_a, cross_b;  // curvature across the edge on each face
  };
  const Case cases[] = {
      {"box edge", testing::box_body({0, 0, 0}, {2, 3, 4}), 1, 2, {}, 90.0, 0.0, 0.0},
      {"cylinder rim", testing::cylinder_body(2, 3), 0, 2, {}, 90.0, 0.0, 0.0},
      {"cylinder halves", testing::cylinder_body(2, 3), 2, 3, {}, 0.0, 0.5, 0.5},
      {"sphere halves", testing::sphere_body(4), 0, 1, {}, 0.0, 0.25, 0.25},
      // Patches 0, 1 lie over x < 3 (flat), 2, 3 beyond, rising with
      // z'' = 6·0.1 / 3² at x = 3, curving towards their upward normal:
      // negative.
      {"tangent join", testing::tangent_join_body(), 0, 2,
       [](const Point3& p) { return std::abs(p.x - 3.0) < 1e-9; }, 0.0, 0.0, -1.0 / 15.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SampledBody body = sampled(c.body);
    const std::uint32_t e = edge_between(body, c.face_a, c.face_b, c.where);
    const api::EdgeSamples samples = sample_edge_continuity(e, body, 7);
    EXPECT_EQ(samples.edge_index, e);
    EXPECT_FALSE(samples.message.has_value());
    ASSERT_EQ(samples.stations.size(), 7u);
    for (const api::EdgeStation& station : samples.stations) {
      ASSERT_EQ(station.sides.size(), 2u);
      const api::EdgeSide& a = station.sides[0].face_index == c.face_a ? station.sides[0] : station.sides[1];
      const api::EdgeSide& b = station.sides[0].face_index == c.face_a ? station.sides[1] : station.sides[0];
      EXPECT_EQ(a.face_index, c.face_a);
      EXPECT_EQ(b.face_index, c.face_b);
      EXPECT_NEAR(degrees_between(a, b), c.angle, 1e-4);
      EXPECT_NEAR(a.cross_curvature, c.cross_a, 1e-3);
      EXPECT_NEAR(b.cross_curvature, c.cross_b, 1e-3);
      EXPECT_LT(a.distance, 1e-6);
      EXPECT_LT(b.distance, 1e-6);
      EXPECT_LT(core::distance(a.point, station.point), 1e-6);
      EXPECT_NEAR(core::magnitude(station.tangent), 1.0, 1e-12);
    }
  }
}

// The top of a unit box lifted by 0.001 off its edges: the first foot
// points keep their distances from the edge, but the sides are taken where
// alternating projections have drawn the two foot points together.
TEST(EdgeContinuity, FacesMeetingWithAGapAreDrawnTogether) {
  std::vector<topology::Face> faces = solid::testing::box({0, 0, 0}, {1, 1, 1});
  const auto plane = std::get<geometry::Plane>(faces[1].surface().kind);
  const core::Vector3 lift(0, 0, 0.001);
  faces[1] = topology::Face::new_unchecked(
      faces[1].boundaries(), topology::Shared<topology::Surface>(topology::Surface(
                                 geometry::Plane{plane.o + lift, plane.p + lift, plane.q + lift})));
  const SampledBody body = sampled(testing::handle_of(faces));
  const std::uint32_t e = edge_between(body, 1, 2);  // top and front
  const api::EdgeSamples samples = sample_edge_continuity(e, body, 3);
  ASSERT_EQ(samples.stations.size(), 3u);
  for (const api::EdgeStation& station : samples.stations) {
    ASSERT_EQ(station.sides.size(), 2u);
    const api::EdgeSide& top = station.sides[0].face_index == 1 ? station.sides[0] : station.sides[1];
    const api::EdgeSide& front = station.sides[0].face_index == 1 ? station.sides[1] : station.sides[0];
    EXPECT_NEAR(top.distance, 0.001, 1e-9);
    EXPECT_NEAR(front.distance, 0.0, 1e-9);
    EXPECT_LT(core::distance(top.point, front.point), 1e-9);
    EXPECT_NEAR(front.point.z, 1.001, 1e-9);
  }
}

TEST(EdgeContinuity, StationsSitStrictlyInsideTheEdge) {
  const SampledBody body = sampled(testing::box_body({0, 0, 0}, {1, 1, 1}));
  const struct {
    std::uint64_t samples;
    std::vector<double> fractions;
  } cases[] = {{0, {0.01, 0.99}}, {1, {0.01, 0.99}}, {2, {0.01, 0.99}}, {3, {0.01, 0.5, 0.99}}};
  for (const auto& c : cases) {
    const api::EdgeSamples samples = sample_edge_continuity(0, body, c.samples);
    ASSERT_EQ(samples.stations.size(), c.fractions.size());
    for (std::size_t i = 0; i < c.fractions.size(); ++i)
      EXPECT_DOUBLE_EQ(samples.stations[i].fraction, c.fractions[i]);
    EXPECT_DOUBLE_EQ(samples.length, 1.0);
  }
}

// A face meeting itself along a seam is sampled on both parameter copies,
// which agree in point and normal.
TEST(EdgeContinuity, SeamOfOneFaceGivesTwoEqualSides) {
  const SampledBody body = sampled(testing::seamed_cylinder_body(2, 3));
  ASSERT_TRUE(body.faces[2].has_value());
  const std::uint32_t seam = edge_between(body, 2, 2);
  const api::EdgeSamples samples = sample_edge_continuity(seam, body, 5);
  EXPECT_EQ(samples.faces, (std::vector<std::uint32_t>{2, 2}));
  ASSERT_EQ(samples.stations.size(), 5u);
  for (const api::EdgeStation& station : samples.stations) {
    ASSERT_EQ(station.sides.size(), 2u);
    EXPECT_LT(core::distance(station.sides[0].point, station.sides[1].point), 1e-9);
    EXPECT_NEAR(degrees_between(station.sides[0], station.sides[1]), 0.0, 1e-6);
    EXPECT_NEAR(station.sides[0].cross_curvature, 0.5, 1e-6);
  }
}

TEST(EdgeContinuity, EdgesWithoutTwoSampledFacesGiveNoStations) {
  // An open shell: one face of a box, every edge used once.
  const SampledBody open = sampled(testing::handle_of({solid::testing::box({0, 0, 0}, {1, 2, 3})[0]}));
  const api::EdgeSamples boundary = sample_edge_continuity(0, open, 5);
  EXPECT_EQ(boundary.faces.size(), 1u);
  EXPECT_TRUE(boundary.stations.empty());
  EXPECT_FALSE(boundary.message.has_value());
  EXPECT_GT(boundary.length, 0.0);

  const SampledBody partial = sampled(testing::box_body({0, 0, 0}, {1, 1, 1}), std::vector<std::uint32_t>{0});
  const std::uint32_t e = edge_between(partial, 0, 2);
  const api::EdgeSamples missing = sample_edge_continuity(e, partial, 5);
  EXPECT_EQ(missing.message, "an adjacent face could not be evaluated");
  EXPECT_TRUE(missing.stations.empty());
}

}  // namespace
}  // namespace vantorel::kernel::adapter
