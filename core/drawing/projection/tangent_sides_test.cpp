#include "core/drawing/projection/tangent_sides.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/drawing/projection/projection.hpp"
#include "core/drawing/projection/scene.hpp"

namespace vantorel::core::drawing::projection {
namespace {

using kernel::api::EdgeInfo;
using kernel::api::EdgeKind;
using kernel::api::FaceMeasurement;
using kernel::api::SurfaceFitKind;

constexpr int kFacets = 8;  // across the round's quarter turn: 11.25° each

FaceMeasurement plane(Vector3 normal, std::vector<Point3> corners) {
  FaceMeasurement f;
  f.kind = SurfaceFitKind::Plane;
  f.normal = normal;
  f.origin = corners[0];
  f.positions = std::move(corners);
  f.triangles = {{0, 1, 2}, {0, 2, 3}};
  return f;
}

EdgeInfo line(Point3 a, Point3 b, std::uint32_t index) {
  EdgeInfo e;
  e.samples = {a, b};
  e.start = a;
  e.end = b;
  e.index = index;
  e.kind = EdgeKind::Line;
  return e;
}

// The corner of a block 15 high rounded 5 about the axis through (5, 5),
// the round left without a kind (as free-form rounds are), between the
// left face x = 0 and the front face y = 0, meshed coarsely. Edges: the
// round's rails on the left (e0) and front (e1) faces, and the left face's
// far side (e2), which nothing curved borders.
ProjectionScene rounded_corner() {
  auto body = std::make_shared<MeasuredBody>();
  body->tolerance = 0.01;
  body->faces.push_back(plane({-1, 0, 0}, {{0, 5, 0}, {0, 35, 0}, {0, 35, 15}, {0, 5, 15}}));
  body->faces.push_back(plane({0, -1, 0}, {{5, 0, 0}, {55, 0, 0}, {55, 0, 15}, {5, 0, 15}}));
  FaceMeasurement round;
  for (int k = 0; k <= kFacets; ++k) {
    const double t = std::numbers::pi * (1.0 + 0.5 * k / kFacets);
    for (const double z : {0.0, 7.5, 15.0})
      round.positions.push_back({5 + 5 * std::cos(t), 5 + 5 * std::sin(t), z});
  }
  // Wound so that the facets' normals point away from the axis.
  for (std::uint32_t k = 0; k < kFacets; ++k) {
    for (std::uint32_t j = 0; j < 2; ++j) {
      const std::uint32_t a = 3 * k + j, b = a + 3, c = a + 1, d = b + 1;
      round.triangles.push_back({a, b, c});
      round.triangles.push_back({b, d, c});
    }
  }
  body->faces.push_back(round);
  for (std::uint32_t i = 0; i < body->faces.size(); ++i) body->faces[i].index = i;
  body->edges = {line({0, 5, 0}, {0, 5, 15}, 0), line({5, 0, 0}, {5, 0, 15}, 1),
                 line({0, 35, 0}, {0, 35, 15}, 2)};
  auto scene = build_projection_scene({SceneBody{"b0", {1, 1, 1}, body, {}}}, 0.0);
  EXPECT_TRUE(scene.has_value());
  return std::move(scene).value();
}

// Horizontal, `degrees` from +y toward −x.
Vector3 turned(double degrees) {
  const double a = degrees * std::numbers::pi / 180;
  return {-std::sin(a), std::cos(a), 0};
}

TEST(TangentOutline, ARailLiesOnTheOutlineWhereTheFacingChangesSignWithinTheFacetsBesideIt) {
  const ProjectionScene scene = rounded_corner();
  ASSERT_EQ(scene.edges.size(), 3u);
  EXPECT_FALSE(scene.edges[0].tangent_stations.empty());
  EXPECT_FALSE(scene.edges[1].tangent_stations.empty());
  // One side only: no stations, never an outline.
  EXPECT_TRUE(scene.edges[2].tangent_stations.empty());

  struct Case {
    const char* name;
    Vector3 d;
    bool left_rail, front_rail;
  };
  // The round's mean facet normal at a rail leans half a facet (5.6°) into
  // the round.
  const Case cases[] = {
      {"front: the left face edge-on", {0, 1, 0}, true, false},
      {"back: the left face edge-on", {0, -1, 0}, true, false},
      {"left face turned 3° away", turned(3), true, false},
      {"left face turned 3° toward", turned(-3), false, false},
      {"left face turned 10° away: the outline is inside the round", turned(10), false, false},
      {"right: the front face edge-on", {-1, 0, 0}, false, true},
      {"along the rails: a point", {0, 0, -1}, false, false},
      {"iso", normalize(Vector3{1, 1, -1}), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lies_on_tangent_outline(scene.edges[0], c.d), c.left_rail) << c.name;
    EXPECT_EQ(lies_on_tangent_outline(scene.edges[1], c.d), c.front_rail) << c.name;
    EXPECT_FALSE(lies_on_tangent_outline(scene.edges[2], c.d)) << c.name;
  }

  // Projected, the rail on the edge-on face is drawn as an outline.
  const ProjectedView front =
      project_body_edges(scene, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}, std::nullopt);
  bool drawn = false;
  for (const ProjectedPiece& p : front.pieces)
    if (p.key == "b0:e0" && p.visible) drawn = drawn || p.style == EdgeClass::Silhouette;
  EXPECT_TRUE(drawn);
}

}  // namespace
}  // namespace vantorel::core::drawing::projection
