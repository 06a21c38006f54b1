// Simultaneous root iteration of Aberth and Ehrlich.
//
// Notation: p is the monic quartic, z_k (k = 0 … 3) the current root
// estimates, w_k = p(z_k) / p'(z_k) the Newton correction and
// S_k = Σ_{j≠k} 1 / (z_k − z_j) the repulsion of the other estimates. Each
// step replaces z_k by z_k − w_k / (1 − w_k·S_k), using the estimates already
// updated in this sweep. Simple roots converge cubically; multiple roots
// converge linearly, which the iteration cap allows for. The start points lie
// on a circle of the Fujiwara bound radius, turned off the real axis so that
// no pair of estimates starts as mirror images stuck on either side of it.
#include "kernel/geometry/polynomial_roots.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace vantorel::kernel::geometry {
namespace {

using Complex = std::complex<double>;

constexpr int kMaxSweeps = 300;

struct ValueAndSlope {
  Complex value, slope;
};

ValueAndSlope evaluate(const std::array<double, 5>& c, Complex z) {
  Complex value(c[4], 0.0);
  Complex slope(0.0, 0.0);
  for (int i = 3; i >= 0; --i) {
    slope = slope * z + value;
    value = value * z + c[static_cast<std::size_t>(i)];
  }
  return {value, slope};
}

// Every root lies within this radius of the origin.
double fujiwara_bound(double c3, double c2, double c1, double c0) {
  return 2.0 * std::max({std::abs(c3), std::sqrt(std::abs(c2)), std::cbrt(std::abs(c1)),
                         std::pow(std::abs(c0) / 2.0, 0.25)});
}

}  // namespace

std::array<Complex, 4> monic_quartic_roots(double c3, double c2, double c1, double c0) {
  const std::array<double, 5> c = {c0, c1, c2, c3, 1.0};
  const double radius = std::max(fujiwara_bound(c3, c2, c1, c0), 1e-3);
  std::array<Complex, 4> z;
  if (!std::isfinite(radius)) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    z.fill(Complex(nan, nan));
    return z;
  }
  for (std::size_t k = 0; k < 4; ++k) {
    z[k] = std::polar(radius, 0.4 + std::numbers::pi / 2.0 * static_cast<double>(k));
  }

  const double eps = std::numeric_limits<double>::epsilon();
  for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
    bool settled = true;
    for (std::size_t k = 0; k < 4; ++k) {
      const auto [value, slope] = evaluate(c, z[k]);
      if (value == Complex(0.0, 0.0)) continue;
      const Complex w = value / slope;
      Complex repulsion(0.0, 0.0);
      for (std::size_t j = 0; j < 4; ++j) {
        if (j != k && z[j] != z[k]) repulsion += 1.0 / (z[k] - z[j]);
      }
      Complex step = w / (1.0 - w * repulsion);
      // A zero slope (an estimate exactly on a critical point) gives no
      // direction; a small push moves it off.
      if (!std::isfinite(step.real()) || !std::isfinite(step.imag())) {
        step = Complex(radius * 1e-8, radius * 1e-8);
      }
      z[k] -= step;
      if (std::abs(step) > 4.0 * eps * std::abs(z[k])) settled = false;
    }
    if (settled) break;
  }
  return z;
}

}  // namespace vantorel::kernel::geometry
