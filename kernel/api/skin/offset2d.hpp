#pragma once
// Offsetting one closed 2-D profile loop by a signed distance (positive moves
// every wall towards the inside, whichever way the loop runs): lines stay
// lines, arcs stay arcs on concentric circles, circles stay circles, and each
// corner is found again where the neighbouring offset walls meet. No rounding
// is added at corners. Splines cannot be offset, and an offset under which a
// segment, an arc or the loop would vanish or turn over is refused.
#include <optional>
#include <string>

#include "base/result.hpp"
#include "kernel/api/skin/profile_loops.hpp"

namespace vantorel::kernel::api::skin {

struct ArcThroughPoints {
  Point2 centre;
  double radius = 0.0;
  bool counter_clockwise = true;
  double sweep = 0.0;  // in [0, 2π), from the start in the arc's own sense
};
// None when the three points are (nearly) collinear.
std::optional<ArcThroughPoints> arc_through_points_2d(const Point2& start, const Point2& through,
                                                      const Point2& end);

// Positive for a path running counter-clockwise; a circle gives π r².
double profile_signed_area(const ProfileLoop& loop);

base::Result<ProfileLoop, std::string> offset_profile_2d(const ProfileLoop& loop, double distance);

}  // namespace vantorel::kernel::api::skin
