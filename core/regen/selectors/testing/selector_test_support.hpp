/*
 * Gives tests one shared kernel and builds bodies with it, gathering each body's faces, edges,
 * face classes and box in a ListedBody. The shape helpers go through list_body, so they all carry
 * the same data.
 */
#pragma once
// Real bodies for the selector tests: made by this kernel, listed and
// classified the way regeneration lists them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kernel/adapter/kernel_object.hpp"
#include "kernel/api/kernel.hpp"

namespace vantorel::core::regen::testing {

namespace api = kernel::api;
using kernel::core::Point3;
using kernel::core::Vector3;

inline const api::Kernel& test_kernel() {
  // Made on the first call and kept until the program ends, so the references handed out by this
  // function and by ops() stay valid across tests.
  static const std::shared_ptr<const api::Kernel> kernel = kernel::adapter::make_kernel();
  return *kernel;
}
inline const api::KernelOperations& ops() { return *test_kernel().operations(); }

struct ListedBody {
  api::ShapeHandle shape;
  std::vector<api::ListedFace> faces;
  std::vector<api::ListedEdge> edges;
  std::vector<api::FaceClass> classes;
  api::BoundingBox box;
};

inline ListedBody list_body(api::ShapeHandle shape) {
  auto faces = ops().face_listing(shape);
  auto edges = ops().edge_listing(shape);
  auto classes = ops().direct_edit()->face_classification(shape);
  auto box = ops().bounding_box(shape);
  // EXPECT is used because ASSERT needs a function returning void; it records a failure without
  // stopping, and the value() calls follow regardless.
  EXPECT_TRUE(faces && edges && classes && box);
  return ListedBody{shape, std::move(faces).value(), std::move(edges).value(),
                    std::move(classes).value().face_classes, std::move(box).value()};
}

inline ListedBody box_body(Point3 lo, Point3 hi) { return list_body(ops().box(lo, hi).value()); }

inline ListedBody cylinder_body(Point3 base, Vector3 axis, double radius, double height) {
  return list_body(ops().cylinder(base, axis, radius, height).value());
}

}  // namespace vantorel::core::regen::testing
