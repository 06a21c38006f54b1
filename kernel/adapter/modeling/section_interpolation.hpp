#pragma once
// The curve across the sections of one skin run: through the k-th control
// points of compatible section curves it gives the k-th control-point column
// of a side surface (the first points give a rail edge). Points are
// homogeneous (x·w, y·w, z·w, w) and interpolated as four independent
// coordinates, weight included, so the columns of one surface stay alike.
//
// Forms: a straight segment for two points and no prescribed ends; a C1
// piecewise cubic Hermite curve with shape-preserving (monotone, PCHIP)
// slopes; a C2 piecewise quintic Hermite curve when an end prescribes a
// second derivative. Prescribed end derivatives replace the slopes at the
// ends. One set of parameters and one form always give one knot vector, so
// every column of a surface shares the first column's knots.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/bspline_curve.hpp"

namespace vantorel::kernel::adapter::loft {

// A prescribed end: the first derivative, and the second for a curvature
// condition.
struct EndDerivative {
  core::Vector4 first;
  std::optional<core::Vector4> second;
};

// The curve through `points` at `parameters` (kind 5 refusals, no hint):
//   fewer than two points, a count unlike the parameters', parameters that
//   are not finite and strictly increasing
//       "section interpolation needs increasing parameters, one per point"
//   a control point of weight ≤ 0 (or not a number)
//       "section interpolation produced a non-positive weight"
//   a curve that cannot be built
//       "section interpolation failed: <geometry error text>"
// The straight segment runs over the first and last parameter.
KernelResult<geometry::BsplineCurve<core::Vector4>> interpolate_across_sections(
    std::span<const double> parameters, std::span<const core::Vector4> points,
    const std::optional<EndDerivative>& start, const std::optional<EndDerivative>& end);

// Monotone piecewise cubic slopes of the values y at x (x strictly
// increasing, at least two values): zero at a local extremum or flat
// interval, ends by the three-point rule limited to three chord slopes.
std::vector<double> pchip_slopes(std::span<const double> x, std::span<const double> y);

// The second derivatives at the start and the end of the cubic Hermite
// segment from points[i] to points[i + 1] with the given slopes.
std::array<core::Vector4, 2> hermite_second_derivatives(std::span<const double> parameters,
                                                        std::span<const core::Vector4> points,
                                                        std::span<const core::Vector4> slopes,
                                                        std::size_t i);

// (x[i], y[i], z[i], w[i]).
core::Vector4 gather_vector4(const std::array<std::vector<double>, 4>& coordinates, std::size_t i);

}  // namespace vantorel::kernel::adapter::loft
