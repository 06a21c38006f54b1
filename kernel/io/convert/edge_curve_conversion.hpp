#pragma once
// convert_edge_curve: the curve of one EDGE_CURVE, running from edge_start
// to edge_end.
//
// The caller passes the two vertex points (model units) in the direction of
// the curve's own parameter: p_from = edge_start and p_to = edge_end when
// same_sense is true, swapped when it is false. The piece from p_from to
// p_to is built and, when same_sense is false, reversed as a whole (invert),
// so the result always starts at edge_start.
//   LINE            Line {p_from, p_to}; the record itself is not read
//   POLYLINE, B-spline forms  the whole curve (convert_curve_any)
//   CIRCLE, ELLIPSE the arc from the angle of p_from on to that of p_to,
//                   angles taken in the unit frame M⁻¹·p (M as in
//                   convert_curve_any); a second angle within 1e-6 of the
//                   first gives the full turn
//   HYPERBOLA, PARABOLA  (t_from, t_to) as found: never reordered, never
//                   widened; the hyperbola's parameter of its nearest branch
//                   point, the parabola's of its point or of the nearest one
//   PCURVE          the basis surface, the (u, v) of both vertices on it
//                   (nearest-point search, 100 trials), those moved into the
//                   file's parameters by (fu, fv), the first 2-D item trimmed
//                   between them (convert_uv_curve_between) and mapped back
//   SURFACE_CURVE   vertices within 1e-6 in every coordinate: exactly what
//                   its curve_3d gives for the same points and sense;
//                   otherwise its associated geometries, then curve_3d from
//                   p_from to p_to, as IntersectionCurve or SurfaceCurve
//
// Refusals, in the order they are tested, are returned: the placement's,
// "Failed to convert Circle" (Hyperbola, Parabola) for a conic whose frame
// has no inverse, "the point is not on circle: Point3 [x, y, z]" (the point
// in the unit frame), "the point is not on hyperbola", "the point is not on
// parabola", the basis surface's, "the point is not on surface", "no
// representation item", and those of the 2-D and B-spline conversions. A
// stop met inside the conversion (a kernel constructor or search refusing
// its input) is returned with its text as well, so one bad edge never ends
// the import of the others.
#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/step_geometry.hpp"
#include "kernel/io/convert/conversion_error.hpp"
#include "kernel/io/entities/curve.hpp"

namespace vantorel::kernel::io::convert {

inline constexpr const char* kNotOnSurface = "the point is not on surface";
inline constexpr const char* kNotOnCirclePrefix = "the point is not on circle: ";

ConversionResult<geometry::step_geometry::Curve> convert_edge_curve(const entities::CurveAny& curve,
                                                                    const core::Point3& p_from,
                                                                    const core::Point3& p_to,
                                                                    bool same_sense);

}  // namespace vantorel::kernel::io::convert
