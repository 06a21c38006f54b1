#pragma once
// Division of imported (STEP) space curves into polylines: the edges of
// imported faces and the generating curves of imported swept surfaces.
//
// By kind: Line and Polyline use their closed forms (the tolerance unused);
// Conic the placed-conic division; BsplineCurve, NurbsCurve and
// StepParameterCurve (the surface's point at the UvCurve's point) the
// adaptive division; SurfaceCurve and IntersectionCurve divide the curve
// they wrap (curve_3d, leader) over the same range.
//
// curve_division stops where the division does (tolerance below 1e-6 for
// the subdividing kinds, a singular conic placement). try_curve_division
// gives nothing instead, and also for lines and polylines below 1e-6.
//
// With MT_PROFILE_CURVE_DIVISION set, every call (wrapped curves included,
// innermost first) writes "trace bool curve_division kind=<kind label>
// points=<n> tol=<tol> elapsed_ms=<ms>" to standard error; an empty result
// of the try form counts 0 points.
#include <optional>

#include "kernel/geometry/step_geometry.hpp"
#include "kernel/traits/curve_division.hpp"

namespace vantorel::kernel::traits {

Division<Point3> curve_division(const geometry::step_geometry::Curve& curve, double a, double b,
                                double tol);
std::optional<Division<Point3>> try_curve_division(const geometry::step_geometry::Curve& curve,
                                                   double a, double b, double tol);

}  // namespace vantorel::kernel::traits
