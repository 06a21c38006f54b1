#include "core/assembly/mates/component_body.hpp"

#include <exception>

namespace vantorel::core::assembly {

const base::Result<kernel::api::ShapeHandle, std::string>& component_body_shape(
    const kernel::api::Kernel& kernel, const ComponentBody& body) {
  ComponentBodyCells& cells = *body.cells;
  std::call_once(cells.shape_once, [&] {
    if (body.solid) {
      cells.shape = *body.solid;
      return;
    }
    if (body.solid_on_demand) {
      cells.shape = body.solid_on_demand->make_solid();
      return;
    }
    const kernel::api::KernelOperations* ops = kernel.operations();
    if (!body.body_text || ops == nullptr) {
      cells.shape = base::Err(std::string("body has no exact geometry"));
      return;
    }
    try {
      auto shape = ops->deserialize_body(*body.body_text);
      if (shape)
        cells.shape = std::move(shape).value();
      else
        cells.shape = base::Err(shape.error().message);
    } catch (const std::exception& e) {
      // The guard that turns a kernel stop into this body's error.
      cells.shape = base::Err("kernel crashed: " + std::string(e.what()));
    }
  });
  return cells.shape;
}

}  // namespace vantorel::core::assembly
