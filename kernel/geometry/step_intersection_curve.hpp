#pragma once
// The evaluation of an imported intersection curve: the point where the
// plane through the leader's point, normal to the leader's tangent, meets
// both surfaces, and its derivatives. Declared here so that the curve kinds
// of step_geometry.hpp can delegate to it; defined in
// step_intersection_curve.cpp.
#include <cstddef>

#include "kernel/core/derivatives.hpp"
#include "kernel/geometry/step_geometry.hpp"

namespace vantorel::kernel::geometry::step_geometry {

Point3 intersection_curve_point(const IntersectionCurve& curve, double t);
Vector3 intersection_curve_derivative(const IntersectionCurve& curve, double t);
// Entries 0 … n (max order n).
core::CurveDerivatives<Vector3> intersection_curve_derivatives(const IntersectionCurve& curve,
                                                               std::size_t n, double t);

}  // namespace vantorel::kernel::geometry::step_geometry
