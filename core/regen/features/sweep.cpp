/*
 * Turns a sweep feature into a placed solid. The profile sketch is found and reduced to one
 * section, the path is checked and evaluated into a helix or a chain of segments, and the kernel
 * then sweeps the one along the other. Every step returns its first error at once, so the order of
 * the steps decides which message the user sees, and the tests rely on that order.
 */
#include "core/regen/features/sweep.hpp"

#include "core/regen/features/feature_helpers.hpp"
#include "core/regen/features/loft.hpp"
#include "kernel/api/skin/sweep_path.hpp"

namespace vantorel::core::regen {

namespace skin = kernel::api::skin;

namespace {

struct HelixAxes {
  Vector3 axis;
  Vector3 start;  // the side of the axis the helix starts on
};

// +X about Z, +Y about X, +Z about Y: each a quarter turn ahead of the axis.
HelixAxes helix_axes(const std::optional<part::AxisName>& axis) {
  // A helix without an axis winds about Z. With radius 10 and no origin, an X axis starts the coil
  // at (0, 10, 0).
  switch (axis.value_or(part::AxisName::kZ)) {
    case part::AxisName::kX:
      return {{1, 0, 0}, {0, 1, 0}};
    case part::AxisName::kY:
      return {{0, 1, 0}, {0, 0, 1}};
    case part::AxisName::kZ:
      break;
  }
  // Reached for Z, and it also gives the function a result for a value outside the three cases.
  return {{0, 0, 1}, {1, 0, 0}};
}

base::Result<skin::SweepCurve, std::string> helix_curve(const RegenContext& context,
                                                        const part::Helix& helix) {
  // Radius, pitch and turns are read in this order and the first bad one is reported alone: a
  // radius of 0 gives "helix.radius must be > 0 (got 0)" whatever the pitch is.
  auto radius = positive_feature_expr(context.params, helix.radius, "helix.radius");
  if (!radius) return base::Err(radius.error());
  auto pitch = positive_feature_expr(context.params, helix.pitch, "helix.pitch");
  if (!pitch) return base::Err(pitch.error());
  auto turns = positive_feature_expr(context.params, helix.turns, "helix.turns");
  if (!turns) return base::Err(turns.error());
  Vector3 origin(0, 0, 0);
  if (helix.origin) {
    auto o = evaluate_feature_vector(context.params, *helix.origin, "helix.origin");
    if (!o) return base::Err(o.error());
    origin = o.value();
  }
  const HelixAxes axes = helix_axes(helix.axis);
  skin::SweepHelix out;
  out.origin = Point3(origin.x, origin.y, origin.z);
  out.axis = axes.axis;
  out.start_direction = axes.start;
  out.radius = radius.value();
  out.pitch = pitch.value();
  out.turns = turns.value();
  out.left_handed = helix.left_handed.value_or(false);
  return skin::SweepCurve(out);
}

base::Result<skin::SweepCurve, std::string> segment_curve(const RegenContext& context,
                                                          const part::SweepPath& path) {
  SketchFrame frame;
  if (path.plane) {
    // The context may have no plane resolver. Testing for it first gives an error text in place of
    // a call through an empty function.
    if (!context.resolve_plane)
      return base::Err(std::string("path.plane: plane references cannot be resolved here"));
    auto resolved = context.resolve_plane(*path.plane);
    if (!resolved) return base::Err("path.plane: " + resolved.error());
    frame = resolved.value();
  }
  // Reads a point of the path plane and lifts it into model coordinates. It captures the frame by
  // reference, so the plane must be settled before the first call. The name ends up in the error:
  // an unknown s as the first coordinate of the start is reported under "path.start[0]".
  auto at = [&](const part::ExprPoint2& uv, const std::string& name)
      -> base::Result<Point3, std::string> {
    auto p = part::evaluate_feature_pair(context.params, uv, name);
    if (!p) return base::Err(p.error());
    return frame.point_at({p.value()[0], p.value()[1]});
  };
  skin::SweepSegments out;
  // Without a start the path begins at the plane's own origin, so on a plane raised to z = 7 that
  // is (0, 0, 7).
  out.start = frame.point_at({0, 0});
  if (path.start) {
    auto start = at(*path.start, "path.start");
    if (!start) return base::Err(start.error());
    out.start = start.value();
  }
  // Dereferenced without a test, because sweep_path_curve comes here only with a list that is
  // present and not empty.
  const auto& segments = *path.segments;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const std::string name = "path.segments[" + std::to_string(i) + "]";
    if (const auto* line = std::get_if<part::ExprPoint2>(&segments[i])) {
      auto to = at(*line, name + ".line");
      if (!to) return base::Err(to.error());
      out.segments.push_back(skin::PathLineTo{to.value()});
    } else {
      // Whatever is not a line is taken as an arc; std::get would throw on a further alternative.
      const auto& arc = std::get<part::ArcSegment>(segments[i]);
      auto through = at(arc.through, name + ".arc.through");
      if (!through) return base::Err(through.error());
      auto to = at(arc.to, name + ".arc.to");
      if (!to) return base::Err(to.error());
      out.segments.push_back(skin::PathArcTo{through.value(), to.value()});
    }
  }
  return skin::SweepCurve(std::move(out));
}

}  // namespace

