#pragma once
// Sampled distance measurements on fillet curves. Samples lie evenly in the
// curve's natural range (a, b); samples that give no number are skipped.
#include "kernel/fillet/geometry/fillet_curve.hpp"

namespace vantorel::kernel::fillet {

// The largest distance from the 17 points at t = i·(b − a)/16 + a to their
// foot points on `surface` (grid presearch, then 50 Newton trials). A sample
// whose foot is not found does not count; none found gives 0.
double max_distance_to_surface(const FilletCurve& curve, const NurbsSurface& surface);

// The smallest squared distance from `point` to the 25 curve points at
// t = i·(b − a)/24 + a; +∞ when no sample gives a number.
double min_squared_distance_to_point(const FilletCurve& curve, const Point3& point);

}  // namespace vantorel::kernel::fillet
