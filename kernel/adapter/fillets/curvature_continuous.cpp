/*
 * Rounds selected edges of an exact solid one shell at a time and joins the shells into a new
 * checked solid. The operation admits the body, then checks the radius, then the selection, and
 * runs the driver inside a guard. The driver sorts the edge ids by shell, merges faces, blends,
 * and applies full rounds. The first failure ends the run with its error, so a body with only some
 * shells blended is not returned.
 */
#include "kernel/adapter/fillets/curvature_continuous.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/number_text.hpp"
#include "kernel/adapter/bodies/guard.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/shell_unique_edges.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/edits/checked_solid.hpp"
#include "kernel/adapter/fillets/blend_shell.hpp"
#include "kernel/adapter/fillets/face_merge.hpp"
#include "kernel/adapter/fillets/fillet_operation.hpp"
#include "kernel/adapter/fillets/full_round.hpp"

namespace vantorel::kernel::adapter {

namespace {

using topology::Edge;
using topology::Face;

constexpr std::string_view kSmallerRadiusHint = "use a smaller radius";

// Maps the two ways the construction can refuse to different advice: a failed blend is an invalid
// request that a smaller radius may cure, while for other kinds the radius is not the issue and
// the hint names the circular profile.
KernelError blend_refusal(std::string_view label, const blend::BlendError& error) {
  if (error.kind == blend::BlendErrorKind::kFailed)
    return KernelError::invalid(std::string(label) + " failed: " + error.message)
        .with_message(kSmallerRadiusHint);
  // What the construction does not handle is a selection this profile does
  // not support (the same kind a mesh-only body gets: no exact answer here).
  return KernelError{std::string(label) + ": not supported for this edge selection (" +
                         error.message + ")",
                     std::string(kCurvatureContinuousHint), KernelErrorKind::MeshOnly};
}

}  // namespace

KernelResult<api::CurvatureContinuousFillet> curvature_continuous_fillet_solid(
    const topology::Solid& solid, std::span<const std::uint32_t> edge_ids, std::string_view label,
    double radius) {
  auto selection = select_body_edges(solid, edge_ids, label);
  if (!selection.has_value()) return base::Err(std::move(selection.error()));
  // The working shells share geometry with the body but none of its lists.
  std::vector<topology::Shell> working(solid.boundaries().begin(), solid.boundaries().end());
  std::vector<std::string> notices;
  // The index pairs each working shell with its own entry of the selection, so the shells must
  // stay in boundary order.
  for (std::size_t s = 0; s < working.size(); ++s) {
    const std::vector<Edge>& selected = selection.value()[s].edges;
    // Skipping here also skips the merges, so a shell without selected edges keeps its faces and
    // surfaces as they were, even where two of them are coplanar.
    if (selected.empty()) continue;
    // Merging has to come before the blend, which builds its tables from the faces it is given: a
    // cube top split into two coplanar halves then enters as one face.
    working[s].faces = merge_coplanar_faces(working[s].faces, selected);
    working[s].faces = merge_same_surface_faces(working[s].faces, selected);
    auto built = blend_shell(working[s].faces, selected, radius, false, true);
    if (!built.has_value()) return base::Err(blend_refusal(label, built.error()));
    // Notices are gathered in shell order, whatever the order of the ids in the request.
    for (std::string& notice : built.value().notices) notices.push_back(std::move(notice));
    working[s].faces = apply_full_rounds(built.value().faces);
  }
  auto joined = solid_from_shells_checked(label, std::move(working));
  if (!joined.has_value()) return base::Err(std::move(joined.error()));
  return api::CurvatureContinuousFillet{make_solid_handle(std::move(joined.value())), std::move(notices)};
}

KernelResult<api::CurvatureContinuousFillet> curvature_continuous_fillet_operation(
    const api::ShapeHandle& body, std::span<const std::uint32_t> edge_ids, double radius) {
  // The body is checked first, so a face given with radius 0 is reported as a face and not as a
  // bad radius.
  auto admitted = solid_from_shape(body);
  if (!admitted.has_value()) return base::Err(std::move(admitted.error()));
  const std::string_view label = kCurvatureContinuousLabel;
  // Written so that NaN fails; +inf passes and is refused by the construction.
  if (!(radius > kSmallestLength))
    return base::Err(KernelError::invalid(std::string(label) + ": radius must be positive (got " +
                                          base::plain_number(radius) + ")"));
  // Comes after the radius check: an empty selection with radius 0 reports the radius.
  if (edge_ids.empty()) return base::Err(KernelError::invalid(std::string(label) + ": no edges selected"));
  const topology::Solid& solid = *admitted.value();
  // Ids beyond the body's edges are found only inside the driver, so they are reported after a bad
  // radius or an empty selection.
  return guarded(label, [&] { return curvature_continuous_fillet_solid(solid, edge_ids, label, radius); });
}

}  // namespace vantorel::kernel::adapter
