/*
 * Checks the rigid move on bodies measured by the real kernel. One test compares the moved faces
 * and edges with a mapping written out by hand; the other builds a scene with an explode factor
 * and expects the same scene as from a body moved beforehand.
 */
#include "core/drawing/projection/transform.hpp"

#include <gtest/gtest.h>

#include "core/drawing/projection/testing/projection_test_support.hpp"

namespace vantorel::core::drawing::projection {
namespace {

using namespace testing;

TEST(TransformMeasuredBody, RotatesDirectionsAndMovesPointsOfARealBody) {
  const auto bore = kernel_ops().cylinder({0, 0, 0}, {0, 0, 1}, 5, 10).value();
  const MeasuredBody body = kernel_ops().measurement(bore).value();
  // A quarter turn about Z, then 100 mm along X.
  const Matrix3 r = Matrix3::from_cols({0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
  const Vector3 t{100, 0, 0};
  const MeasuredBody moved = transform_measured_body(body, r, t);
  // The expected image of a point: the turn takes (x, y, z) to (−y, x, z), then 100 is added to x,
  // so (5, 0, 10) lands on (100, 5, 10). With matrix entries of only 0 and ±1 the products are
  // exact, which is why the comparisons below need no tolerance.
  const auto at = [&](const Point3& p) { return Point3{100 - p.y, p.x, p.z}; };

  ASSERT_EQ(moved.faces.size(), body.faces.size());
  ASSERT_EQ(moved.edges.size(), body.edges.size());
  EXPECT_EQ(moved.tolerance, body.tolerance);
  for (std::size_t f = 0; f < body.faces.size(); ++f) {
    const auto& a = body.faces[f];
    const auto& b = moved.faces[f];
    EXPECT_EQ(b.triangles, a.triangles);
    EXPECT_EQ(b.index, a.index);
    EXPECT_EQ(b.kind, a.kind);
    EXPECT_EQ(b.area, a.area);
    EXPECT_EQ(b.radius, a.radius);
    // An absent normal must stay absent; the values are compared further down only where the input
    // has one.
    EXPECT_EQ(b.normal.has_value(), a.normal.has_value());
    EXPECT_EQ(b.origin.has_value(), a.origin.has_value());
    if (a.normal) {
      // A direction takes the turn but not the 100 along X, unlike the points checked with `at`.
      EXPECT_EQ(*b.normal, (Vector3{-a.normal->y, a.normal->x, a.normal->z}));
    }
    if (a.axis) {
      EXPECT_EQ(*b.axis, (Vector3{-a.axis->y, a.axis->x, a.axis->z}));
    }
    if (a.origin) {
      EXPECT_EQ(*b.origin, at(*a.origin));
    }
    EXPECT_EQ(b.centroid, at(a.centroid));
    for (std::size_t i = 0; i < a.positions.size(); ++i) EXPECT_EQ(b.positions[i], at(a.positions[i]));
  }
  for (std::size_t e = 0; e < body.edges.size(); ++e) {
    const auto& a = body.edges[e];
    const auto& b = moved.edges[e];
    EXPECT_EQ(b.start, at(a.start));
    EXPECT_EQ(b.end, at(a.end));
    EXPECT_EQ(b.length, a.length);
    EXPECT_EQ(b.index, a.index);
    EXPECT_EQ(b.center.has_value(), a.center.has_value());
    if (a.center) {
      EXPECT_EQ(*b.center, at(*a.center));
    }
    if (a.direction) {
      EXPECT_EQ(*b.direction, (Vector3{-a.direction->y, a.direction->x, a.direction->z}));
    }
    for (std::size_t i = 0; i < a.samples.size(); ++i) EXPECT_EQ(b.samples[i], at(a.samples[i]));
  }
  // The input stays as it was.
  EXPECT_EQ(body, kernel_ops().measurement(bore).value());
}

TEST(TransformMeasuredBody, ExplodingAScenePlacesLikeMovingTheBody) {
  const auto box = box_body({0, 0, 0}, {10, 10, 10});
  auto measured = std::make_shared<const MeasuredBody>(kernel_ops().measurement(box).value());
  SceneBody body{"b0", {}, measured, Vector3{10, 0, 0}};
  // The factor 2 scales the body's vector (10, 0, 0) to a shift of 20, so the box spans 20 to 30
  // along X, matching the translation given to `moved`, whose own vector is zero.
  const ProjectionScene exploded = build_projection_scene({body}, 2.0).value();
  SceneBody moved{"b0", {},
                  std::make_shared<const MeasuredBody>(
                      transform_measured_body(*measured, Matrix3::identity(), Vector3{20, 0, 0})),
                  Vector3{}};
  EXPECT_EQ(exploded, build_projection_scene({moved}, 0.0).value());
  EXPECT_EQ(exploded.min.x, 20.0);
  // Zero and negative factors leave the body in place.
  const ProjectionScene base = build_projection_scene({body}, 0.0).value();
  // Taken as it stands, a factor of −1 would put the box at −10 to 0 along X; equality with the
  // scene of factor 0 rules that out.
  EXPECT_EQ(build_projection_scene({body}, -1.0).value(), base);
  EXPECT_EQ(base.min.x, 0.0);
}

}  // namespace
}  // namespace vantorel::core::drawing::projection
