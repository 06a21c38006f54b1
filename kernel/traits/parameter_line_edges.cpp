/*
 * Divides the image of a straight (u, v) segment on a surface by giving the adaptive division the
 * composed map from [0, 1] to space.
 */
#include "kernel/traits/parameter_line_edges.hpp"

namespace vantorel::kernel::traits {

Division<Point3> divide_surface_segment(const geometry::Surface& surface, const Point2& a,
                                        const Point2& b, double tol) {
  const auto point_at = [&](double s) {
    return surface.evaluate(a.x + s * (b.x - a.x), a.y + s * (b.y - a.y));
  };
  return adaptive_curve_division(point_at, 0.0, 1.0, tol);
}

}  // namespace vantorel::kernel::traits
