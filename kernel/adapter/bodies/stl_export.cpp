/*
 * Collects one display mesh per body, in the order of the list, and hands them together to the
 * binary STL writer. A mesh-only body skips both the measuring and the tessellation; an exact
 * solid is measured first, because its size sets the tolerance. Each failure leaves as an error
 * value at once and drops the meshes gathered so far.
 */
#include "kernel/adapter/bodies/stl_export.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/guard.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/io/save/stl_writer.hpp"

namespace vantorel::kernel::adapter {

namespace {

// The floor of 0.001 holds up to a diagonal of 5: a unit cube (1.73) would come to 0.00035 and
// gets 0.001, while a diagonal of 100 gives 0.02.
double stl_tolerance(const topology::Solid& solid) {
  const std::optional<BoundingBox> box = shells_bounding_box(solid.boundaries());
  if (!box) return 0.01;
  return std::max(0.0002 * box->diagonal(), 0.001);
}

}  // namespace

KernelResult<std::vector<std::uint8_t>> export_binary_stl(const api::KernelOperations& operations,
                                                          api::ShapeList bodies,
                                                          std::string_view name) {
  if (bodies.empty()) return base::Err(KernelError::invalid(std::string(kNothingToExportMessage)));
  std::vector<meshing::DisplayMesh> meshes;
  meshes.reserve(bodies.size());
  for (const ShapeHandle& body : bodies) {
    if (const meshing::MeshOnlyBody* mesh = mesh_only_body(body)) {
      meshes.push_back(mesh->mesh);
      continue;
    }
    auto solid = solid_from_shape(body);
    // A shape that is neither mesh-only nor a solid, such as a single face, is turned away here.
    if (!solid.has_value()) return base::Err(std::move(solid.error()));
    // The box samples edges on the parallel pool, which can stop or be
    // cancelled; neither may unwind into the caller.
    const auto tolerance = guarded(kStlExportLabel, [&] { return stl_tolerance(*solid.value()); });
    if (!tolerance.has_value()) return base::Err(tolerance.error());
    auto mesh = operations.tessellation(body, tolerance.value());
    if (!mesh.has_value()) return base::Err(std::move(mesh.error()));
    meshes.push_back(std::move(mesh).value());
  }
  auto bytes = io::save::write_binary_stl(meshes, name);
  // The writer's error is bare text, so it gets its kind here.
  if (!bytes.has_value()) return base::Err(KernelError::invalid(std::move(bytes.error())));
  return std::move(bytes).value();
}

}  // namespace vantorel::kernel::adapter
