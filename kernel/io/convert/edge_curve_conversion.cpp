/*
 * Builds the piece of an edge's curve between two points and reverses it when the edge runs
 * against the curve. convert_edge_curve hands its input to edge_curve, which picks a builder by
 * the kind of curve; a surface curve comes back into edge_curve with its curve_3d, so the two
 * functions call each other. The builders work in the curve's own direction and know nothing of
 * same_sense, which edge_curve applies last. Refusals travel up as error results, and a
 * KernelPanic thrown on the way becomes one at the outermost call.
 */
#include "kernel/io/convert/edge_curve_conversion.hpp"

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "base/panic.hpp"
#include "kernel/core/overloaded.hpp"
#include "kernel/geometry/step_surface_search.hpp"
#include "kernel/io/convert/conic_parameters.hpp"
#include "kernel/io/convert/conversion_scale.hpp"
#include "kernel/io/convert/curve_conversion.hpp"
#include "kernel/io/convert/curve_conversion_impl.hpp"
#include "kernel/io/convert/curve_reversal.hpp"
#include "kernel/io/convert/pcurve_conversion.hpp"
#include "kernel/io/convert/surface_conversion.hpp"
#include "kernel/io/convert/uv_curve_conversion.hpp"
#include "kernel/io/imported/tolerances.hpp"

