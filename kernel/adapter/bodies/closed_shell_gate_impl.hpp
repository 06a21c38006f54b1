#pragma once
// The gate with the shell meshing given, so that tests can leave faces
// unmeshed. Used by this folder only.
#include "kernel/adapter/bodies/closed_shell_gate.hpp"
#include "kernel/adapter/bodies/solid_validity_impl.hpp"

namespace vantorel::kernel::adapter {

KernelResult<std::vector<topology::Face>> prepare_closed_shell_for_edit_with(
    std::span<const topology::Face> faces, double scale, const FacePreparation& prepare,
    const ShellTessellator& tessellate);

}  // namespace vantorel::kernel::adapter
