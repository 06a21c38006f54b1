/*
 * Divides an imported curve by stepping through its wrappers to the first curve that is not one,
 * then choosing the division for that kind. Both public functions go through divide and differ in
 * one flag, which decides whether a refused input stops the call or gives an empty optional. The
 * trace is written after the division returns, also for an empty result, but not when the division
 * stops.
 */
#include "kernel/traits/step_curve_division.hpp"

#include <string_view>
#include <variant>
#include <vector>

#include "kernel/traits/division_trace_impl.hpp"

namespace vantorel::kernel::traits {
namespace {

namespace step = geometry::step_geometry;

constexpr std::string_view kOperation = "curve_division";

// The curve a SurfaceCurve or IntersectionCurve stands for; null for the
// other kinds.
const step::Curve* wrapped_curve(const step::Curve& curve) {
  // The pointer returned refers into the wrapper, so it is valid only while the outer curve lives.
  if (const auto* surface_curve = std::get_if<step::SurfaceCurve>(&curve.kind))
    return &*surface_curve->curve_3d;
  if (const auto* intersection = std::get_if<step::IntersectionCurve>(&curve.kind))
    return &*intersection->leader;
  return nullptr;
}

// Every kind but the wrappers. `failing` picks the stop or the empty result.
std::optional<Division<Point3>> divide_own_kind(const step::Curve& curve, double a, double b,
                                                double tol, bool failing) {
  // Conics come before the tolerance test below because theirs is measured in local coordinates.
  // At scale 0.5 a tolerance of 6e-7 is 1.2e-6 locally and is accepted, while the general test
  // would refuse it.
  if (const auto* conic = std::get_if<step::Conic>(&curve.kind)) {
    if (failing) return placed_conic_division(*conic, a, b, tol);
    return try_placed_conic_division(*conic, a, b, tol);
  }
  // Lines and polylines sit behind this test, so the try form refuses a low tolerance even for
  // them. In the failing form the adaptive division makes its own check.
  if (!failing && !division_tolerance_ok(tol)) return std::nullopt;
  if (const auto* line = std::get_if<geometry::Line<Point3>>(&curve.kind))
    return line_division(*line, a, b);
  if (const auto* polyline = std::get_if<geometry::Polyline<Point3>>(&curve.kind))
    return polyline_division(*polyline, a, b);
  if (const auto* bspline = std::get_if<geometry::BsplineCurve<Point3>>(&curve.kind))
    return parameter_division(*bspline, a, b, tol);
  if (const auto* nurbs = std::get_if<geometry::NurbsCurve<core::Vector4>>(&curve.kind))
    return parameter_division(*nurbs, a, b, tol);
  const auto& pcurve = std::get<step::StepParameterCurve>(curve.kind);
  const auto point_of = [&pcurve](double t) {
    const Point2 uv = pcurve.curve.evaluate(t);
    return pcurve.surface->evaluate(uv.x, uv.y);
  };
  return adaptive_curve_division(point_of, a, b, tol);
}

std::optional<Division<Point3>> divide(const step::Curve& curve, double a, double b, double tol,
                                       bool failing) {
  // Wrappers are unwrapped in a loop (files may nest them deeply), each
  // level keeping its own timer; their lines follow the innermost one.
  struct Wrapper {
    division_trace::DivisionTimer timer;
    std::string_view kind;
  };
  std::vector<Wrapper> wrappers;
  const step::Curve* inner = &curve;
  while (const step::Curve* next = wrapped_curve(*inner)) {
    // The label has to be taken before inner moves on, since it names the wrapper and not what it
    // holds.
    wrappers.push_back({division_trace::DivisionTimer(), inner->kind_label()});
    inner = next;
  }

  const division_trace::DivisionTimer timer;
  std::optional<Division<Point3>> out = divide_own_kind(*inner, a, b, tol, failing);
  const std::size_t points = out ? out->points.size() : 0;
  timer.finish(kOperation, inner->kind_label(), points, tol);
  for (auto it = wrappers.rbegin(); it != wrappers.rend(); ++it)
    it->timer.finish(kOperation, it->kind, points, tol);
  return out;
}

}  // namespace

Division<Point3> curve_division(const step::Curve& curve, double a, double b, double tol) {
  // The dereference relies on divide giving a value whenever failing is true: both empty results
  // in divide_own_kind lie on paths that need it false. A new empty return there must keep to
  // this.
  return *divide(curve, a, b, tol, true);
}

std::optional<Division<Point3>> try_curve_division(const step::Curve& curve, double a, double b,
                                                   double tol) {
  return divide(curve, a, b, tol, false);
}

}  // namespace vantorel::kernel::traits
