#pragma once
// convert_surface_any: one SURFACE_ANY value (references resolved) as one
// import surface, for every caller: face surfaces, pcurve basis surfaces,
// the surfaces of surface and intersection curves.
//   ELEMENTARY_SURFACE  elementary_surface_conversion.hpp
//   BSPLINE_SURFACE     bspline_surface_conversion.hpp
//   SWEPT_SURFACE       here:
//     SURFACE_OF_LINEAR_EXTRUSION  S(u, v) = C(u) + v·V, V = the orientation's
//                                  ratios as written × magnitude × s
//     SURFACE_OF_REVOLUTION        C(v) turned by u about the line through
//                                  O = location × s along the unit axis
//                                  ((0, 0, 1) when absent); identity,
//                                  orientation false
//   OFFSET_SURFACE               the basis surface converted, then moved by
//                                distance × s along its unit normal in its
//                                own parameters: planes, spheres, cylinders,
//                                cones and tori become the same kind again,
//                                an offset through a centre or axis refused;
//                                B-spline and swept bases are fitted by a
//                                bicubic B-spline through exact offset points
//                                on a grid of their parameters, refused where
//                                the normal vanishes or the fit strays (the
//                                self-intersection flag plays no part)
// The swept curve C is converted first (convert_curve_any), so its refusal
// comes before anything else of the record. A zero or non-finite extrusion
// vector or revolution axis is refused: it has no direction to sweep along.
// Nesting through swept curves stops at kMaxStepNesting levels.
#include "kernel/geometry/step_geometry.hpp"
#include "kernel/io/convert/conversion_error.hpp"
#include "kernel/io/entities/surface.hpp"

namespace vantorel::kernel::io::convert {

ConversionResult<geometry::step_geometry::Surface> convert_surface_any(
    const entities::SurfaceAny& surface);

// While one is alive on this thread, the offsets of spline and swept bases
// fitted on it are remembered, by basis (as converted) and distance, and a
// fit asked for again is answered from memory. A face and every pcurve on
// it name its offset surface, a seam twice, and each reference would fit it
// anew: tens of milliseconds each for a high-degree basis. The latest 64
// fits are kept. The outermost scope holds the memory and drops it when it
// ends; inner ones share it.
class OffsetFitScope {
 public:
  OffsetFitScope();
  ~OffsetFitScope();
  OffsetFitScope(const OffsetFitScope&) = delete;
  OffsetFitScope& operator=(const OffsetFitScope&) = delete;

 private:
  bool owner_ = false;
};

ConversionResult<geometry::step_geometry::Surface> convert_swept_surface(
    const entities::SweptSurfaceAny& surface);

}  // namespace vantorel::kernel::io::convert
