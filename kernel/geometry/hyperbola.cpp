// Point inversion on the unit hyperbola through a quartic in s = sinh t.
//
// With c = cosh t = √(1 + s²), the squared distance (c − x)² + (s − y)² is
// stationary where 2·s·c − x·s − y·c = 0. Squaring removes c and gives
//   s⁴ − y·s³ + ((y² − x²)/4 + 1)·s² − y·s + y²/4 = 0,
// whose real roots are the stationary points of (x, y) and of its mirror
// (−x, y); comparing distances sets the mirror's aside. A root counts as real
// when its imaginary part is at most 1e-6.
#include "kernel/geometry/hyperbola.hpp"

#include <cmath>

#include "kernel/geometry/polynomial_roots.hpp"
#include "kernel/geometry/tolerances.hpp"

namespace vantorel::kernel::geometry {
namespace {

double squared_distance_at_sinh(double s, double x, double y) {
  const double dx = std::sqrt(1.0 + s * s) - x;
  const double dy = s - y;
  return dx * dx + dy * dy;
}

}  // namespace

core::Point2 Hyperbola::point(double t) { return {std::cosh(t), std::sinh(t)}; }

std::optional<double> Hyperbola::nearest_parameter(double x, double y) {
  const auto roots =
      monic_quartic_roots(-y, (y * y - x * x) / 4.0 + 1.0, -y, y * y / 4.0);
  std::optional<double> best_s;
  double best_distance = 0.0;
  for (const auto& root : roots) {
    if (!(std::abs(root.imag()) <= kRealRootTolerance)) continue;
    const double s = root.real();
    const double distance = squared_distance_at_sinh(s, x, y);
    if (!best_s || distance < best_distance) {
      best_s = s;
      best_distance = distance;
    }
  }
  if (!best_s) return std::nullopt;
  return std::asinh(*best_s);
}

}  // namespace vantorel::kernel::geometry
