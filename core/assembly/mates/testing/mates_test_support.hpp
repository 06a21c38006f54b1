#pragma once
// Component bodies for the mate tests: real kernel bodies stored as body
// text, and a kernel that offers no modeling operations at all.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/assembly/mates/component_body.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace vantorel::core::assembly::testing {

namespace api = kernel::api;
using kernel::core::Point3;

inline const api::Kernel& test_kernel() {
  static const std::shared_ptr<const api::Kernel> kernel = kernel::adapter::make_kernel();
  return *kernel;
}
inline const api::KernelOperations& ops() { return *test_kernel().operations(); }

// Answers nothing: no operations, no imports.
class KernelWithoutOperations final : public api::Kernel {
 public:
  std::string_view name() const override { return "none"; }
  api::KernelResult<api::ModelImport> import_model_file(std::span<const std::uint8_t>, double) const override {
    return base::Err(api::KernelError::invalid("no imports"));
  }
  const api::KernelOperations* operations() const override { return nullptr; }
  void release() const override {}
  void release_at_rest() const override {}
};

inline ComponentBody stored_body(std::string id, const api::ShapeHandle& shape) {
  ComponentBody body;
  body.id = std::move(id);
  body.body_text = ops().serialize_body(shape).value();
  body.bounds = ops().bounding_box(shape).value();
  return body;
}

inline ComponentBody box_component_body(std::string id, Point3 lo, Point3 hi) {
  return stored_body(std::move(id), ops().box(lo, hi).value());
}

// A body that has only its mesh.
inline ComponentBody mesh_only_body(std::string id, Point3 lo, Point3 hi) {
  ComponentBody body;
  body.id = std::move(id);
  body.bounds.min = lo;
  body.bounds.max = hi;
  return body;
}

}  // namespace vantorel::core::assembly::testing
