#include "kernel/adapter/bodies/closed_shell_gate.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "kernel/adapter/bodies/closed_shell_gate_impl.hpp"
#include "kernel/adapter/bodies/tessellation_driver.hpp"
#include "kernel/topology/open_shell_diagnosis.hpp"
#include "kernel/topology/shell_condition.hpp"

namespace vantorel::kernel::adapter {

KernelResult<std::vector<topology::Face>> prepare_closed_shell_for_edit_with(
    std::span<const topology::Face> faces, double scale, const FacePreparation& prepare,
    const ShellTessellator& tessellate) {
  if (topology::shell_condition_of_faces(faces) != topology::ShellCondition::Closed) {
    return base::Err(KernelError::invalid("not a closed solid (" +
                                          topology::open_shell_diagnosis(faces) +
                                          "); only closed solids can be edited"));
  }
  const meshing::MeshShell meshed = tessellate(faces, std::fmax(0.001 * scale, 0.001));
  const auto unmeshed = std::count_if(
      meshed.faces.begin(), meshed.faces.end(),
      [](const topology::MeshedFace& f) {
        // Asked in place: a copy of every face's mesh only to see it is there
        // cost more than the count.
        return !f.surface_handle().read([](const topology::FaceMesh& m) { return m.has_value(); });
      });
  if (unmeshed != 0) {
    return base::Err(KernelError::invalid(std::to_string(unmeshed) +
                                          " face(s) cannot be tessellated by the modeling kernel"));
  }
  if (!prepare) return std::vector<topology::Face>(faces.begin(), faces.end());
  return prepare(faces, scale);
}

KernelResult<std::vector<topology::Face>> prepare_closed_shell_for_edit(
    std::span<const topology::Face> faces, double scale, const FacePreparation& prepare) {
  return prepare_closed_shell_for_edit_with(
      faces, scale, prepare, [](std::span<const topology::Face> f, double tolerance) {
        return tessellate_shells(f, tolerance);
      });
}

}  // namespace vantorel::kernel::adapter
