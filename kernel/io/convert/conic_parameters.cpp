/*
 * Finds the parameter of a point on a unit conic, given in the conic's own frame. The ellipse and
 * hyperbola are passed to geometry helpers once the coordinates are known to be finite, while the
 * parabola is solved here.
 */
#include "kernel/io/convert/conic_parameters.hpp"

#include <cmath>
#include <complex>

#include "kernel/geometry/hyperbola.hpp"
#include "kernel/geometry/polynomial_roots.hpp"
#include "kernel/geometry/step_geometry.hpp"
#include "kernel/io/imported/tolerances.hpp"

namespace vantorel::kernel::io::convert {

std::optional<double> unit_parabola_parameter(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  const double on_curve = y / 2.0;
  // A point on the curve returns y / 2 directly, free of the root finder's rounding: (4, 4) gives
  // 2.
  if (std::fabs(on_curve * on_curve - x) <= kParabolaPointTolerance * (1.0 + std::fabs(x)))
    return on_curve;
  // t·(t³ + (2 − x)·t − y): the extra root 0 is never nearer than the
  // nearest stationary point, which is the nearest point of all.
  const auto roots = geometry::monic_quartic_roots(0.0, 2.0 - x, -y, 0.0);
  std::optional<double> best;
  double best_distance = 0.0;
  for (const std::complex<double>& root : roots) {
    // Written as a negated test so that a NaN imaginary part is dropped too.
    if (!(std::fabs(root.imag()) <= kRealRootTolerance)) continue;
    const double t = root.real();
    const double dx = t * t - x;
    const double dy = 2.0 * t - y;
    const double distance = dx * dx + dy * dy;
    // For (3, 0) the roots are 0, 1 and -1 with squared distances 9, 8 and 8, so 0 loses.
    if (!best || distance < best_distance) {
      best = t;
      best_distance = distance;
    }
  }
  return best;
}

std::optional<double> unit_conic_parameter(geometry::UnitConic kind, double x, double y) {
  switch (kind) {
    case geometry::UnitConic::Ellipse: {
      if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
      return geometry::step_geometry::polar_angle(x, y);
    }
    case geometry::UnitConic::Hyperbola:
      if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
      return geometry::Hyperbola::nearest_parameter(x, y);
    case geometry::UnitConic::Parabola: return unit_parabola_parameter(x, y);
  }
  // Reached only if kind holds none of the listed values.
  return std::nullopt;
}

}  // namespace vantorel::kernel::io::convert
