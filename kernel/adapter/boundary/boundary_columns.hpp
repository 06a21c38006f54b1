#pragma once
// Interpolation of one column of homogeneous control points across the
// sections of a boundary skin: a quintic curve in the section direction v,
// twice continuously differentiable at every section, through the column's
// points at the section parameters, optionally leaving its first or last
// section with given first and second derivatives. The rows of these curves
// form the control net of the skin.
#include <cstddef>
#include <span>
#include <vector>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/bspline_curve.hpp"

namespace vantorel::kernel::adapter {

using HomogeneousCurve = geometry::BsplineCurve<core::Vector4>;

enum class EndVectorKind : unsigned {
  FirstOnly = 0,       // the first derivative is prescribed
  FirstAndSecond = 1,  // the first and the second derivative are prescribed
  Free = 2,            // nothing is prescribed: a natural end
};

// The derivatives prescribed at one end of a column; the w components of
// both derivatives are zero in every use.
struct EndConditionVectors {
  core::Vector4 first;
  EndVectorKind kind = EndVectorKind::Free;
  core::Vector4 second;
};

// One point per section parameter (the parameters ascending, at least two).
// Refusals (kind 5, no hint): an interpolated weight that is not positive,
// and the curve checks of the geometry core ("boundary column: <text>").
KernelResult<HomogeneousCurve> interpolate_boundary_column(std::span<const double> params,
                                                           std::span<const core::Vector4> column,
                                                           const EndConditionVectors& start,
                                                           const EndConditionVectors& end);

// The Greville abscissae of `count` control points over `knots` with
// `degree`, normalised to the knot range and clamped into [0, 1].
std::vector<double> average_knots(std::span<const double> knots, std::size_t degree,
                                  std::size_t count);

}  // namespace vantorel::kernel::adapter
