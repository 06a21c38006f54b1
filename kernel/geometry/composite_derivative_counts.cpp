// Faà di Bruno with counted choices.
//
// Notation: n the order, k the number of parts of a partition b_1 ≥ … ≥ b_k
// of n, c[b] = (u⁽ᵇ⁾, v⁽ᵇ⁾) the plane curve's derivatives, S(i, j) the
// surface's partial derivatives. A choice gives every part either its u or
// its v component; with q parts on v it picks S(k − q, q). e_q, the sum
// over all choices with q v-parts of the product of the chosen components,
// is the coefficient of z^q in ∏_j (u⁽ᵇʲ⁾ + v⁽ᵇʲ⁾·z), built one part at a
// time.
#include "kernel/geometry/composite_derivative_counts.hpp"

#include <array>
#include <span>
#include <string>

#include "base/panic.hpp"

namespace vantorel::kernel::geometry {

using core::kMaxDerivativeOrders;
using core::Vector3;

Vector3 composite_derivative_by_counts(const core::SurfaceDerivatives<Vector3>& s,
                                       const core::CurveDerivatives<core::Vector2>& c,
                                       std::size_t n) {
  if (n > s.max_order() || n > c.max_order()) {
    base::panic("calculating derivative with order=" + std::to_string(n) +
                ", but the orders of given derivatives are less than " + std::to_string(n) + ".");
  }
  Vector3 total;
  for (std::size_t k = 1; k <= n; ++k) {
    std::array<std::size_t, kMaxDerivativeOrders> storage{};
    const std::span<std::size_t> parts(storage.data(), k);
    parts[0] = n - k + 1;
    for (std::size_t j = 1; j < k; ++j) parts[j] = 1;
    do {
      std::array<double, kMaxDerivativeOrders + 1> e{};
      e[0] = 1.0;
      for (std::size_t j = 0; j < k; ++j) {
        const double u = c[parts[j]].x, v = c[parts[j]].y;
        for (std::size_t q = j + 1; q > 0; --q) e[q] = e[q] * u + e[q - 1] * v;
        e[0] *= u;
      }
      Vector3 term;
      for (std::size_t q = 0; q <= k; ++q) term += e[q] * s(k - q, q);
      total += term * static_cast<double>(core::partition_multiplicity(parts));
    } while (core::next_partition(parts));
  }
  return total;
}

Vector3 surface_curve_derivative(const core::SurfaceDerivatives<Vector3>& s,
                                 const core::CurveDerivatives<core::Vector2>& c, std::size_t n) {
  if (n <= kEnumeratedCompositeOrder) return core::composite_derivative(s, c, n);
  return composite_derivative_by_counts(s, c, n);
}

}  // namespace vantorel::kernel::geometry
