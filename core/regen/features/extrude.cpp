#include "core/regen/features/extrude.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "base/number_text.hpp"
#include "core/regen/features/feature_helpers.hpp"

namespace vantorel::core::regen {

namespace api = kernel::api;
using part::BodyOperation;
using part::ExtrudeDirection;

namespace {

// Drafted walls meet at the axis well before 90°; the kernel needs a margin.
constexpr double kMaxDraftDegrees = 89.0;

struct ExtrudeRange {
  double start = 0.0;
  double length = 0.0;
};

base::Result<ExtrudeRange, std::string> distance_range(const RegenContext& context,
                                                       const part::Extrude& extrude,
                                                       ExtrudeDirection direction) {
  if (!extrude.distance) return base::Err(std::string("extrude needs a distance (or through: true)"));
  auto d = positive_feature_expr(context.params, *extrude.distance, "distance");
  if (!d) return base::Err(d.error());
  const double v = d.value();
  switch (direction) {
    case ExtrudeDirection::kReverse:
      return ExtrudeRange{-v, v};
    case ExtrudeDirection::kSymmetric:
      return ExtrudeRange{-v / 2, v};
    case ExtrudeDirection::kNormal:
      break;
  }
  return ExtrudeRange{0.0, v};
}

// How far the box that holds the target reaches from the sketch plane along
// the extrude's world direction (`ahead`) and against it (`behind`); none
// when the body has no box.
struct BoxReach {
  double ahead = 0.0;
  double behind = 0.0;
};

std::optional<BoxReach> box_reach(const RegenContext& context, std::size_t body, const Point3& point,
                                  const Vector3& direction) {
  const std::optional<api::BoundingBox> box = holding_box(context, body);
  if (!box) return std::nullopt;
  const Point3 lo = box->min, hi = box->max;
  BoxReach reach{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (int i = 0; i < 8; ++i) {
    const Point3 c{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    const double along = (c.x - point.x) * direction.x + (c.y - point.y) * direction.y + (c.z - point.z) * direction.z;
    reach.ahead = std::max(reach.ahead, along);
    reach.behind = std::max(reach.behind, -along);
  }
  if (!std::isfinite(reach.ahead) || !std::isfinite(reach.behind)) return std::nullopt;
  return reach;
}

// The box reaches no further past the sketch plane than the boolean's
// tolerance: nothing of the body lies on that side.
constexpr double kNothingPastPlane = 1e-6;

// A through tool spans the body just beyond its box, by the kernel's
// margin, along the directions it is extruded in; on the other side it
// starts at the sketch plane, or clears the plane by the margin when
// nothing of the body lies there (so its cap does not lie on the face the
// sketch sits on). A long tool, or one flush with a face, costs the cut
// seconds and gigabytes. An added tool ends at the box: a margin there
// would stand as a boss of its own past the body's faces.
ExtrudeRange through_span(const BoxReach& reach, ExtrudeDirection direction, bool adds) {
  const double m = adds ? 0.0 : api::kThroughToolMargin;
  const double ahead = std::max(reach.ahead, 0.0) + m;
  const double behind = std::max(reach.behind, 0.0) + m;
  const double lift_ahead = reach.ahead <= kNothingPastPlane ? m : 0.0;
  const double lift_behind = reach.behind <= kNothingPastPlane ? m : 0.0;
  switch (direction) {
    case ExtrudeDirection::kReverse:
      return ExtrudeRange{-behind, behind + lift_ahead};
    case ExtrudeDirection::kSymmetric:
      return ExtrudeRange{-behind, behind + ahead};
    case ExtrudeDirection::kNormal:
      break;
  }
  return ExtrudeRange{-lift_behind, lift_behind + ahead};
}

// Whether the body lies wholly behind the side a one-sided tool goes to: a
// sketch on an outer face extruded outwards.
bool nothing_to_pass(const BoxReach& reach, ExtrudeDirection direction) {
  switch (direction) {
    case ExtrudeDirection::kNormal:
      return reach.ahead <= kNothingPastPlane;
    case ExtrudeDirection::kReverse:
      return reach.behind <= kNothingPastPlane;
    case ExtrudeDirection::kSymmetric:
      break;
  }
  return false;
}

std::string adds_past_the_body(ExtrudeDirection direction) {
  return std::string(
             "\"through\" finds no material of the body in the extrude's direction (the sketch "
             "lies "
             "on its outside), so an add would only make a thin boss; to go through the body use "
             "operation cut and direction ") +
         (direction == ExtrudeDirection::kReverse ? "normal" : "reverse");
}

// An added through tool that the body holds whole (its common part with
// the body falls short of its own volume by no more than this share, the
// difference two tessellations of the same faces can show) adds nothing.
constexpr double kAddsNothingShare = 1e-6;

std::string adds_nothing() {
  return "\"through\" with an add runs only through material the body already has, so it would "
         "change nothing; to go through the body use operation cut";
}

// Whether an added through tool puts material where the body has none. A
// tool whose common part cannot be measured counts as adding, so that only
// a sure nothing is refused.
bool adds_material(const RegenContext& context, std::size_t body, const Solids& tools) {
  const KernelOperations& kernel = context.kernel;
  for (const ShapeHandle& tool : tools) {
    auto common = kernel.boolean(tool, context.bodies[body].body, api::BooleanKind::Intersect);
    if (!common) return true;
    auto held = kernel.mass_properties(common.value());
    auto whole = kernel.mass_properties(tool);
    if (!held || !whole) return true;
    if (std::abs(whole.value().volume) - std::abs(held.value().volume) >
        kAddsNothingShare * std::abs(whole.value().volume))
      return true;
  }
  return false;
}

base::Result<ExtrudeRange, std::string> through_range(const RegenContext& context,
                                                      const part::Extrude& extrude,
                                                      const SolvedSketch& sketch,
                                                      BodyOperation operation,
                                                      ExtrudeDirection direction,
                                                      const Placement& placement) {
  if (operation == BodyOperation::kNew)
    return base::Err(
        std::string("\"through\" needs an existing body (use operation cut/add/intersect)"));
  const Point3 p = transform_point(placement, sketch.frame.origin);
  auto index = resolve_target_body(context, extrude.target, "\"through\"");
  if (!index) return base::Err(index.error());
  // The sketch normal in the world; lengths along it are the tool's own
  // lengths divided by the placement's scale.
  const Vector3& n = sketch.frame.normal;
  const Placement& m = placement;
  const Vector3 world{m[0] * n.x + m[1] * n.y + m[2] * n.z, m[4] * n.x + m[5] * n.y + m[6] * n.z,
                      m[8] * n.x + m[9] * n.y + m[10] * n.z};
  const double scale = std::sqrt(world.x * world.x + world.y * world.y + world.z * world.z);
  if (std::isfinite(scale) && scale > 1e-12) {
    const Vector3 d{world.x / scale, world.y / scale, world.z / scale};
    if (const std::optional<BoxReach> reach = box_reach(context, index.value(), p, d)) {
      const bool adds = operation == BodyOperation::kAdd;
      if (adds && nothing_to_pass(*reach, direction))
        return base::Err(adds_past_the_body(direction));
      const ExtrudeRange span = through_span(*reach, direction, adds);
      return ExtrudeRange{span.start / scale, span.length / scale};
    }
  }
  auto d = extrude_through_distance(context, extrude.target, p, "\"through\"");
  if (!d) return base::Err(d.error());
  const double v = d.value();
  switch (direction) {
    case ExtrudeDirection::kReverse:
      return ExtrudeRange{-v, v};
    case ExtrudeDirection::kSymmetric:
      return ExtrudeRange{-v, 2 * v};
    case ExtrudeDirection::kNormal:
      break;
  }
  return ExtrudeRange{0.0, v};
}

SolidsResult drafted_profiles(const KernelOperations& kernel, const SolvedSketch& sketch,
                              const ExtrudeRange& range, double draft) {
  Solids solids;
  for (const auto& profile : sketch.profiles) {
    auto solid = kernel.extrude_profile(planar_profile(sketch.frame, profile), range.start,
                                        range.start + range.length, draft);
    if (!solid) return base::Err(kernel_error_text(solid.error()));
    solids.push_back(std::move(solid).value());
  }
  return solids;
}

}  // namespace

SolidsResult evaluate_extrude(RegenContext& context, const part::Extrude& extrude,
                              const Placement& placement) {
  auto found = find_profile_sketch(context, extrude.sketch);
  if (!found) return base::Err(found.error());
  const SolvedSketch& sketch = *found.value();
  const BodyOperation operation = feature_operation(context, extrude.operation);
  const ExtrudeDirection direction = extrude.direction.value_or(ExtrudeDirection::kNormal);
  const bool through = extrude.through.value_or(false);

  auto range = through ? through_range(context, extrude, sketch, operation, direction, placement)
                       : distance_range(context, extrude, direction);
  if (!range) return base::Err(range.error());

  double draft = 0.0;
  if (extrude.draft_angle) {
    auto angle = part::evaluate_feature_expr(context.params, *extrude.draft_angle, "draftAngle");
    if (!angle) return base::Err(angle.error());
    draft = angle.value();
  }
  SolidsResult solids = Solids{};
  if (draft != 0.0) {
    if (through)
      return base::Err(std::string("draftAngle cannot be combined with \"through\"; give a distance"));
    if (std::abs(draft) >= kMaxDraftDegrees)
      return base::Err("draftAngle must be between -89 and 89 degrees (got " +
                       base::plain_number(draft) + ")");
    solids = drafted_profiles(context.kernel, sketch, range.value(), draft);
  } else {
    solids = extrude_with_spline_fallback(context, sketch, range.value().start,
                                          range.value().length);
  }
  if (!solids) return solids;
  SolidsResult placed = place_solids(context, std::move(solids).value(), placement);
  if (placed && through && operation == BodyOperation::kAdd) {
    auto index = resolve_target_body(context, extrude.target, "\"through\"");
    if (index && !adds_material(context, index.value(), placed.value()))
      return base::Err(adds_nothing());
  }
  return placed;
}

base::Result<double, std::string> extrude_through_distance(const RegenContext& context,
                                                           const std::optional<std::string>& target,
                                                           const Point3& point,
                                                           std::string_view label) {
  auto index = resolve_target_body(context, target, label);
  if (!index) return base::Err(index.error());
  auto box = context.kernel.enclosing_box(context.bodies[index.value()].body);
  if (!box) return base::Err(kernel_error_text(box.error()));
  const auto& b = box.value();
  const Point3 centre((b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2, (b.min.z + b.max.z) / 2);
  const double dx = centre.x - point.x, dy = centre.y - point.y, dz = centre.z - point.z;
  double r = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (b.min.x <= b.max.x) {
    const double ex = b.max.x - b.min.x, ey = b.max.y - b.min.y, ez = b.max.z - b.min.z;
    r += std::sqrt(ex * ex + ey * ey + ez * ez);
  }
  return r + 1.0;
}

SolidsResult extrude_profiles(const KernelOperations& kernel, const SketchFrame& frame,
                              const std::vector<sketch::SketchProfile>& profiles, double start,
                              double length) {
  const Vector3& n = frame.normal;
  Solids solids;
  for (const auto& profile : profiles) {
    auto face = kernel.sketch_profile(planar_profile(frame, profile));
    if (!face) return base::Err(kernel_error_text(face.error()));
    ShapeHandle placed = std::move(face).value();
    if (start != 0.0) {
      const Placement shift = {1, 0, 0, start * n.x, 0, 1, 0, start * n.y,
                               0, 0, 1, start * n.z, 0, 0, 0, 1};
      auto moved = kernel.transform(placed, placement_matrix(shift));
      if (!moved) return base::Err(kernel_error_text(moved.error()));
      placed = std::move(moved).value();
    }
    auto solid = kernel.extrude(placed, Vector3(length * n.x, length * n.y, length * n.z));
    if (!solid) return base::Err(kernel_error_text(solid.error()));
    solids.push_back(std::move(solid).value());
  }
  return solids;
}

SolidsResult with_spline_fallback(RegenContext& context, const SolvedSketch& sketch,
                                  const ProfileStep& step) {
  if (!sketch.exact_profiles) return step(sketch.profiles);
  auto exact = step(*sketch.exact_profiles);
  if (exact) return exact;
  auto approximated = step(sketch.profiles);
  if (!approximated) return approximated;
  context.notes.with([&](std::vector<std::string>& notes) {
    notes.push_back("warning: exact spline profile failed (" + exact.error() +
                    "); splines approximated by lines and arcs");
  });
  return approximated;
}

SolidsResult extrude_with_spline_fallback(RegenContext& context, const SolvedSketch& sketch,
                                          double start, double length) {
  return with_spline_fallback(context, sketch, [&](const auto& profiles) {
    return extrude_profiles(context.kernel, sketch.frame, profiles, start, length);
  });
}

}  // namespace vantorel::core::regen