namespace vantorel::kernel::io::convert {

namespace {

namespace e = entities;
namespace g = geometry;
namespace sg = geometry::step_geometry;
using core::Point2;
using core::Point3;

constexpr double kTurn = 2.0 * std::numbers::pi;

ConversionResult<sg::Curve> edge_curve(const e::CurveAny& curve, const Point3& from,
                                       const Point3& to, bool same_sense);

// The refusal for a vertex without a parameter on the conic.
ConversionError not_on_conic(g::UnitConic kind, const Point3& q) {
  switch (kind) {
    case g::UnitConic::Ellipse: return message_error(kNotOnCirclePrefix + core::debug_text(q));
    case g::UnitConic::Hyperbola: return message_error(kNotOnHyperbola);
    case g::UnitConic::Parabola: break;
  }
  return message_error(kNotOnParabola);
}

ConversionResult<sg::Curve> conic_edge(const e::Conic& record, const Point3& from,
                                       const Point3& to) {
  auto conic = detail::placed_conic(record);
  if (!conic) return base::Err(std::move(conic).error());
  // A zero radius flattens the frame, which then has no inverse; the refusal comes before either
  // vertex is looked at.
  const auto inverse = conic->transform.inverse();
  if (!inverse) return base::Err(message_error(conic->failed_text));
  const Point3 q_from = core::transform_point(*inverse, from);
  // Only x and y enter the parameter, so a vertex's distance from the conic's plane is not tested
  // here.
  const std::optional<double> t_from = unit_conic_parameter(conic->kind, q_from.x, q_from.y);
  if (!t_from) return base::Err(not_on_conic(conic->kind, q_from));
  const Point3 q_to = core::transform_point(*inverse, to);
  const std::optional<double> t_to = unit_conic_parameter(conic->kind, q_to.x, q_to.y);
  if (!t_to) return base::Err(not_on_conic(conic->kind, q_to));
  double t1 = *t_to;
  // An elliptic arc has to run forward, so an end that is not beyond the start moves on by one
  // turn: π/2 to 0 becomes π/2 to 2π, and 0 to 0 becomes 0 to 2π. Without the tolerance, a closing
  // vertex a rounding error past the first would give a nearly empty arc instead of the full turn.
  if (conic->kind == g::UnitConic::Ellipse && !(*t_to > *t_from + kConicParameterTolerance))
    t1 = *t_to + kTurn;
  return detail::trimmed(*conic, {*t_from, t1});
}

ConversionResult<sg::Curve> pcurve_edge(const e::Pcurve& record, const Point3& from,
                                        const Point3& to) {
  auto surface = convert_surface_any(*record.basis_surface);
  if (!surface) return base::Err(std::move(surface).error());
  const auto uv_from = sg::nearest_parameter(*surface, from, std::nullopt, 100);
  if (!uv_from) return base::Err(message_error(kNotOnSurface));
  const auto uv_to = sg::nearest_parameter(*surface, to, std::nullopt, 100);
  if (!uv_to) return base::Err(message_error(kNotOnSurface));
  const auto& items = record.reference_to_curve->items;
  // Items after the first are not read. The test follows both searches, so a vertex that is not on
  // the surface is reported before an empty list.
  if (items.empty()) return base::Err(message_error(kNoRepresentationItem));
  // The file writes the 2-D curve in its own units; the surface's parameters
  // are model lengths and radians.
  const auto [fu, fv] = pcurve_uv_factors(*record.basis_surface);
  // With factors of 0.01745 for u and 25.4 for v, the surface point (0.5236, 38.1) is trimmed as
  // (30, 1.5), and scale_uv_curve then multiplies the finished curve back.
  auto uv = convert_uv_curve_between(*items.front(), Point2(uv_from->x / fu, uv_from->y / fv),
                                     Point2(uv_to->x / fu, uv_to->y / fv));
  if (!uv) return base::Err(std::move(uv).error());
  return sg::Curve(
      sg::StepParameterCurve(scale_uv_curve(std::move(uv).value(), fu, fv), std::move(surface).value()));
}

bool same_point(const Point3& a, const Point3& b) {
  return std::fabs(a.x - b.x) <= kClosedEdgeTolerance &&
         std::fabs(a.y - b.y) <= kClosedEdgeTolerance &&
         std::fabs(a.z - b.z) <= kClosedEdgeTolerance;
}

ConversionResult<sg::Curve> surface_curve_edge(const e::SurfaceCurve& record, const Point3& from,
                                               const Point3& to) {
  // The associated geometries go first so that their refusal wins when curve_3d would fail too.
  auto geometries = detail::associated_geometries(record);
  if (!geometries) return base::Err(std::move(geometries).error());
  // Reversed once, as a whole, by the caller.
  auto curve_3d = edge_curve(*record.curve_3d, from, to, true);
  if (!curve_3d) return base::Err(std::move(curve_3d).error());
  return detail::surface_curve_of(record, std::move(geometries).value(),
                                  std::move(curve_3d).value());
}

ConversionResult<sg::Curve> edge_curve(const e::CurveAny& curve, const Point3& from,
                                       const Point3& to, bool same_sense) {
  // Each step from a surface curve into its curve_3d passes here, so a chain nested too deeply
  // ends in a refusal.
  const NestingGuard guard;
  if (guard.too_deep()) return base::Err(nesting_too_deep_error());
  if (const auto* s = std::get_if<e::Box<e::SurfaceCurve>>(&curve.value)) {
    // A closed edge runs all along its curve_3d, which knows best what that is.
    if (same_point(from, to)) return edge_curve(*(*s)->curve_3d, from, to, same_sense);
  }
  auto built = std::visit(
      core::Overloaded{
          [&](const e::Box<e::Line>&) -> ConversionResult<sg::Curve> {
            return sg::Curve(g::Line<Point3>{from, to});
          },
          [&](const e::Box<e::BoundedCurveAny>&) { return convert_curve_any(curve); },
          [&](const e::Box<e::Conic>& c) { return conic_edge(*c, from, to); },
          [&](const e::Box<e::Pcurve>& c) { return pcurve_edge(*c, from, to); },
          [&](const e::Box<e::SurfaceCurve>& c) { return surface_curve_edge(*c, from, to); },
      },
      curve.value);
  if (built && !same_sense) invert(*built);
  return built;
}

}  // namespace

ConversionResult<sg::Curve> convert_edge_curve(const e::CurveAny& curve, const Point3& p_from,
                                               const Point3& p_to, bool same_sense) {
  try {
    return edge_curve(curve, p_from, p_to, same_sense);
  } catch (const base::KernelPanic& stop) {
    return base::Err(message_error(stop.what()));
  }
}

}  // namespace vantorel::kernel::io::convert