base::Result<skin::SweepCurve, std::string> sweep_path_curve(const RegenContext& context,
                                                             const part::SweepPath& path) {
  if (!path.segments && !path.helix)
    return base::Err(std::string("path needs segments (a chain of lines/arcs) or a helix"));
  // The test for missing segments lets a path that holds both forms pass on to the next check,
  // which names that mistake instead.
  if (path.helix && !path.segments && (path.plane || path.start))
    return base::Err(std::string("path: plane and start belong to segment paths, not to a helix"));
  if (path.segments && path.helix)
    return base::Err(std::string("path: give either segments or helix, not both"));
  // An empty list still counts as given in the checks above, which ask only whether the optional
  // holds a value.
  if (path.segments && path.segments->empty())
    return base::Err(std::string("path.segments is empty"));
  if (path.helix) return helix_curve(context, *path.helix);
  return segment_curve(context, path);
}

SolidsResult evaluate_sweep(RegenContext& context, const part::Sweep& sweep,
                            const Placement& placement) {
  auto found = find_profile_sketch(context, sweep.sketch);
  if (!found) return base::Err(found.error());
  const SolvedSketch& sketch = *found.value();
  // The section comes before the path, so a sketch with two regions and an empty path is refused
  // for its regions.
  auto section =
      section_from_sketch(sketch, sketch.profiles, "profile sketch '" + sweep.sketch + "'");
  if (!section) return base::Err(section.error());
  auto curve = sweep_path_curve(context, sweep.path);
  if (!curve) return base::Err(curve.error());
  const auto orientation = sweep.orientation == part::SweepOrientation::kFixed
                               ? skin::SweepOrientation::Fixed
                               : skin::SweepOrientation::Frenet;
  // The helix carries the profile from its start: a profile drawn elsewhere
  // (the helix moved or turned without it) would coil about the axis away
  // from the helix the part names.
  if (const auto* helix = std::get_if<skin::SweepHelix>(&curve.value()))
    if (auto refusal = skin::helix_start_refusal(section.value(), *helix))
      return base::Err("sweep: " + *refusal);
  // The kernel is asked to sweep only after all checks pass; the tests count zero calls for
  // refused input.
  auto solid = context.kernel.sweep_along_path(section.value(), curve.value(), orientation);
  if (!solid) return base::Err(kernel_error_text(solid.error()));
  // The placement is applied to the finished solid, so profile and path were compared where they
  // were drawn, whatever the instance.
  return place_solids(context, Solids{std::move(solid).value()}, placement);
}

}  // namespace vantorel::core::regen
