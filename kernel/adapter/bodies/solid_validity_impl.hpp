#pragma once
// The validity check and the outward orientation with the shell meshing
// given, so that tests can leave faces unmeshed, stop or cancel in the
// middle of it. Used by this folder only.
#include <functional>
#include <span>

#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/meshing/shell_tessellation.hpp"

namespace vantorel::kernel::adapter {

using ShellTessellator =
    std::function<meshing::MeshShell(std::span<const topology::Face> faces, double tolerance)>;

double solid_signed_volume_with(std::span<const topology::Shell> shells, double tolerance,
                                const ShellTessellator& tessellate);
topology::Solid orient_solid_outward_with(topology::Solid solid,
                                          const ShellTessellator& tessellate);
ValidityReport validity_check_with(std::span<const topology::Shell> shells, const FaceWireCheck& wire_check,
                                   const ShellTessellator& tessellate);
inline ValidityReport validity_check_with(const topology::Solid& solid, const FaceWireCheck& wire_check,
                                          const ShellTessellator& tessellate) {
  return validity_check_with(solid.boundaries(), wire_check, tessellate);
}

}  // namespace vantorel::kernel::adapter
