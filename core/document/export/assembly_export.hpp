#pragma once
// The geometry of assembly components gathered for export: display meshes
// moved in memory to where the assembly places them, and exact solids
// moved through the kernel for a STEP file, with a note for every body that
// cannot be written as an exact solid.
#include <exception>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/assembly/regen/loaded_source.hpp"
#include "core/assembly/solver/pose.hpp"
#include "kernel/api/kernel.hpp"
#include "kernel/meshing/display_mesh.hpp"

namespace vantorel::core::document {

// "kernel crashed during export: <text>" (kind Crashed).
kernel::api::KernelError export_crash_error(const std::exception_ptr& crash);

// The solid moved by the placement; a crash inside the kernel gives
// export_crash_error.
kernel::api::KernelResult<kernel::api::ShapeHandle> place_body(const kernel::api::KernelOperations& ops,
                                                               const kernel::api::ShapeHandle& body,
                                                               const assembly::solver::Pose& placement);

// A copy of the mesh with positions and edge points as R·p + t and normals
// as R·n (not renormalised), computed in double precision.
kernel::meshing::DisplayMesh placed_mesh(const kernel::meshing::DisplayMesh& mesh,
                                         const assembly::solver::Pose& placement);

// One placed copy of each body's display mesh, in body order (a
// sub-assembly's bodies are already in its own frame).
std::vector<kernel::meshing::DisplayMesh> placed_body_meshes(const assembly::regen::LoadedSource& model,
                                                             const assembly::solver::Pose& placement);

// Appends the component's exact solids, moved into place, and a warning for
// every body or component left out or written unmoved; descends into
// sub-assemblies ("s1/pin", "Frame › Pin"). Only a failure to place an
// exact solid is an error.
base::Result<void, kernel::api::KernelError> collect_step_component_solids(
    const kernel::api::KernelOperations& ops, const assembly::regen::LoadedSource& model,
    const assembly::solver::Pose& placement, const std::string& id_path, const std::string& name_path,
    std::vector<kernel::api::ShapeHandle>& solids, std::vector<std::string>& warnings);

}  // namespace vantorel::core::document
