#pragma once
// The unit hyperbola branch H(t) = (cosh t, sinh t) in its own plane. A placed
// hyperbola with semi-axes and a position is this curve under a transform
// that the caller holds.
#include <optional>

#include "kernel/core/vector_math.hpp"

namespace vantorel::kernel::geometry {

struct Hyperbola {
  static core::Point2 point(double t);

  // The parameter of the branch point nearest to (x, y), given in the
  // hyperbola's own coordinates; closed form, no start value. None only when
  // rounding near a double root leaves no real stationary point, which
  // callers treat as a point not on the hyperbola. Of two nearest points at
  // exactly equal distance, the one found first is kept.
  static std::optional<double> nearest_parameter(double x, double y);
};

}  // namespace vantorel::kernel::geometry
