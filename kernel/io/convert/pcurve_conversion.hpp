#pragma once
// The elements of a surface curve's associated geometry (PCURVE_OR_SURFACE):
//   SURFACE  → (none, the converted surface)
//   PCURVE   → (the first item of its representation as a UvCurve in the
//              converted surface's parameters, the converted basis surface)
// The basis surface is converted first; its refusal wins over anything of
// the curve. The file writes a pcurve in the basis surface's STEP
// parameters; the import surface takes model lengths and radians there, so
// the curve is mapped by diag(fu, fv, 1):
//   PLANE                                   (s, s)
//   CYLINDRICAL_SURFACE, CONICAL_SURFACE    (f, s)   u an angle, v a length
//   SPHERICAL_SURFACE, both torus kinds     (f, f)   both angles
//   B-spline and swept surfaces             (1, 1)
// with s the length scale (1 when s is exactly 1) and f the plane-angle
// factor (1 when the file's angle unit is not known). An identity map
// leaves the curve as converted.
#include <utility>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/step_geometry.hpp"
#include "kernel/io/convert/conversion_error.hpp"
#include "kernel/io/entities/surface.hpp"

namespace vantorel::kernel::io::convert {

inline constexpr const char* kNoRepresentationItem = "no representation item";

// (fu, fv) for the basis surface as the file writes it.
std::pair<double, double> pcurve_uv_factors(const entities::SurfaceAny& basis_surface);
// diag(fu, fv, 1).
core::Matrix3 pcurve_uv_map(const entities::SurfaceAny& basis_surface);

ConversionResult<geometry::step_geometry::AssociatedGeometry> convert_pcurve_or_surface(
    const entities::PcurveOrSurface& element);

// The surface alone: the SURFACE element, or the pcurve's basis surface (its
// representation not looked at).
ConversionResult<geometry::step_geometry::Surface> surface_of_pcurve_or_surface(
    const entities::PcurveOrSurface& element);

}  // namespace vantorel::kernel::io::convert
