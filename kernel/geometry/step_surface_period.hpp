#pragma once
// Which parameter directions of an imported surface are angles that wrap
// around with period 2π. The answer follows the surface's kind and, for a
// placed kind, its orientation flag (a cleared flag exchanges u and v). A
// swept curve's direction is periodic when the curve is a closed conic
// (Curve::is_periodic).
#include <numbers>

#include "kernel/geometry/step_geometry.hpp"

namespace vantorel::kernel::geometry::step_geometry {

inline constexpr double kSurfacePeriod = 2.0 * std::numbers::pi;

struct SurfacePeriod {
  bool periodic = false;
  // Always 2π; meaningful only where `periodic` is set.
  double period = kSurfacePeriod;

  friend bool operator==(const SurfacePeriod&, const SurfacePeriod&) = default;
};

SurfacePeriod u_period(const Surface& surface);
SurfacePeriod v_period(const Surface& surface);

}  // namespace vantorel::kernel::geometry::step_geometry
