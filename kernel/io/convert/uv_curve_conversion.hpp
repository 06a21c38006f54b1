#pragma once
// The 2-D curves of pcurves: the first item of a pcurve's definitional
// representation becomes a UvCurve in the parameter space in which the file
// writes it. No length scale applies here: every value is a parameter.
//
// convert_uv_curve: the whole curve. LINE p → p + magnitude·d (d as written,
// not normalised); POLYLINE; every B-spline form (knots by form, then
// BsplineCurve::try_new and, when rational, the weights); a conic on an
// AXIS2_PLACEMENT_2D with the frame T = F·diag(a, b, 1) over [0, 2π] for
// circles and ellipses and [−1, 1] for hyperbolas and parabolas.
//
// convert_uv_curve_between: the piece between two parameter points
// uv_from and uv_to (uv_from where the piece begins along the curve).
// LINE: the segment between the orthogonal projections of the two points on
// the line through p and p + V; a line whose V has no length (or is not
// finite) is refused, the projection having no answer. Conics: the arc
// from the parameter of uv_from to that of uv_to, taken in the unit frame
// T⁻¹·(u, v, 1); circles and ellipses always run forward (two points within
// 1e-6 in angle give the full turn), hyperbolas and parabolas keep the two
// parameters as found. POLYLINE and B-splines as convert_uv_curve.
//
// Frames: for a 2-D placement with location L and reference R ((1, 0) when
// absent, not normalised), F has the columns (R, 0), (R⊥, 0), (L, 1) with
// R⊥ = (−R.y, R.x), so X = a·R, Y = b·R⊥, O = L. A frame whose determinant
// is 0 or not finite cannot be inverted and is refused with the entity's
// "Failed to convert …" text.
//
// scale_uv_curve: every u multiplied by fu and every v by fv; the curve as it
// was when both are exactly 1.
#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/io/convert/conversion_error.hpp"
#include "kernel/io/entities/curve.hpp"

namespace vantorel::kernel::io::convert {

inline constexpr const char* kNotA2dPlacement = "This is not a 2D axis placement.";
inline constexpr const char* kPcurveItem = "Pcurves cannot be parsed to 2D curves.";
inline constexpr const char* kSurfaceCurveItem = "Surface curves cannot be parsed to 2D curves.";
inline constexpr const char* kFailedCircle = "Failed to convert Circle";
inline constexpr const char* kFailedHyperbola = "Failed to convert Hyperbola";
inline constexpr const char* kFailedParabola = "Failed to convert Parabola";
inline constexpr const char* kNotOnCircle = "the point is not on circle";
inline constexpr const char* kNotOnHyperbola = "the point is not on hyperbola";
// The spelling of the end-point refusal is kept as users and their scripts
// have always seen it.
inline constexpr const char* kNotOnHyperbolaEnd = "the point is not on hyparbola";
inline constexpr const char* kNotOnParabola = "the point is not on parabola";
inline constexpr const char* kLineVectorZero = "LINE refused: the vector has zero length";
inline constexpr const char* kLineVectorNotFinite = "LINE refused: the vector is not finite";

ConversionResult<geometry::UvCurve> convert_uv_curve(const entities::CurveAny& item);

ConversionResult<geometry::UvCurve> convert_uv_curve_between(const entities::CurveAny& item,
                                                             const core::Point2& uv_from,
                                                             const core::Point2& uv_to);

geometry::UvCurve scale_uv_curve(geometry::UvCurve curve, double fu, double fv);

}  // namespace vantorel::kernel::io::convert
