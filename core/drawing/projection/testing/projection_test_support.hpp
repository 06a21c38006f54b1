#pragma once
// Frames of the standard views and scenes made from real kernel bodies, for
// the projection's tests.
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "core/drawing/projection/records.hpp"
#include "core/drawing/projection/scene.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/api/kernel.hpp"

namespace vantorel::core::drawing::projection::testing {

// Looking along +Y with Z up (front), down −Z with Y up (top), along −X
// with Y to the right (right side).
inline ViewFrame front_frame() { return {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}; }
inline ViewFrame top_frame() { return {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}}; }
inline ViewFrame right_frame() { return {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }
// Looking from (+1, −1, +1) toward the origin.
inline ViewFrame iso_frame() {
  const Vector3 d = normalize(Vector3{-1, 1, -1});
  const Vector3 x = normalize(Vector3{1, 1, 0});
  return {d, x, cross(x, d)};
}

inline const kernel::api::KernelOperations& kernel_ops() {
  static const std::shared_ptr<const kernel::api::Kernel> kernel = kernel::adapter::make_kernel();
  return *kernel->operations();
}

// The scene of one body, its tangent flags taken from the edge listing.
inline ProjectionScene scene_of(const kernel::api::ShapeHandle& body) {
  auto measured = kernel_ops().measurement(body);
  EXPECT_TRUE(measured.has_value());
  SceneBody scene_body;
  scene_body.id = "b0";
  // One byte per listed edge, in the listing's order (which numbers the edges).
  for (const auto& edge : kernel_ops().edge_listing(body).value())
    scene_body.tangent_flags.push_back(edge.smooth ? 1 : 0);
  scene_body.measured = std::make_shared<const MeasuredBody>(std::move(measured).value());
  auto scene = build_projection_scene({scene_body}, 0.0);
  EXPECT_TRUE(scene.has_value());
  return std::move(scene).value();
}

inline kernel::api::ShapeHandle box_body(Point3 lo, Point3 hi) { return kernel_ops().box(lo, hi).value(); }

// The 100 × 60 × 20 block from the origin with a Ø20 through hole along Z at (50, 30).
inline const ProjectionScene& holed_block_scene() {
  static const ProjectionScene scene = [] {
    const auto block = box_body({0, 0, 0}, {100, 60, 20});
    const auto bore = kernel_ops().cylinder({50, 30, -5}, {0, 0, 1}, 10, 30).value();
    return scene_of(kernel_ops().boolean(block, bore, kernel::api::BooleanKind::Cut).value());
  }();
  return scene;
}

inline double view_length(const ViewCurve& curve) {
  if (const auto* l = std::get_if<LineCurve>(&curve)) return std::hypot(l->b.x - l->a.x, l->b.y - l->a.y);
  if (const auto* a = std::get_if<ArcCurve>(&curve)) return a->radius * a->sweep / 57.29577951308232;
  if (const auto* c = std::get_if<CircleCurve>(&curve)) return 2.0 * std::numbers::pi * c->radius;
  const auto& p = std::get<PolylineCurve>(curve).points;
  double sum = 0.0;
  for (std::size_t i = 1; i < p.size(); ++i) sum += std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
  return sum;
}

}  // namespace vantorel::core::drawing::projection::testing
