#pragma once
// Small pieces shared by the point searches, inversions and normal
// fall-backs of the model and the imported (STEP) geometry, and by the
// searches of the folders above that run on it. TOL = 1e-6 throughout; every comparison is written
// so that a NaN fails it. "Entity order" is the (u, v) order of the underlying entity, which a
// surface with orientation == false presents swapped.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>

#include "base/number_text.hpp"
#include "base/panic.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/foot_point.hpp"
#include "kernel/geometry/parameter_bound.hpp"
#include "kernel/geometry/placement_inverse.hpp"
#include "kernel/geometry/tolerances.hpp"

namespace vantorel::kernel::geometry::point_search_detail {

// Every coordinate of a and b differs by at most TOL.
inline bool matches(const core::Point3& a, const core::Point3& b) {
  return std::abs(a.x - b.x) <= kPointTolerance && std::abs(a.y - b.y) <= kPointTolerance &&
         std::abs(a.z - b.z) <= kPointTolerance;
}

// Every component of x lies within TOL of 0.
inline bool near_zero(const core::Vector3& x) {
  return std::abs(x.x) <= kPointTolerance && std::abs(x.y) <= kPointTolerance &&
         std::abs(x.z) <= kPointTolerance;
}

// The clamp into [−1, 1] before acos/asin: a NaN stays NaN, so that it fails
// the tests that follow.
inline double clamp_unit(double x) { return x < -1.0 ? -1.0 : x > 1.0 ? 1.0 : x; }

// A hint given in the surface's order, in the entity's order.
inline std::optional<core::Point2> entity_order(bool orientation,
                                                std::optional<core::Point2> hint) {
  if (!hint || orientation) return hint;
  return core::Point2(hint->y, hint->x);
}

// An entity-order parameter pair, in the surface's order.
inline core::Point2 surface_order(bool orientation, double first, double second) {
  return orientation ? core::Point2(first, second) : core::Point2(second, first);
}
inline core::Point2 surface_order(bool orientation, const core::Point2& entity) {
  return orientation ? entity : core::Point2(entity.y, entity.x);
}

// The point in a placed entity's frame: M⁻¹·P; a singular placement stops.
inline core::Point3 local_point(const core::Matrix4& transform, const core::Point3& point) {
  const std::optional<core::Matrix4> inverse = placement_inverse(transform);
  if (!inverse) base::panic("transform matrix must be invertible!");
  return core::transform_point(*inverse, point);
}

// The clamp range [lo, hi] of one parameter direction; a reversed (or NaN)
// range has no point to clamp to and stops the operation.
inline void check_clamp_range(double lo, double hi) {
  if (!(lo <= hi))
    base::panic("min > max, or either was NaN. min = " + base::debug_number(lo) +
                ", max = " + base::debug_number(hi));
}

// x clamped into [lo, hi], which check_clamp_range admits.
inline double checked_clamp(double x, double lo, double hi) {
  check_clamp_range(lo, hi);
  if (x < lo) return lo;
  if (x > hi) return hi;
  return x;
}

// Both ends of a parameter range; an open end stops the operation.
inline std::pair<double, double> bounded(const ParameterBounds& bounds) {
  if (!bounds.first.is_bounded() || !bounds.second.is_bounded())
    base::panic("Parameter range is unbounded.");
  return {bounds.first.value, bounds.second.value};
}

// The derivative-free nearest-point search of sample_nearest_parameter (see
// foot_point.hpp) over any surface with evaluate(u, v); `clamp(x, lo, hi)`
// keeps the pattern's candidates in the box.
template <class Surface, class Clamp>
SampledParameter sample_nearest(const Surface& surface, const core::Point3& point, double u_lo,
                                double u_hi, double v_lo, double v_hi, std::size_t n,
                                Clamp&& clamp) {
  const std::size_t divisions = std::max<std::size_t>(n, 1);
  const double du = (u_hi - u_lo) / static_cast<double>(divisions);
  const double dv = (v_hi - v_lo) / static_cast<double>(divisions);
  double best_u = u_lo, best_v = v_lo;
  double best = std::numeric_limits<double>::infinity();
  const auto consider = [&](double u, double v) {
    const double d2 = core::distance2(point, surface.evaluate(u, v));
    if (d2 < best) {
      best = d2;
      best_u = u;
      best_v = v;
    }
  };
  for (std::size_t i = 0; i <= divisions; ++i) {
    const double u = u_lo + static_cast<double>(i) * du;
    for (std::size_t j = 0; j <= divisions; ++j) consider(u, v_lo + static_cast<double>(j) * dv);
  }
  double step_u = du, step_v = dv;
  for (int round = 0; round < 60; ++round) {
    const double uc = best_u, vc = best_v;
    for (int a = -2; a <= 2; ++a)
      for (int b = -2; b <= 2; ++b)
        consider(clamp(uc + a * step_u, u_lo, u_hi), clamp(vc + b * step_v, v_lo, v_hi));
    step_u *= 0.5;
    step_v *= 0.5;
  }
  return {best_u, best_v, std::sqrt(best)};
}

}  // namespace vantorel::kernel::geometry::point_search_detail
