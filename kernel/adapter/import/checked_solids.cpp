#include "kernel/adapter/import/checked_solids.hpp"

#include <string>
#include <utility>
#include <vector>

#include "base/panic.hpp"
#include "kernel/adapter/bodies/closed_shell_gate.hpp"
#include "kernel/adapter/bodies/face_wire_check.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/import/face_normalisation.hpp"
#include "kernel/healing/robust_split.hpp"
#include "kernel/topology/shell_condition.hpp"

namespace vantorel::kernel::adapter {

namespace {

KernelResult<api::ShapeHandle> checked_solid(std::span<const topology::Face> faces,
                                             double tolerance) {
  auto prepared = prepare_closed_shell_for_edit(faces, tolerance, normalize_face_surfaces);
  if (!prepared) return base::Err(std::move(prepared.error()));
  if (auto refusal = topology::check_solid_shell(*prepared))
    return base::Err(KernelError::invalid(std::string(topology::to_string(*refusal))));
  std::vector<topology::Shell> shells;
  shells.push_back(topology::Shell{std::move(*prepared)});
  topology::Solid solid = orient_solid_outward(topology::Solid::new_unchecked(std::move(shells)));
  api::ShapeHandle handle = make_solid_handle(std::move(solid));
  auto checked = solid_from_shape(handle);
  if (!checked) return base::Err(std::move(checked.error()));
  const ValidityReport report = validity_check(**checked, check_face_wires);
  if (report.valid) return handle;
  return base::Err(KernelError::invalid(report.message.value_or("invalid solid")));
}

}  // namespace

KernelResult<api::ShapeHandle> solid_from_imported_shell(std::span<const topology::Face> faces,
                                                         double tolerance) {
  // The gate and the outward turn mesh the shell to measure it; a face the
  // meshing refuses (a division or triangulation past its budget) refuses
  // the solid with that stop's own text, which the mesh-only body then
  // gives as its reason. A cancellation is no stop and goes on unwinding.
  try {
    return checked_solid(faces, tolerance);
  } catch (const base::KernelPanic& stop) {
    return base::Err(KernelError::invalid(stop.what()));
  }
}

std::optional<base::Result<topology::Shell, topology::TopologyError>> guarded_robust_split(
    const topology::CompressedShell& shell, double size) {
  try {
    // The untouched record is the healing's backup, copied only if needed.
    return healing::robust_split(topology::deep_copy(shell), size,
                                 [&] { return std::optional(topology::deep_copy(shell)); });
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<base::Result<topology::Shell, topology::TopologyError>> guarded_robust_split(
    topology::CompressedShell&& shell, double size) {
  try {
    return healing::robust_split(std::move(shell), size);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<base::Result<topology::Shell, topology::TopologyError>> guarded_robust_split(
    topology::CompressedShell&& shell, double size, const healing::ShellAgain& again) {
  try {
    return healing::robust_split(std::move(shell), size, again);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace vantorel::kernel::adapter
