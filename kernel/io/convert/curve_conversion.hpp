#pragma once
// convert_curve_any: one CURVE_ANY value (references resolved) as one whole
// import curve, for the swept curves of surfaces and the 3-D curves of
// surface curves. It knows no vertices: lines and conics take fixed ranges.
//   LINE            Line {P, P + D·(magnitude·s)}, P = pnt × s, D the ratios
//                   as written (not normalised): t is the STEP line's own
//                   parameter, over [0, 1]
//   POLYLINE        its points × s
//   B-spline forms  bspline_curve_conversion.hpp
//   CIRCLE …        Conic {unit conic, (t0, t1), M = P·S, orientation true},
//                   P the placement frame (AXIS2_PLACEMENT_3D only), S =
//                   diag(a·s, b·s, c·s, 1); circles and ellipses over
//                   (0, 2π), hyperbolas and parabolas over (−1, 1)
//   PCURVE          StepParameterCurve, as convert_pcurve_or_surface builds it
//   SURFACE_CURVE   the associated geometries in list order, then curve_3d;
//                   IntersectionCurve of the first two surfaces when there are
//                   two or more and none is a pcurve, else SurfaceCurve
// The first failure is returned as it came. Nesting through surface curves
// and swept surfaces stops at kMaxStepNesting levels.
#include "kernel/geometry/step_geometry.hpp"
#include "kernel/io/convert/conversion_error.hpp"
#include "kernel/io/entities/curve.hpp"

namespace vantorel::kernel::io::convert {

inline constexpr const char* kNotA3dPlacement = "This is not a 3D axis placement.";

ConversionResult<geometry::step_geometry::Curve> convert_curve_any(const entities::CurveAny& curve);

}  // namespace vantorel::kernel::io::convert
