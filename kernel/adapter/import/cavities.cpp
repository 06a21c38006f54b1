/*
 * Turns the void shells of a STEP solid into kernel faces and assembles them with the outer shell
 * into one checked solid. Conversion comes first and yields healed faces plus a size for each
 * void. Resolution then orients the outer shell, tests each void against it by box and by sample
 * points, and either appends the void as a reversed shell or records its position. The size
 * travels with the faces because it becomes the tolerance when a kept void passes the closed-shell
 * gate. Failures come back as error results, and only the guarded entry point also absorbs
 * exceptions.
 */
#include "kernel/adapter/import/cavities.hpp"

#include <string>
#include <utility>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/closed_shell_gate.hpp"
#include "kernel/adapter/bodies/face_wire_check.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/bodies/tolerance_mesh.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/import/face_normalisation.hpp"
#include "kernel/adapter/import/step_shell_conversion.hpp"
#include "kernel/healing/robust_split.hpp"
#include "kernel/io/convert/conversion_scale.hpp"
#include "kernel/io/load/shell_conversion.hpp"
#include "kernel/topology/shell_condition.hpp"

namespace vantorel::kernel::adapter {

namespace {

base::Result<ConvertedVoid, std::string> convert_void_shell(const io::load::LoadedStepModel& model,
                                                            const ShellVoid& entry, double scale,
                                                            std::optional<double> angle_factor) {
  if (entry.oriented == nullptr) return base::Err(std::string("failed to reference shell"));
  // Declared outside the block so that the converted shell outlives the scale scope, which ends
  // before building and healing begin.
  std::optional<io::load::ShellConversion> converted;
  {
    io::convert::ConversionScaleScope scope(scale, angle_factor);
    auto shell = io::load::oriented_shell_to_compressed(*entry.oriented, model);
    if (!shell) return base::Err(std::move(shell.error()));
    converted = std::move(*shell);
  }
  // A partly converted shell is refused outright: with 2 entities lost, the caller gets "2 STEP
  // entities could not be converted" and no faces.
  const std::uint64_t lost = io::load::lost_entity_count(converted->report);
  if (lost != 0) return base::Err(std::to_string(lost) + " STEP entities could not be converted");
  auto kernel = kernel_shell_from_step(converted->shell);
  if (!kernel) return base::Err(std::move(kernel.error().message));
  const double size = kernel->size;
  auto healed = healing::robust_split(std::move(kernel->shell), size);
  if (!healed) return base::Err(std::string(topology::to_string(healed.error())));
  return ConvertedVoid{std::move(healed->faces), size};
}

// The faces through the closed-shell gate, turned outward, then all turned
// over when `reverse` is set.
KernelResult<topology::Shell> outward_shell_from_faces(std::span<const topology::Face> faces,
                                                       double tolerance, bool reverse) {
  auto prepared = prepare_closed_shell_for_edit(faces, tolerance, normalize_face_surfaces);
  if (!prepared) return base::Err(std::move(prepared.error()));
  std::vector<topology::Shell> one;
  one.push_back(topology::Shell{std::move(*prepared)});
  // Orientation works on a whole solid, so the shell is wrapped as the only shell of an unchecked
  // one and taken out again with front().
  topology::Shell shell =
      std::move(orient_solid_outward(topology::Solid::new_unchecked(std::move(one))))
          .into_boundaries()
          .front();
  // Turning over must follow the outward orientation; done earlier, it would be undone or depend
  // on how the input faces were directed.
  if (reverse)
    for (topology::Face& face : shell.faces) face.invert();
  return shell;
}

bool box_inside(const BoundingBox& inner, const BoundingBox& outer, double margin) {
  // Touching the outer box counts as inside. With an outer range of 0 to 100 and a margin of
  // 0.0001, an inner minimum of -0.00005 passes and -0.001 fails. The negated comparisons also
  // reject NaN bounds.
  for (std::size_t k = 0; k < 3; ++k)
    if (!(outer.min[k] - margin <= inner.min[k]) || !(inner.max[k] <= outer.max[k] + margin))
      return false;
  return true;
}

}  // namespace

KernelResult<std::vector<ConvertedVoid>> collect_void_shells(const io::load::LoadedStepModel& model,
                                                             std::span<const ShellVoid> voids,
                                                             double scale,
                                                             std::optional<double> angle_factor) {
  std::vector<ConvertedVoid> out;
  for (const ShellVoid& entry : voids) {
    auto converted = convert_void_shell(model, entry, scale, angle_factor);
    if (!converted)
      return base::Err(
          KernelError::invalid("cavity #" + std::to_string(entry.id) + ": " + converted.error()));
    // Order is kept, so an index into the result is also the index of the void in the input, which
    // the released positions rely on.
    out.push_back(std::move(*converted));
  }
  return out;
}

KernelResult<ResolvedSolid> resolve_solid_voids(std::span<const topology::Face> outer_faces,
                                                double tolerance,
                                                std::span<const ConvertedVoid> voids) {
  auto outer = outward_shell_from_faces(outer_faces, tolerance, false);
  if (!outer) return base::Err(std::move(outer.error()));
  std::vector<topology::Shell> kept;
  kept.push_back(std::move(*outer));
  std::vector<std::uint64_t> released;
  // Only the outer shell is in the list here. If it has no box, no inner box is computed either
  // and every void is released.
  const std::optional<BoundingBox> box = shells_bounding_box(std::span(kept.data(), 1));
  const double margin = box ? kRelativeLength * box->diagonal() : 0.0;
  std::optional<TriangleSoup> soup;
  for (std::size_t i = 0; i < voids.size(); ++i) {
    const ConvertedVoid& entry = voids[i];
    const topology::Shell candidate{entry.faces};
    const std::optional<BoundingBox> inner =
        box ? shells_bounding_box(std::span(&candidate, 1)) : std::nullopt;
    if (!inner || !box_inside(*inner, *box, margin)) {
      // The index is stored, not the STEP id. If the second of three voids lies outside, released
      // holds 1 and the body gets voids 0 and 2 after its outer shell.
      released.push_back(i);
      continue;
    }
    if (!soup) soup = mesh_solids_at_model_tolerance(std::span(kept.data(), 1));
    const std::vector<core::Point3> samples = shell_sample_points(candidate);
    if (!samples_inside_mesh(*soup, samples)) {
      released.push_back(i);
      continue;
    }
    // A void that passed both tests but fails the gate ends the whole call; it is not released
    // instead.
    auto cavity = outward_shell_from_faces(entry.faces, entry.size, true);
    if (!cavity)
      return base::Err(
          KernelError::invalid("cavity " + std::to_string(i) + ": " + cavity.error().message));
    kept.push_back(std::move(*cavity));
  }
  for (const topology::Shell& shell : kept)
    if (auto refusal = topology::check_solid_shell(shell.faces))
      return base::Err(KernelError::invalid(std::string(topology::to_string(*refusal))));
  ResolvedSolid resolved{make_solid_handle(topology::Solid::new_unchecked(std::move(kept))),
                         std::move(released)};
  // The solid is read back from the handle, so the validity check covers the very body that is
  // returned, with all its shells together.
  auto solid = solid_from_shape(resolved.body);
  if (!solid) return base::Err(std::move(solid.error()));
  const ValidityReport report = validity_check(**solid, check_face_wires);
  if (!report.valid)
    return base::Err(KernelError::invalid(report.message.value_or("invalid solid")));
  return resolved;
}

std::optional<KernelResult<ResolvedSolid>> guarded_resolve_voids(
    const io::load::LoadedStepModel& model, std::span<const ShellVoid> voids, double scale,
    std::optional<double> angle_factor, std::span<const topology::Face> outer, double tolerance) {
  // An ordinary failure is a filled optional holding an error; only an exception gives an empty
  // one, so callers must test both levels.
  try {
    auto converted = collect_void_shells(model, voids, scale, angle_factor);
    if (!converted) return KernelResult<ResolvedSolid>(base::Err(std::move(converted.error())));
    return resolve_solid_voids(outer, tolerance, *converted);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace vantorel::kernel::adapter
