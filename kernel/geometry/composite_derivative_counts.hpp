#pragma once
// Derivatives of a surface along a plane curve, t ↦ S(u(t), v(t)), at orders
// where Faà di Bruno's formula with every u/v choice enumerated (2^k choices
// for a partition into k parts, core::composite_derivative) gets too slow.
#include <cstddef>

#include "kernel/core/derivatives.hpp"

namespace vantorel::kernel::geometry {

// Orders up to this one enumerate the choices (core::composite_derivative);
// above it the choices are counted. At this order the enumeration costs a
// few million products; at order 31 it would cost about 10^11.
inline constexpr std::size_t kEnumeratedCompositeOrder = 16;

// The same sum as core::composite_derivative, partition by partition in the
// same order, but for each partition the products over all choices with q
// v-parts are accumulated into one coefficient e_q (the coefficients of
// ∏ (u⁽ᵇ⁾ + v⁽ᵇ⁾·z) over the parts b), then Σ_q e_q·S(k − q, q): O(k²)
// per partition instead of O(k·2^k). Agrees with the enumeration up to
// rounding. Stops like it: "calculating derivative with order={n}, but the
// orders of given derivatives are less than {n}." when n exceeds either max
// order.
core::Vector3 composite_derivative_by_counts(const core::SurfaceDerivatives<core::Vector3>& s,
                                             const core::CurveDerivatives<core::Vector2>& c,
                                             std::size_t n);

// The n-th derivative of S(c(t)): enumerated up to kEnumeratedCompositeOrder,
// counted above.
core::Vector3 surface_curve_derivative(const core::SurfaceDerivatives<core::Vector3>& s,
                                       const core::CurveDerivatives<core::Vector2>& c,
                                       std::size_t n);

}  // namespace vantorel::kernel::geometry
