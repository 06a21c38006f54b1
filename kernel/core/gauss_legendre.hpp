#pragma once
// The n-point Gauss–Legendre rule on [−1, 1]: nodes from Newton on the
// Legendre polynomial P_n, started at the cosine estimate, and weights
// 2 / ((1 − x²)·P_n'(x)²). Exact for polynomials of degree up to 2n − 1.
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "kernel/core/tolerances.hpp"

namespace vantorel::kernel::core {

struct GaussLegendreRule {
  std::vector<double> nodes, weights;
};

inline GaussLegendreRule gauss_legendre_rule(std::size_t n) {
  GaussLegendreRule rule;
  rule.nodes.reserve(n);
  rule.weights.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    double x = std::cos(std::numbers::pi * (static_cast<double>(i) + 0.75) /
                        (static_cast<double>(n) + 0.5));
    double derivative = 1.0;
    for (int step = 0; step < 100; ++step) {
      double p0 = 1.0, p1 = x;
      for (std::size_t k = 2; k <= n; ++k) {
        const double kd = static_cast<double>(k);
        const double p2 = ((2 * kd - 1) * x * p1 - (kd - 1) * p0) / kd;
        p0 = p1;
        p1 = p2;
      }
      derivative = static_cast<double>(n) * (x * p1 - p0) / (x * x - 1);
      const double dx = p1 / derivative;
      x -= dx;
      if (std::abs(dx) < kLegendreRootStep) break;
    }
    rule.nodes.push_back(x);
    rule.weights.push_back(2.0 / ((1 - x * x) * derivative * derivative));
  }
  return rule;
}

}  // namespace vantorel::kernel::core
