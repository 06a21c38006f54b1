// Derivatives of every order of imported curves, and the chain rule of
// parameter curves.
//
// Notation for a parameter curve: c(t) = (u, v) is the plane curve, u′, v′,
// u″, … its derivatives, S the surface and S_u, S_uv, S_uuv, … its partial
// derivatives at (u, v). Orders 1 to 3 of S(c(t)) use the written-out chain
// rules below; orders 4 to 31 the derivative arrays and Faà di Bruno's
// formula (surface_curve_derivative, which counts the u/v choices of high
// orders instead of enumerating all 2^k of them, so order 31 stays cheap).
#include <algorithm>
#include <type_traits>

#include "kernel/geometry/composite_derivative_counts.hpp"
#include "kernel/geometry/parameter_curve_chain_impl.hpp"
#include "kernel/geometry/step_geometry_impl.hpp"
#include "kernel/geometry/step_intersection_curve.hpp"

namespace vantorel::kernel::geometry::step_geometry {

using detail::Overloaded;

namespace {

// The rational curve's Euclidean derivatives 0 … n (n ≤ 31).
core::CurveDerivatives<Vector3> rational_curve_array(const NurbsCurve<Vector4>& curve,
                                                     std::size_t n, double t) {
  if (n > detail::kMaxOrder) detail::panic_too_long_iterator();
  core::CurveDerivatives<Vector4> h(n);
  for (std::size_t k = 0; k <= n; ++k) h[k] = detail::homogeneous(curve, k, t);
  return core::rational_curve_derivatives(h);
}

// Derivative n of one of the kinds that compute a single order directly
// (line, polyline, conic, B-spline).
template <class Kind>
Vector3 direct_derivative(const Kind& kind, std::size_t n, double t) {
  if constexpr (std::is_same_v<Kind, Line<Point3>>) {
    if (n == 0) return (kind.p0 + (kind.p1 - kind.p0) * t).to_vec();
    return n == 1 ? kind.p1 - kind.p0 : Vector3::zero();
  } else if constexpr (std::is_same_v<Kind, Polyline<Point3>>) {
    if (n == 0) return detail::polyline_point(kind.points, t).to_vec();
    return n == 1 ? detail::polyline_tangent(kind.points, t) : Vector3::zero();
  } else if constexpr (std::is_same_v<Kind, Conic>) {
    if (n == 0) return detail::conic_point(kind, t).to_vec();
    return detail::conic_derivative(kind, n, t);
  } else {
    static_assert(std::is_same_v<Kind, BsplineCurve<Point3>>);
    return kind.derivative_of_order(n, t);
  }
}

}  // namespace

Vector3 Curve::derivative_n(std::size_t n, double t) const {
  return std::visit(
      Overloaded{
          [&](const Line<Point3>& k) { return direct_derivative(k, n, t); },
          [&](const Polyline<Point3>& k) { return direct_derivative(k, n, t); },
          [&](const Conic& k) { return direct_derivative(k, n, t); },
          [&](const BsplineCurve<Point3>& k) { return direct_derivative(k, n, t); },
          [&](const StepParameterCurve& k) {
            return parameter_curve_derivative_n(k.curve, *k.surface, n, t);
          },
          [&](const SurfaceCurve&) { return Vector3::zero(); },  // unwrapped below
          [&](const IntersectionCurve& k) {
            if (n == 0) return intersection_curve_point(k, t).to_vec();
            if (n == 1) return intersection_curve_derivative(k, t);
            return detail::held_entry(intersection_curve_derivatives(k, n, t), n);
          },
          [&](const NurbsCurve<Vector4>& k) { return rational_curve_array(k, n, t)[n]; },
      },
      detail::unwrap_surface_curves(*this).kind);
}

core::CurveDerivatives<Vector3> Curve::derivatives(std::size_t n, double t) const {
  const auto sequence = [&](const auto& kind) {
    if (n > detail::kMaxOrder) detail::panic_too_long_iterator();
    core::CurveDerivatives<Vector3> out(n);
    for (std::size_t k = 0; k <= n; ++k) out[k] = direct_derivative(kind, k, t);
    return out;
  };
  return std::visit(
      Overloaded{
          [&](const Line<Point3>& k) { return sequence(k); },
          [&](const Polyline<Point3>& k) { return sequence(k); },
          [&](const Conic& k) { return sequence(k); },
          [&](const BsplineCurve<Point3>& k) { return sequence(k); },
          [&](const StepParameterCurve& k) {
            return parameter_curve_derivatives(k.curve, *k.surface, n, t);
          },
          [&](const SurfaceCurve& k) {
            const Curve& inner = *k.curve_3d;
            const std::size_t top = n < detail::kMaxOrder ? n : detail::kMaxOrder;
            core::CurveDerivatives<Vector3> out(top);
            for (std::size_t i = 0; i <= top; ++i) out[i] = inner.derivative_n(i, t);
            if (n > detail::kMaxOrder) {
              // The order that does not fit is still computed (its own stops
              // come first), then refused.
              (void)inner.derivative_n(detail::kMaxOrder + 1, t);
              detail::panic_too_long_iterator();
            }
            return out;
          },
          [&](const IntersectionCurve& k) { return intersection_curve_derivatives(k, n, t); },
          [&](const NurbsCurve<Vector4>& k) { return rational_curve_array(k, n, t); },
      },
      kind);
}

// ------------------------------------------------------- parameter curves

Vector3 parameter_curve_derivative_n(const UvCurve& curve, const Surface& s, std::size_t n,
                                     double t) {
  if (n > detail::kMaxOrder) detail::panic_order_too_high();
  if (n == 0) {
    const Point2 uv = curve.evaluate(t);
    return s.evaluate(uv.x, uv.y).to_vec();
  }
  if (n == 1) {
    const auto c = curve.derivatives(1, t).first<2>();
    const double u = c[0].x, v = c[0].y;
    return s.u_derivative(u, v) * c[1].x + s.v_derivative(u, v) * c[1].y;
  }
  if (n == 2)
    return parameter_curve_detail::chain_rule_second(s, curve.derivatives(2, t).first<3>());
  if (n == 3) {
    return parameter_curve_detail::chain_rule_third(
        s, curve.derivatives(3, t).first<4>(),
        [&s](std::size_t m, std::size_t k, double u, double v) {
          return s.derivative_mn(m, k, u, v);
        });
  }
  const core::CurveDerivatives<Vector2> c = curve.derivatives(n, t);
  const core::SurfaceDerivatives<Vector3> sd = s.derivatives(n, c[0].x, c[0].y);
  return surface_curve_derivative(sd, c, n);
}

core::CurveDerivatives<Vector3> parameter_curve_derivatives(const UvCurve& curve,
                                                            const Surface& s, std::size_t n,
                                                            double t) {
  if (n > detail::kMaxOrder) detail::panic_order_too_high();
  const core::CurveDerivatives<Vector2> c = curve.derivatives(n, t);
  const core::SurfaceDerivatives<Vector3> sd = s.derivatives(n, c[0].x, c[0].y);
  const std::size_t order = std::min(c.max_order(), sd.max_order());
  core::CurveDerivatives<Vector3> out(order);
  out[0] = sd(0, 0);
  for (std::size_t k = 1; k <= order; ++k) out[k] = surface_curve_derivative(sd, c, k);
  return out;
}

}  // namespace vantorel::kernel::geometry::step_geometry
