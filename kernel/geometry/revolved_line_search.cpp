/*
 * Rewrites the revolved segment as a surface of revolution with the segment as profile, keeping
 * placement and orientation, and passes it to the refined search, so hint and answer need no
 * exchange here.
 */
#include "kernel/geometry/revolved_line_search.hpp"

#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/revolution_nearest.hpp"

namespace vantorel::kernel::geometry {

std::optional<Point2> revolved_line_nearest_parameter(
    const Processor<step_geometry::RevolvedLine>& surface, const Point3& point,
    std::optional<Point2> hint, std::size_t trials) {
  const step_geometry::RevolvedLine& line = surface.entity;
  const RevolutedCurve revolved{RevolutionSurface{Curve(line.line), Revolution{line.origin, line.axis}},
                                surface.transform, surface.orientation};
  return revolution_nearest_refined(revolved, point, hint, trials);
}

}  // namespace vantorel::kernel::geometry
