#pragma once
// The three unit conics that placed conics are made of, in their stored
// order: the unit circle (cos s, sin s) — the ellipse kind once placed —,
// the unit hyperbola (cosh s, sinh s) and the unit parabola (s², 2s). A
// TrimmedCurve is such a curve on a parameter range (t0, t1); a placement
// (Processor) turns it into an ellipse, hyperbola or parabola in space or in
// a parameter plane.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "kernel/core/vector_math.hpp"

namespace vantorel::kernel::geometry {

enum class UnitConic : std::uint8_t { Ellipse, Hyperbola, Parabola };

template <class C>
struct TrimmedCurve {
  C curve;
  std::pair<double, double> range{0.0, 0.0};

  friend bool operator==(const TrimmedCurve& a, const TrimmedCurve& b) {
    return a.curve == b.curve && a.range == b.range;
  }
};

// (X⁽ᵏ⁾(s), Y⁽ᵏ⁾(s)): the k-th derivative of the unit conic, k = 0 the point.
// The circle cycles with period 4, the hyperbola with period 2; the
// parabola's derivatives vanish from order 3 on.
inline core::Vector2 unit_conic_derivative(UnitConic conic, std::size_t k, double s) {
  switch (conic) {
    case UnitConic::Ellipse:
      switch (k % 4) {
        case 0: return {std::cos(s), std::sin(s)};
        case 1: return {-std::sin(s), std::cos(s)};
        case 2: return {-std::cos(s), -std::sin(s)};
        default: return {std::sin(s), -std::cos(s)};
      }
    case UnitConic::Hyperbola:
      return k % 2 == 0 ? core::Vector2(std::cosh(s), std::sinh(s))
                        : core::Vector2(std::sinh(s), std::cosh(s));
    case UnitConic::Parabola:
      switch (k) {
        case 0: return {s * s, 2.0 * s};
        case 1: return {2.0 * s, 2.0};
        case 2: return {2.0, 0.0};
        default: return {0.0, 0.0};
      }
  }
  return {0.0, 0.0};
}

}  // namespace vantorel::kernel::geometry
