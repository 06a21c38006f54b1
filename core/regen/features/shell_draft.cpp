/*
 * Edits one existing body in place, either hollowing it or tilting some of its faces. Both
 * evaluators follow the same path: evaluate the size, resolve the target to an index into
 * context.bodies, select faces on that body, ask the kernel, and assign the new shape only once it
 * has succeeded. A shell also records how far fitted faces may lie from their exact offsets, with
 * fit_bound supplying the same figure to the body's entry and to the note. A draft takes its
 * neutral plane from the pull direction and, when none is given, from the body's bounding box.
 */
#include "core/regen/features/shell_draft.hpp"

#include <algorithm>
#include <cmath>

#include "base/number_text.hpp"
#include "core/part/expr/parameters.hpp"
#include "core/regen/features/face_edits.hpp"
#include "core/regen/features/feature_helpers.hpp"
#include "core/regen/features/tool_solid.hpp"
#include "core/regen/planes/sketch_plane.hpp"
#include "core/regen/selectors/plane_frame.hpp"
#include "core/regen/targets/face_selection.hpp"

namespace vantorel::core::regen {

namespace api = kernel::api;

Vector3 pull_vector(part::AxisDirection pull) {
  switch (pull) {
    case part::AxisDirection::kPosX: return {1, 0, 0};
    case part::AxisDirection::kNegX: return {-1, 0, 0};
    case part::AxisDirection::kPosY: return {0, 1, 0};
    case part::AxisDirection::kNegY: return {0, -1, 0};
    case part::AxisDirection::kPosZ: return {0, 0, 1};
    case part::AxisDirection::kNegZ: return {0, 0, -1};
  }
  // Reached only by a value that matches no case; it gives the direction evaluate_draft uses when
  // no pull is set.
  return {0, 0, 1};
}

FeatureOutcome evaluate_shell(RegenContext& context, const part::Shell& feature) {
  // Checked before the target, so a thickness of 0 with an unknown target reports the thickness.
  auto thickness = positive_feature_expr(context.params, feature.thickness, "thickness");
  if (!thickness) return FeatureOutcome::failure(thickness.error());
  auto target = resolve_target_body(context, feature.target, "shell");
  if (!target) return FeatureOutcome::failure(target.error());
  // Stays empty when no faces are selected, which makes a closed shell with an internal void.
  std::vector<std::uint32_t> open;
  if (feature.open_faces) {
    auto picked = select_feature_faces(context, *feature.open_faces, target.value(), "openFaces",
                                       part_face_selector_resolver());
    if (!picked) return FeatureOutcome::failure(picked.error());
    // A flat face that only seams divide (a turned profile's flat end is
    // four quarters) opens whole: one piece alone leaves the rest of its
    // plane a wall whose moved face meets nothing, and is always refused.
    auto listing = context.kernel.face_listing(context.bodies[target.value()].body);
    if (!listing) return FeatureOutcome::failure(kernel_error_text(listing.error()));
    // The widened list replaces the picked one, so the note may name more faces than the selector
    // matched.
    open = with_coplanar_neighbours(picked.value().ids, listing.value());
  }
  auto shelled = context.kernel.shell_with_fit(context.bodies[target.value()].body, thickness.value(), open);
  if (!shelled) return FeatureOutcome::failure(kernel_error_text(shelled.error()));
  BodyEntry& entry = context.bodies[target.value()];
  // Only the body member is moved from, so fit_deviation can still be read below.
  entry.body = std::move(shelled.value().body);
  // The entry keeps the loosest bound so far: with 3e-6 already stored, a new 2.2e-6 changes
  // nothing. An exact result, with deviation 0, leaves the entry's fit alone.
  if (const double fit = shelled.value().fit_deviation; fit > 0.0)
    entry.fit = std::max(entry.fit.value_or(0.0), fit_bound(fit));
  const std::string wall = "hollowed (wall " + base::plain_number(thickness.value()) + "), ";
  std::string note = open.empty() ? wall + "closed with an internal void" : wall + "open face(s) " + face_id_list(open);
  if (const double fit = shelled.value().fit_deviation; fit > 0.0) note += "; " + fitted_faces_note(fit);
  return FeatureOutcome::success(std::move(note));
}

// Needs a deviation above 0, since it takes a logarithm; the callers here test for that first. For
// 2.14e-6 the exponent is -6 and the step 1e-7, so 21.4 steps become 22 and the bound is 2.2e-6.
// 9.99e-7 carries over to 1.0e-6.
double fit_bound(double fit_deviation) {
  // Two digits, rounded up, so the stated bound holds the distance measured.
  const double step = std::pow(10.0, std::floor(std::log10(fit_deviation)) - 1.0);
  // The factor just below 1 absorbs division noise: 2.1e-6 may come out a hair above 21 steps, and
  // ceil alone would then state 2.2e-6.
  return std::ceil(fit_deviation / step * (1.0 - 1e-12)) * step;
}

std::string fitted_faces_note(double fit_deviation) {
  // One decimal is enough because the bound already has two digits, so printing does not round it
  // below the deviation.
  return "curved faces fitted as B-splines within " +
         base::scientific_number(fit_bound(fit_deviation), 1) + " mm";
}

FeatureOutcome evaluate_draft(RegenContext& context, const part::Draft& feature) {
  auto angle_value = part::evaluate_feature_expr(context.params, feature.angle, "angle");
  if (!angle_value) return FeatureOutcome::failure(angle_value.error());
  const double angle = angle_value.value();
  // Both limits are excluded, and the negated form refuses NaN as well.
  if (!(angle != 0.0 && std::abs(angle) < 89.0))
    return FeatureOutcome::failure("angle must be non-zero and between -89 and 89 degrees (got " +
                                   base::plain_number(angle) + ")");
  auto target = resolve_target_body(context, feature.target, "draft");
  if (!target) return FeatureOutcome::failure(target.error());
  // Refers into the body's entry rather than copying it, so the entry must not be replaced before
  // the kernel has finished with it.
  const ShapeHandle& body = context.bodies[target.value()].body;
  auto listing = context.kernel.face_listing(body);
  if (!listing) return FeatureOutcome::failure(kernel_error_text(listing.error()));
  auto box = context.kernel.bounding_box(body);
  if (!box) return FeatureOutcome::failure(kernel_error_text(box.error()));
  auto picked = select_feature_faces(context, feature.faces, target.value(), "faces", part_face_selector_resolver());
  if (!picked) return FeatureOutcome::failure(picked.error());
  const std::vector<std::uint32_t>& faces = picked.value().ids;
  // A single curved face refuses the whole draft; the planar ones are not drafted on their own.
  const std::vector<std::uint32_t> curved = non_planar_face_ids(faces, listing.value());
  if (!curved.empty())
    return FeatureOutcome::failure("face(s) " + face_id_list(curved) + " are not planar; only planar faces can be drafted");

  const Vector3 pull = pull_vector(feature.pull.value_or(part::AxisDirection::kPosZ));
  // pull_vector returns vectors with exactly one non-zero component, so this index names the
  // pull's axis: 0, 1 or 2 for x, y or z.
  const std::size_t axis = first_nonzero_component(pull).value_or(2);
  const auto component = [axis](const Point3& p) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; };
  double neutral = 0.0;
  if (feature.neutral) {
    auto given = part::evaluate_feature_expr(context.params, *feature.neutral, "neutral");
    if (!given) return FeatureOutcome::failure(given.error());
    neutral = given.value();
  } else {
    const Vector3 as_point(pull);
    const double sense = axis == 0 ? as_point.x : axis == 1 ? as_point.y : as_point.z;
    // The default plane lies where the body begins along the pull. For a box from z 0 to 5, a +Z
    // pull gives 0 and a -Z pull gives 5.
    neutral = sense > 0 ? component(box.value().min) : component(box.value().max);
  }
  // One coordinate fixes a plane perpendicular to an axis, so the other two stay 0. The value is a
  // model coordinate, not a distance along the pull: 5 means z = 5 for -Z too.
  Point3 point(0, 0, 0);
  (axis == 0 ? point.x : axis == 1 ? point.y : point.z) = neutral;

  auto drafted = context.kernel.draft(body, faces, pull, api::NeutralPlane{point, pull}, angle);
  if (!drafted) return FeatureOutcome::failure(kernel_error_text(drafted.error()));
  context.bodies[target.value()].body = std::move(drafted).value();
  return FeatureOutcome::success("drafted " + std::to_string(faces.size()) + " face(s) " + face_id_list(faces) + " by " +
                                 base::plain_number(angle) + "°");
}

}  // namespace vantorel::core::regen
