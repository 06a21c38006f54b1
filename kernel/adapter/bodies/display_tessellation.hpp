#pragma once
// The display mesh of an exact solid (the tessellation operation, slot 14):
// each shell meshed in turn with the display driver, then gathered into one
// mesh whose faces are numbered 0, 1, 2, … across all shells in shell order
// (every face gets a range, an unmeshed one an empty range) and whose edges
// are numbered the same way in the order a walk of the faces' boundary
// wires meets them, once per shell.
#include <optional>
#include <span>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/meshing/display_mesh.hpp"
#include "kernel/meshing/shell_tessellation.hpp"

namespace vantorel::kernel::adapter {

inline constexpr std::string_view kTessellationLabel = "tessellation";

// The chord tolerance for a body whose bounding-box diagonal is `diagonal`
// (none without a box): the caller's clamped into [1e-4, 0.005] × the
// diagonal, or max(tolerance, 0.001) when the diagonal is 0, infinite or
// NaN. A NaN tolerance counts as the coarsest the clamp allows (0.001 in
// the second case).
double display_chord_tolerance(double tolerance, std::optional<double> diagonal);

// One display mesh from the meshed shells, in order.
meshing::DisplayMesh build_display_mesh(std::span<const meshing::MeshShell> shells);

// A mesh-only body answers with a copy of its stored mesh; anything else is
// admitted as an exact solid and meshed under the guard ("tessellation").
KernelResult<meshing::DisplayMesh> tessellate_body(const api::ShapeHandle& body, double tolerance);

}  // namespace vantorel::kernel::adapter
