#pragma once
// The principal curvatures of a body's exact surfaces at every vertex of the
// display mesh shown for it, for a false-colour curvature map. Vertices are
// grouped by the face their mesh range names (the last range naming a
// vertex wins), located on that face's sampled surface with the previous
// vertex's (u, v) as the hint, and evaluated there. Vertices that no usable
// range names, that cannot be located, or whose group stopped stay NaN;
// planar faces give (0, 0).
#include <cstdint>
#include <utility>
#include <vector>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/queries/sampled_face.hpp"
#include "kernel/api/operation_records.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/meshing/display_mesh.hpp"

namespace vantorel::kernel::adapter {

// The work of one group: (vertex, curvatures) in vertex order; nothing when
// the face has no sample or the group's evaluation stopped.
std::vector<std::pair<std::uint32_t, api::PrincipalCurvatures>> face_vertex_curvatures(
    const SampledBody& body, std::uint32_t face, const std::vector<std::uint32_t>& vertices,
    const meshing::DisplayMesh& mesh);

// One entry per mesh vertex (⌊positions / 3⌋). The body is admitted inside
// the guard ("surface curvature"), so a cancellation wins over a refusal.
KernelResult<std::vector<api::PrincipalCurvatures>> surface_curvature_operation(
    const api::ShapeHandle& body, const meshing::DisplayMesh& mesh);

}  // namespace vantorel::kernel::adapter
