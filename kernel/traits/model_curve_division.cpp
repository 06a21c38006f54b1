/*
 * Turns a model curve into parameters and points by going through intersection curves to the
 * innermost leader and dispatching on the kind found there. The single-tolerance function reports
 * to the trace only after the division has returned, so a division that stops writes no line. The
 * list function shares one subdivision among its tolerances where it can and otherwise calls the
 * single form for each. Both consult control_polygon, so they agree on when control points are
 * copied and when the spline is subdivided.
 */
#include "kernel/traits/model_curve_division.hpp"

#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kernel/geometry/model_surface.hpp"
#include "kernel/traits/division_trace_impl.hpp"
#include "kernel/traits/tolerances.hpp"

namespace vantorel::kernel::traits {
namespace {

using geometry::BsplineCurve;
using geometry::Curve;
using geometry::IntersectionCurve;
using geometry::Line;
using geometry::NurbsCurve;
using geometry::ParameterCurve;

constexpr std::string_view kOperation = "model_curve_division";

// The trace names of Curve's kinds, in their stored order.
constexpr std::array<std::string_view, 5> kKindNames = {"Line", "BsplineCurve", "NurbsCurve",
                                                        "ParameterCurve", "IntersectionCurve"};
// Only the number of kinds is checked. Reordering the variant's alternatives still compiles, so
// the table has to be reordered with them.
static_assert(std::variant_size_v<Curve::Kind> == kKindNames.size());

std::string_view kind_name(const Curve& curve) { return kKindNames[curve.kind.index()]; }

// A degree-1 B-spline over its own range is its control polygon.
std::optional<Division<Point3>> control_polygon(const BsplineCurve<Point3>& curve, double t0,
                                                double t1) {
  const geometry::KnotVec& knots = curve.knot_vec();
  const std::vector<Point3>& points = curve.control_points();
  const std::size_t n = points.size();
  // A knot vector has points + degree + 1 entries, so n + 2 knots means degree 1.
  if (knots.len() != n + 2) return std::nullopt;
  // Written as !(… <= …) so that a NaN end or knot also declines the shortcut.
  if (!(std::abs(knots[1] - t0) <= kEndKnotTolerance) ||
      !(std::abs(knots[n] - t1) <= kEndKnotTolerance))
    return std::nullopt;
  Division<Point3> out;
  // Copies knots[1] to knots[n], one parameter per control point: 4 points with knots 0 0 1 2 3 3
  // give 0, 1, 2, 3. The ends are the knots themselves, not t0 and t1.
  out.params.assign(knots.begin() + 1, knots.begin() + static_cast<std::ptrdiff_t>(n) + 1);
  out.points = points;
  return out;
}

// Every kind but the intersection curve, which the caller unwraps.
Division<Point3> divide_own_kind(const Curve& curve, double t0, double t1, double tol) {
  if (const auto* line = std::get_if<Line<Point3>>(&curve.kind)) {
    return line_division(*line, t0, t1);
  }
  if (const auto* bspline = std::get_if<BsplineCurve<Point3>>(&curve.kind)) {
    if (auto polygon = control_polygon(*bspline, t0, t1)) return std::move(*polygon);
    return parameter_division(*bspline, t0, t1, tol);
  }
  if (const auto* nurbs = std::get_if<NurbsCurve<core::Vector4>>(&curve.kind)) {
    return parameter_division(*nurbs, t0, t1, tol);
  }
  // std::get throws on any other kind, so a new alternative needs its own branch above.
  const auto& pcurve = std::get<ParameterCurve>(curve.kind);
  const auto point_of = [&pcurve](double t) {
    const Point2 uv = pcurve.curve.evaluate(t);
    return pcurve.surface->evaluate(uv.x, uv.y);
  };
  return adaptive_curve_division(point_of, t0, t1, tol);
}

}  // namespace

Division<Point3> model_curve_division(const Curve& curve, double t0, double t1, double tol) {
  // Intersection curves are unwrapped in a loop (leaders may nest), each
  // level keeping its own timer; their lines follow the innermost one.
  struct Wrapper {
    division_trace::DivisionTimer timer;
    std::string kind;
  };
  std::vector<Wrapper> wrappers;
  const Curve* inner = &curve;
  while (const auto* intersection = std::get_if<IntersectionCurve>(&inner->kind)) {
    const Curve& leader = *intersection->leader;
    // The timer starts before the descent, so an outer level's time includes everything below it.
    // The label names the direct leader only.
    wrappers.push_back({division_trace::DivisionTimer(),
                        "IntersectionCurve(" + std::string(kind_name(leader)) + ")"});
    inner = &leader;
  }

  const division_trace::DivisionTimer timer;
  Division<Point3> out = divide_own_kind(*inner, t0, t1, tol);
  timer.finish(kOperation, kind_name(*inner), out.points.size(), tol);
  for (auto it = wrappers.rbegin(); it != wrappers.rend(); ++it)
    it->timer.finish(kOperation, it->kind, out.points.size(), tol);
  return out;
}

std::vector<Division<Point3>> model_curve_divisions(const Curve& curve, double t0, double t1,
                                                    std::span<const double> tols) {
  if (!base::env_present_utf8("MT_PROFILE_CURVE_DIVISION")) {
    // Only the outermost kind is looked at: an intersection curve with a rational leader goes to
    // the loop below.
    if (const auto* nurbs = std::get_if<NurbsCurve<core::Vector4>>(&curve.kind))
      return parameter_divisions(*nurbs, t0, t1, tols);
    if (const auto* bspline = std::get_if<BsplineCurve<Point3>>(&curve.kind))
      if (!control_polygon(*bspline, t0, t1)) return parameter_divisions(*bspline, t0, t1, tols);
  }
  std::vector<Division<Point3>> out;
  out.reserve(tols.size());
  for (const double tol : tols) out.push_back(model_curve_division(curve, t0, t1, tol));
  return out;
}

}  // namespace vantorel::kernel::traits
