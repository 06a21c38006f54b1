#pragma once
// Bodies made directly with the kernel for the design-check tests, handed
// over the way the document layer copies them out of the store.
#include <gtest/gtest.h>

#include <memory>

#include "core/check/design/entry.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/api/kdm_buffer.hpp"

namespace vantorel::core::check::testing {

inline const kernel::api::Kernel& test_kernel() {
  static const std::shared_ptr<const kernel::api::Kernel> k = kernel::adapter::make_kernel();
  return *k;
}

inline const kernel::api::KernelOperations& ops() { return *test_kernel().operations(); }

inline kernel::api::ShapeHandle box(kernel::core::Point3 a, kernel::core::Point3 b) {
  auto r = ops().box(a, b);
  if (!r) ADD_FAILURE() << r.error().message;
  return std::move(r).value();
}

// The part body of a solid: its display mesh encoded as the store keeps it.
inline CandidateBody part_body(const kernel::api::ShapeHandle& solid, const std::string& id,
                               double tolerance = 0.05) {
  CandidateBody b;
  auto mesh = ops().tessellation(solid, tolerance);
  if (!mesh) ADD_FAILURE() << mesh.error().message;
  auto bytes = kernel::api::encode_kdm_buffer(*mesh);
  if (!bytes) ADD_FAILURE() << bytes.error();
  b.mesh_buffer = std::move(bytes).value();
  if (auto props = ops().mass_properties(solid)) b.volume = props->volume;
  b.body_id = id;
  b.name = id;
  b.mesh_path = part_mesh_path("m1", 3, id);
  b.solid = solid;
  return b;
}

// The store's measurement cache, answered straight by the kernel.
inline MeasuredBody kernel_measurement() {
  return [](const kernel::api::ShapeHandle& solid)
             -> base::Result<std::shared_ptr<const kernel::api::BodyMeasurement>, std::string> {
    auto m = ops().measurement(solid);
    if (!m) return base::Err(m.error().message);
    return std::make_shared<const kernel::api::BodyMeasurement>(std::move(m).value());
  };
}

}  // namespace vantorel::core::check::testing
