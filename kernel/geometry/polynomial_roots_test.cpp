/*
 * Rebuilds the coefficients of quartics whose roots are known, solves them, and pairs the expected
 * roots with the computed ones. The pairing ignores order, because the solver promises none, and
 * uses up a found root once matched. The tolerances follow the multiplicity: cases with a double
 * root get 1e-7, because rounding splits such a root into a nearby pair.
 */
#include "kernel/geometry/polynomial_roots.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <vector>

namespace vantorel::kernel::geometry {
namespace {

using Complex = std::complex<double>;

// Coefficients c3 … c0 of the monic quartic with the given roots.
std::array<double, 4> expand(const std::array<Complex, 4>& r) {
  // Each pass multiplies the polynomial by (s − root). Roots 1 and then −2 take {1} to {1, −1} and
  // on to {1, 1, −2}.
  std::vector<Complex> p = {1.0};  // highest power first
  for (const Complex& root : r) {
    std::vector<Complex> next(p.size() + 1, 0.0);
    for (std::size_t i = 0; i < p.size(); ++i) {
      next[i] += p[i];
      next[i + 1] -= p[i] * root;
    }
    p = next;
  }
  // p[0] is the leading 1 and is left out. Complex roots must come in conjugate pairs, since the
  // imaginary parts are dropped here.
  return {p[1].real(), p[2].real(), p[3].real(), p[4].real()};
}

TEST(MonicQuarticRoots, FindsEveryRootWithItsMultiplicity) {
  struct Case {
    const char* name;
    std::array<Complex, 4> roots;
    double tolerance;
  };
  const Case cases[] = {
      {"four real", {Complex(1), Complex(-2), Complex(3), Complex(-0.5)}, 1e-12},
      {"two conjugate pairs", {Complex(0, 1), Complex(0, -1), Complex(1, 2), Complex(1, -2)},
       1e-12},
      {"double real and a pair", {Complex(1), Complex(1), Complex(0, 1), Complex(0, -1)}, 1e-7},
      {"double zero", {Complex(0), Complex(0), Complex(0, 0.8), Complex(0, -0.8)}, 1e-7},
      {"wide spread", {Complex(1e-3), Complex(-7), Complex(250), Complex(0.5)}, 1e-9},
  };
  for (const Case& c : cases) {
    const auto [c3, c2, c1, c0] = expand(c.roots);
    auto found = monic_quartic_roots(c3, c2, c1, c0);
    // Match every expected root to a distinct found root.
    std::array<bool, 4> used{};
    for (const Complex& expected : c.roots) {
      int match = -1;
      for (int k = 0; k < 4; ++k) {
        if (!used[k] && std::abs(found[k] - expected) <= c.tolerance * (1 + std::abs(expected))) {
          match = k;
          break;
        }
      }
      ASSERT_GE(match, 0) << c.name << ": no root near " << expected;
      used[match] = true;
    }
  }
}

TEST(MonicQuarticRoots, NonFiniteCoefficientsGiveNonFiniteRoots) {
  for (const Complex& z : monic_quartic_roots(NAN, 1.0, 0.0, 0.0)) {
    EXPECT_FALSE(std::isfinite(z.real()));
  }
}

}  // namespace
}  // namespace vantorel::kernel::geometry
