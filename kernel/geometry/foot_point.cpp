/*
 * Finds the parameters of surface points near a given point, by Newton iteration from a caller's
 * start or by sampling a parameter box. Both Newton entries read the surface through one dispatch
 * on its kind and differ in how they take the start and report failure.
 */
#include "kernel/geometry/foot_point.hpp"

#include <algorithm>

#include "kernel/geometry/point_search_impl.hpp"
#include "kernel/geometry/revolution_nearest.hpp"

namespace vantorel::kernel::geometry {

SurfaceSecondDerivatives surface_second_derivatives(const Surface& surface, double u, double v) {
  // These kinds yield all six values in one call.
  if (const auto* s = std::get_if<BsplineSurface<Point3>>(&surface.kind))
    return s->second_derivatives(u, v);
  if (const auto* s = std::get_if<NurbsSurface>(&surface.kind)) return s->second_derivatives(u, v);
  if (const auto* s = std::get_if<RevolutedCurve>(&surface.kind))
    return revolution_second_derivatives(*s, u, v);
  // The braces fill the result by position, so the order point, u, v, uu, uv, vv has to match the
  // struct's fields.
  return {surface.evaluate(u, v),     surface.u_derivative(u, v),  surface.v_derivative(u, v),
          surface.uu_derivative(u, v), surface.uv_derivative(u, v), surface.vv_derivative(u, v)};
}

FootPointResult search_foot_point(const Surface& surface, const Point3& point, const Point2& start,
                                  std::size_t trials) {
  // The caller gives only (u, v), so the start's third field is zero.
  return foot_point_newton(
      [&](double u, double v) { return surface_second_derivatives(surface, u, v); }, point,
      FootPoint{start.x, start.y, 0.0}, trials);
}

std::optional<FootPoint> solve_foot_point(const Surface& surface, const Point3& point,
                                          const FootPoint& start, std::size_t trials) {
  FootPointResult result = foot_point_newton(
      [&](double u, double v) { return surface_second_derivatives(surface, u, v); }, point, start,
      trials);
  // Whatever else a failed result carries is dropped here; search_foot_point returns it whole.
  if (!result) return std::nullopt;
  return *result;
}

SampledParameter sample_nearest_parameter(const Surface& surface, const Point3& point, double u_lo,
                                          double u_hi, double v_lo, double v_hi, std::size_t n) {
  // The argument order matters: a NaN x gives lo, and with lo above hi the answer is hi, where
  // std::clamp would be undefined.
  const auto clamp = [](double x, double lo, double hi) { return std::min(hi, std::max(lo, x)); };
  return point_search_detail::sample_nearest(surface, point, u_lo, u_hi, v_lo, v_hi, n, clamp);
}

}  // namespace vantorel::kernel::geometry
