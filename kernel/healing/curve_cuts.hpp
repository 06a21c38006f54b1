#pragma once
// Cutting an edge curve at several parameters of the uncut curve, and
// bringing the ends of a cut parameter curve back onto its end vertices.
//
// split_off keeps the parameterisation of the B-spline kinds, but a line (in
// space or in a parameter plane) starts again at 0 on each part. The cutter
// therefore tracks the affine map from the uncut parameter to the remaining
// part's own one, so that every cut lands at the point of the uncut curve.
#include <span>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/model_curve.hpp"

namespace vantorel::kernel::healing {

// Cuts `curve` at the ascending parameters of the uncut curve: `curve` keeps
// the part before the first one, the result holds the following parts in
// curve order (one per parameter).
std::vector<geometry::Curve> split_at_parameters(geometry::Curve& curve,
                                                 std::span<const double> parameters);

// For a parameter curve: the (u, v) of p and of q on its surface (nearest
// point, 100 trials, with the current end as hint and then without) replace
// the first and last point of its plane curve when both are found (a conic
// stays as it is). An intersection curve does the same to its leader and to
// each boundary it carries. Other kinds are left unchanged.
void snap_parameter_curve_ends(geometry::Curve& curve, const core::Point3& p,
                               const core::Point3& q);

}  // namespace vantorel::kernel::healing
