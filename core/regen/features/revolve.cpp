/*
 * Turns a sketch's profiles into solids swept about an axis given in sketch coordinates.
 * evaluate_revolve finds the sketch, then evaluates origin, direction and angle in that order, so
 * the first bad input decides the message and the kernel is not asked to revolve anything until
 * they all pass. The checked values go through revolve_with_spline_fallback to revolve_profiles,
 * which builds one solid per profile, and the result is then handed to place_solids.
 */
#include "core/regen/features/revolve.hpp"

#include <algorithm>
#include <cmath>

#include "base/number_text.hpp"
#include "core/regen/features/extrude.hpp"
#include "core/regen/features/feature_helpers.hpp"

namespace vantorel::core::regen {

namespace {

// An axis shorter than this (in sketch units) has no direction to speak of.
constexpr double kMinAxisLength = 1e-12;
// Angles within these bounds of 0 and of a full turn (degrees): below the
// first nothing is swept; up to the second, rounding of 360 is forgiven.
constexpr double kMinAngle = 1e-9;
constexpr double kMaxAngle = 360.000000001;

}  // namespace

SolidsResult evaluate_revolve(RegenContext& context, const part::Revolve& revolve,
                              const Placement& placement) {
  auto found = find_profile_sketch(context, revolve.sketch);
  if (!found) return base::Err(found.error());
  const SolvedSketch& sketch = *found.value();
  const SketchFrame& frame = sketch.frame;

  auto uv = part::evaluate_feature_pair(context.params, revolve.axis.origin, "axis.origin");
  if (!uv) return base::Err(uv.error());
  const Point3 origin = frame.point_at({uv.value()[0], uv.value()[1]});

  auto duv = part::evaluate_feature_pair(context.params, revolve.axis.direction, "axis.direction");
  if (!duv) return base::Err(duv.error());
  const double du = duv.value()[0], dv = duv.value()[1];
  // A direction combines the frame's axes without its origin, unlike the point above. With x_axis
  // (1, 0, 0) and y_axis (0, 0, 1), [0, 3] becomes (0, 0, 3); it is passed on at that length, not
  // normalized.
  const Vector3 direction(du * frame.x_axis.x + dv * frame.y_axis.x,
                          du * frame.x_axis.y + dv * frame.y_axis.y,
                          du * frame.x_axis.z + dv * frame.y_axis.z);
  const double length =
      std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
  // Written as a negated comparison so that a NaN length is refused too; the second test catches
  // infinity.
  if (!(length > kMinAxisLength) || !std::isfinite(length))
    return base::Err(std::string("axis.direction must be non-zero"));

  double angle = 360.0;
  if (revolve.angle) {
    auto value = part::evaluate_feature_expr(context.params, *revolve.angle, "angle");
    if (!value) return base::Err(value.error());
    angle = value.value();
  }
  // The magnitude is tested, so -90 passes and keeps its sign for the opposite sense, while 1e-10
  // is refused.
  if (std::abs(angle) < kMinAngle || std::abs(angle) > kMaxAngle)
    return base::Err("angle must be in (0, 360] degrees (got " + base::plain_number(angle) + ")");

  auto solids = revolve_with_spline_fallback(context, sketch, origin, direction, angle);
  if (!solids) return solids;
  return place_solids(context, std::move(solids).value(), placement);
}

SolidsResult revolve_profiles(const KernelOperations& kernel, const SketchFrame& frame,
                              const std::vector<sketch::SketchProfile>& profiles,
                              const Point3& axis_origin, const Vector3& axis_direction,
                              double degrees, bool whole_flat_sides) {
  // Takes up the rounding kMaxAngle lets through: 360.0000000005 is revolved as exactly 360.
  const double clamped = std::clamp(degrees, -360.0, 360.0);
  Solids solids;
  for (const auto& profile : profiles) {
    auto face = kernel.sketch_profile(planar_profile(frame, profile));
    // One failing profile fails the whole call, and the solids already built are dropped.
    if (!face) return base::Err(kernel_error_text(face.error()));
    auto solid =
        whole_flat_sides
            ? kernel.revolve_whole_flat_sides(face.value(), axis_origin, axis_direction, clamped)
            : kernel.revolve(face.value(), axis_origin, axis_direction, clamped);
    if (!solid) return base::Err(kernel_error_text(solid.error()));
    solids.push_back(std::move(solid).value());
  }
  return solids;
}

SolidsResult revolve_with_spline_fallback(RegenContext& context, const SolvedSketch& sketch,
                                          const Point3& axis_origin,
                                          const Vector3& axis_direction, double degrees) {
  // The profiles come from the helper's argument, not from the sketch directly, and each run of
  // the callback starts a new list of solids.
  return with_spline_fallback(context, sketch, [&](const auto& profiles) {
    return revolve_profiles(context.kernel, sketch.frame, profiles, axis_origin, axis_direction,
                            degrees, context.whole_flat_sides);
  });
}

}  // namespace vantorel::core::regen
