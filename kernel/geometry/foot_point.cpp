#include "kernel/geometry/foot_point.hpp"

#include <algorithm>
#include <limits>

#include "kernel/geometry/revolution_nearest.hpp"

namespace vantorel::kernel::geometry {

SurfaceSecondDerivatives surface_second_derivatives(const Surface& surface, double u, double v) {
  if (const auto* s = std::get_if<BsplineSurface<Point3>>(&surface.kind))
    return s->second_derivatives(u, v);
  if (const auto* s = std::get_if<NurbsSurface>(&surface.kind)) return s->second_derivatives(u, v);
  if (const auto* s = std::get_if<RevolutedCurve>(&surface.kind))
    return revolution_second_derivatives(*s, u, v);
  return {surface.evaluate(u, v),     surface.u_derivative(u, v),  surface.v_derivative(u, v),
          surface.uu_derivative(u, v), surface.uv_derivative(u, v), surface.vv_derivative(u, v)};
}

FootPointResult search_foot_point(const Surface& surface, const Point3& point, const Point2& start,
                                  std::size_t trials) {
  return foot_point_newton(
      [&](double u, double v) { return surface_second_derivatives(surface, u, v); }, point,
      FootPoint{start.x, start.y, 0.0}, trials);
}

std::optional<FootPoint> solve_foot_point(const Surface& surface, const Point3& point,
                                          const FootPoint& start, std::size_t trials) {
  FootPointResult result = foot_point_newton(
      [&](double u, double v) { return surface_second_derivatives(surface, u, v); }, point, start,
      trials);
  if (!result) return std::nullopt;
  return *result;
}

SampledParameter sample_nearest_parameter(const Surface& surface, const Point3& point, double u_lo,
                                          double u_hi, double v_lo, double v_hi, std::size_t n) {
  const std::size_t divisions = std::max<std::size_t>(n, 1);
  const double du = (u_hi - u_lo) / static_cast<double>(divisions);
  const double dv = (v_hi - v_lo) / static_cast<double>(divisions);
  double best_u = u_lo, best_v = v_lo;
  double best = std::numeric_limits<double>::infinity();
  const auto consider = [&](double u, double v) {
    const double d2 = core::distance2(point, surface.evaluate(u, v));
    if (d2 < best) {
      best = d2;
      best_u = u;
      best_v = v;
    }
  };
  for (std::size_t i = 0; i <= divisions; ++i) {
    const double u = u_lo + static_cast<double>(i) * du;
    for (std::size_t j = 0; j <= divisions; ++j) consider(u, v_lo + static_cast<double>(j) * dv);
  }
  const auto clamp = [](double x, double lo, double hi) { return std::min(hi, std::max(lo, x)); };
  double step_u = du, step_v = dv;
  for (int round = 0; round < 60; ++round) {
    const double uc = best_u, vc = best_v;
    for (int a = -2; a <= 2; ++a)
      for (int b = -2; b <= 2; ++b)
        consider(clamp(uc + a * step_u, u_lo, u_hi), clamp(vc + b * step_v, v_lo, v_hi));
    step_u *= 0.5;
    step_v *= 0.5;
  }
  return {best_u, best_v, std::sqrt(best)};
}

}  // namespace vantorel::kernel::geometry
