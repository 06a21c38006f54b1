#pragma once
// The written-out chain rules of orders 2 and 3 for t ↦ S(c(t)), shared by
// the model and the imported parameter curves (used by this folder only).
// Notation: c(t) = (u, v) the plane curve, (u1, v1), (u2, v2), (u3, v3) its
// first three derivatives; S_u, S_uv, S_uuv, … the surface's partial
// derivatives at (u, v). The sums run term by term in the order written, so
// both kinds of curve round alike.
#include <array>

#include "kernel/core/vector_math.hpp"

namespace vantorel::kernel::geometry::parameter_curve_detail {

// c holds c, c′, c″; the surface gives its own first and second partials.
template <class Surface>
core::Vector3 chain_rule_second(const Surface& s, const std::array<core::Vector2, 3>& c) {
  const double u = c[0].x, v = c[0].y;
  const double u1 = c[1].x, v1 = c[1].y, u2 = c[2].x, v2 = c[2].y;
  return s.uu_derivative(u, v) * (u1 * u1) + s.uv_derivative(u, v) * (2.0 * u1 * v1) +
         s.vv_derivative(u, v) * (v1 * v1) + s.u_derivative(u, v) * u2 + s.v_derivative(u, v) * v2;
}

// c holds c … c‴; `partial(m, n, u, v)` gives the third partials ∂^(m+n)S/∂u^m∂v^n.
template <class Surface, class Partial>
core::Vector3 chain_rule_third(const Surface& s, const std::array<core::Vector2, 4>& c,
                               Partial&& partial) {
  const double u = c[0].x, v = c[0].y;
  const double u1 = c[1].x, v1 = c[1].y, u2 = c[2].x, v2 = c[2].y, u3 = c[3].x, v3 = c[3].y;
  const core::Vector3 suuu = partial(3, 0, u, v);
  const core::Vector3 suuv = partial(2, 1, u, v);
  const core::Vector3 suvv = partial(1, 2, u, v);
  const core::Vector3 svvv = partial(0, 3, u, v);
  return suuu * (u1 * u1 * u1) + suuv * (3.0 * u1 * u1 * v1) + suvv * (3.0 * u1 * v1 * v1) +
         svvv * (v1 * v1 * v1) + s.uu_derivative(u, v) * (3.0 * u1 * u2) +
         s.uv_derivative(u, v) * (3.0 * (u1 * v2 + u2 * v1)) +
         s.vv_derivative(u, v) * (3.0 * v1 * v2) + s.u_derivative(u, v) * u3 +
         s.v_derivative(u, v) * v3;
}

}  // namespace vantorel::kernel::geometry::parameter_curve_detail
