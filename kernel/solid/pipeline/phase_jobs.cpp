/*
 * Meshes the two operands of a boolean side by side and turns a raised token into a thrown
 * Cancelled.
 */
#include "kernel/solid/pipeline/phase_jobs.hpp"

#include "kernel/solid/pipeline/operand_mesh.hpp"

namespace vantorel::kernel::solid {

std::pair<std::vector<MeshedFace>, std::vector<MeshedFace>> mesh_operands(
    const BooleanTolerances& tol, std::span<const topology::Face> faces_a,
    std::span<const topology::Face> faces_b) {
  // Grid choice and chord are settled from both face lists before the fork, so the two sides mesh
  // alike.
  const bool ruled = ruled_grids_fit(faces_a, faces_b);
  const double chord = decision_chord(tol, faces_a, faces_b);
  return fork_join([&] { return tessellate_operand(chord, faces_a, ruled); },
                   [&] { return tessellate_operand(chord, faces_b, ruled); });
}

void check_token(const std::optional<CancelToken>& token) {
  if (token && token->is_raised()) throw Cancelled{};
}

}  // namespace vantorel::kernel::solid
