#pragma once
// The parameter of a point on a unit conic, the point given in the conic's
// own frame (x, y); its distance from the conic's plane plays no part.
//   Ellipse    the polar angle in [0, 2π); none within 1e-6 of the centre
//   Hyperbola  the parameter of the nearest branch point (Hyperbola)
//   Parabola   t = y / 2 when (t², 2t) is the point (within 1e-6 relative to
//              1 + |x|); otherwise the nearest point's parameter, a real root
//              of t³ + (2 − x)·t − y = 0 (the stationary points of the squared
//              distance), the nearest of them, the earlier root on a tie
// None also for a point that is not finite.
#include <optional>

#include "kernel/geometry/unit_conic.hpp"

namespace vantorel::kernel::io::convert {

std::optional<double> unit_conic_parameter(geometry::UnitConic kind, double x, double y);
std::optional<double> unit_parabola_parameter(double x, double y);

}  // namespace vantorel::kernel::io::convert
